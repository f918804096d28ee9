#pragma once

#include "viewer/FileStorageManagerViewControllerDelegate.h"
#include "viewer/IFileStorageManagerWindowController.h"

#include "platform/logging/Logger.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>
#include <string>

namespace platform::ui {
class Menu;
class SearchField;
class Toolbar;
class ToolbarItem;
class ViewController;
} // namespace platform::ui

namespace viewer {

// The file storage window: a toolbar (back, forward, reload, delete, an actions pull-down and a search field)
// above the file table, kept in step with the table's folder and selection and with the session's transfer
// permissions; every toolbar and menu action goes to the table. A session allowing neither transfer sees a message
// in place of the table. The table's alerts are shown as sheets. Main thread only; hold it by shared pointer.
class FileStorageManagerWindowController final
    : public platform::ui::WindowController,
      public platform::ui::WindowDelegate,
      public IFileStorageManagerWindowController,
      public FileStorageManagerViewControllerDelegate,
      public std::enable_shared_from_this<FileStorageManagerWindowController> {
public:
    static constexpr const char *windowNibName = "FileStorageManagerWindow";
    // The key of the alerts' button.
    static constexpr const char *okLabel = "Ok";
    static constexpr const char *transfersDisabledMessage =
        "File upload and download have been disabled by your administrator.";

    FileStorageManagerWindowController();
    explicit FileStorageManagerWindowController(platform::logging::Logger logger);
    ~FileStorageManagerWindowController() override;

    // IFileStorageManagerWindowController.
    void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<IFileStorageManagerViewController> &fileStorageManagerViewController) override;
    bool showWindow(platform::core::Size size) override;
    void closeWindow() override;
    void onStart(bool isReconnect) override;

    // FileStorageManagerViewControllerDelegate.
    void folderDidChange(IFileStorageManagerViewController &controller) override;
    [[nodiscard]] bool isDownloadAllowed(IFileStorageManagerViewController &controller) override;
    void setDeleteEnabled(bool enabled) override;
    void showAlert(const std::string &title, const std::string &msg) override;
    void setActionsEnabled(bool enabled) override;

    // The toolbar's and the actions menu's actions, each passed to the file table (nothing without one).
    void reloadAction();
    void deleteFileAction();
    void goBackAction();
    void goForwardAction();
    void searchFieldChanged();
    void uploadFileAction();
    void downloadFileAction();
    void openFolderAction();
    void renameAction();
    void createFolderAction();

    // Shows and hides the actions menu's items for the table's folder and selection.
    void menuNeedsUpdate(platform::ui::Menu &menu);
    // The message view: |message| centred in a box the size of the window's content.
    void updateMessageViewController(const std::string &message);

    // WindowDelegate.
    void windowWillClose(platform::ui::Window &window) override;

    // State, for the viewer and tests (the items once the window is loaded, else null).
    [[nodiscard]] bool isUploadAllowed() const { return isUploadAllowed_; }
    [[nodiscard]] bool isDownloadAllowedNow() const { return isDownloadAllowed_; }
    [[nodiscard]] const std::shared_ptr<platform::ui::ViewController> &messageViewController() const {
        return messageViewController_;
    }
    [[nodiscard]] std::shared_ptr<platform::ui::ToolbarItem> reloadToolbarItem() const;
    [[nodiscard]] std::shared_ptr<platform::ui::ToolbarItem> deleteToolbarItem() const;
    [[nodiscard]] std::shared_ptr<platform::ui::ToolbarItem> actionsToolbarItem() const;
    [[nodiscard]] std::shared_ptr<platform::ui::ToolbarItem> goBackToolbarItem() const;
    [[nodiscard]] std::shared_ptr<platform::ui::ToolbarItem> goForwardToolbarItem() const;
    [[nodiscard]] std::shared_ptr<platform::ui::ToolbarItem> searchToolbarItem() const;
    [[nodiscard]] std::shared_ptr<platform::ui::SearchField> searchField() const;
    // The actions pull-down's menu, or null.
    [[nodiscard]] std::shared_ptr<platform::ui::Menu> actionsMenu() const;

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowDidLoad() override;

private:
    [[nodiscard]] std::string translateLabel(const std::string &key) const;
    void setupToolbar(platform::ui::Toolbar &toolbar);
    void updateNavigationButtons();
    void clearSearchField();
    [[nodiscard]] std::shared_ptr<platform::ui::ToolbarItem> item(int tag) const;
    [[nodiscard]] std::shared_ptr<IViewerManager> manager() const { return viewerManager_.lock(); }

    platform::logging::Logger logger_;
    std::shared_ptr<IFileStorageManagerViewController> fileStorageManagerViewController_;
    std::shared_ptr<platform::ui::ViewController> messageViewController_;
    std::weak_ptr<IViewerManager> viewerManager_;
    bool isDownloadAllowed_ = true;
    bool isUploadAllowed_ = true;
};

} // namespace viewer
