#pragma once

#include "viewer/IFileStorageManagerViewController.h"

#include "protocols/ProtocolStorageItem.h"

#include "platform/async/Task.h"
#include "platform/logging/Logger.h"
#include "platform/mivo/FilestorageItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {
class Menu;
class TextField;
class View;
} // namespace platform::ui

namespace protocols {
class FileStorage;
}

namespace viewer {

class FileStorageManagerViewControllerDelegate;
class INotificationManager;
class IViewerManager;

// The remote file table inside the file storage window: one folder of the session's file storage as a table of
// name, last-modified and size, with its listing, navigation, filter, transfers, context menu, renaming and new
// folders. Every remote operation asks the viewer manager for the current adapter's file storage as it runs;
// listings, transfers and edits run as main-thread tasks. Transfers report file jobs to the notification manager:
// progress arrives on the library's threads and is handed to the main thread in order, none after the job's
// final report. Main thread only; made by create().
class FileStorageManagerViewController final : public platform::ui::ViewController,
                                               public IFileStorageManagerViewController,
                                               public platform::ui::TableViewDataSource,
                                               public platform::ui::TableViewDelegate {
public:
    using Item = protocols::ProtocolStorageItem;

    static constexpr const char *fileStorageManagerNibName = "FileStorageManagerView";
    // The name column's identifier, of its column and of its cells.
    static constexpr const char *pathCellId = "PathCellID";
    // The layout of fileStorageManagerNibName: a table "tableView" of the columns "PathCellID" (titled "Path",
    // sorting by "path", its cells with an icon), "LastModifiedCellID" ("Last Modified", "date") and "SizeCellID"
    // ("Size", "size").
    [[nodiscard]] static std::shared_ptr<platform::ui::View> buildView();
    // The paths on which nothing may be changed.
    [[nodiscard]] static const std::vector<std::string> &readOnlyPaths();

    FileStorageManagerViewController(
        const std::shared_ptr<IViewerManager> &viewerManager,
        std::shared_ptr<INotificationManager> notificationManager,
        platform::logging::Logger logger);
    [[nodiscard]] static std::shared_ptr<FileStorageManagerViewController>
    create(const std::shared_ptr<IViewerManager> &viewerManager, std::shared_ptr<INotificationManager> notifications);

    // IFileStorageManagerViewController.
    [[nodiscard]] std::string currentFolder() const override { return currentFolder_; }
    [[nodiscard]] std::vector<std::string> forwardStack() const override { return forwardStack_; }
    void setWindowDelegate(const std::shared_ptr<FileStorageManagerViewControllerDelegate> &delegate) override;
    void goBack() override;
    void goForward() override;
    void uploadFiles() override { showOpenPanel(); }
    [[nodiscard]] ViewSelectionState getSelectionState() override;
    void showRootFolder() override { listFolder(""); }
    void reloadCurrentFolder() override { listFolder(currentFolder_); }
    void downloadFileAction(platform::ui::MenuItem *sender) override;
    void renameAction(platform::ui::MenuItem *sender) override;
    void deleteFileAction(platform::ui::MenuItem *sender) override;
    void openFolderAction(platform::ui::MenuItem *sender) override;
    void createFolderAction(platform::ui::MenuItem *sender) override;
    void filterItems(const std::string &searchTerm) override;
    [[nodiscard]] bool isReadOnlyPath(const std::string &path) const override;

    // Listing and navigation. The window is told of a folder change only when |path| is not the folder shown
    // (letter case aside) at the call.
    void listFolder(const std::string &path);
    // The folder at |path| opened from the table: listed, and the forward history kept only when it holds the path.
    void openFolder(const std::string &path);
    // The plug-in's entries, in its order, as the rows' source.
    void updateStorageItems(const std::vector<platform::mivo::FilestorageItem> &items);
    // One row's item per file (type 1) or folder (type 0), in order; an entry of any other type is left out with a
    // debug record. A missing MIME type is the empty text, a missing time stamp the time of the conversion.
    [[nodiscard]] std::vector<Item>
    convertToProtocolStorageItems(const std::vector<platform::mivo::FilestorageItem> &items) const;
    // A pending new-folder row at the top, its name being edited.
    platform::async::Task<void> insertNewFolderRow();
    // "New Folder", or "New Folder n" with the first number after a run of those taken in |folder|.
    [[nodiscard]] std::string makeNewFolderName(const std::string &folder) const;
    // The folder holding |path| ("Docs/Reports" of "/Docs/Reports/2024"), never starting or ending in "/".
    [[nodiscard]] static std::string parentPath(std::string_view path);
    // |name| inside |folder| ("/"-joined; the name alone at the root).
    [[nodiscard]] static std::string joinedPath(std::string_view folder, std::string_view name);
    // The last piece of |path| split at "/" (empty for a path ending in "/").
    [[nodiscard]] static std::string displayName(std::string_view path);

    // Transfers and deletion; each returns at once.
    void downloadFile(const Item &item);
    void deleteFile(const Item &item);
    void showOpenPanel();
    [[nodiscard]] static platform::mivo::FilestorageItem makeFilestorageItem(const Item &item);

    // Texts of the table: a byte count in bytes, KB or MB (base 1000, the user's locale's digits), a date in the
    // user's short date and time styles.
    [[nodiscard]] static std::string formatSize(std::uint64_t bytes);
    [[nodiscard]] static std::string formatDate(std::chrono::system_clock::time_point date);

    // The table's side.
    [[nodiscard]] int numberOfRows(platform::ui::TableView &tableView) override;
    void sortDescriptorsDidChange(
        platform::ui::TableView &tableView, const std::vector<platform::ui::SortDescriptor> &oldDescriptors) override;
    [[nodiscard]] std::shared_ptr<platform::ui::View>
    viewFor(platform::ui::TableView &tableView, platform::ui::TableColumn &column, int row) override;
    void selectionDidChange(platform::ui::TableView &tableView) override;
    [[nodiscard]] bool shouldEdit(platform::ui::TableView &, platform::ui::TableColumn &, int) override { return true; }
    void menuNeedsUpdate(platform::ui::Menu &menu);
    void tableViewDoubleClick();
    // The end of an edit of a name field.
    void controlTextDidEndEditing(platform::ui::TextField &field);
    // Whether |a| comes before |b| under |descriptors|.
    [[nodiscard]] static bool
    isOrderedBefore(const Item &a, const Item &b, const std::vector<platform::ui::SortDescriptor> &descriptors);

    // State, for the window and tests.
    [[nodiscard]] const std::vector<Item> &storageItems() const { return storageItems_; }
    [[nodiscard]] const std::vector<Item> &filteredItems() const { return filteredItems_; }
    [[nodiscard]] const std::string &filterSearchTerm() const { return filterSearchTerm_; }
    [[nodiscard]] int editingProtocolStorageItemIndex() const { return editingProtocolStorageItemIndex_; }
    [[nodiscard]] int newProtocolStorageItemIndex() const { return newProtocolStorageItemIndex_; }
    // The download permission now: the window's answer, true without a window.
    [[nodiscard]] bool isDownloadAllowed();
    [[nodiscard]] const std::shared_ptr<platform::ui::TableView> &tableView() const { return tableView_; }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    void viewDidLoad() override;

private:
    std::weak_ptr<FileStorageManagerViewController> weakSelf();
    void setupTableView();
    [[nodiscard]] std::shared_ptr<platform::ui::Menu> makeContextMenu();
    void localizeColumnTitles();
    [[nodiscard]] std::string translate(const std::string &key) const;
    // The rows selected, in row order, within the table's items.
    [[nodiscard]] std::vector<Item> selectedItems() const;
    [[nodiscard]] int nameColumnIndex() const;
    void startListing(std::string path, bool sameFolder);
    void deleteConfirmed(const std::vector<Item> &items);
    void startRename(
        std::shared_ptr<protocols::FileStorage> storage, Item item, std::shared_ptr<platform::ui::TextField> field);
    void startCreateFolder(
        std::shared_ptr<protocols::FileStorage> storage,
        std::string folder,
        std::shared_ptr<platform::ui::TextField> field);
    void upload(std::vector<std::string> paths);

    std::weak_ptr<IViewerManager> viewerManager_;
    std::shared_ptr<INotificationManager> notificationManager_;
    platform::logging::Logger logger_;
    std::string currentFolder_;
    std::string filterSearchTerm_;
    int editingProtocolStorageItemIndex_ = -1;
    int newProtocolStorageItemIndex_ = -1;
    // The path of the item being renamed: the row it had may hold another item once the rows change.
    std::optional<std::string> editingItemPath_;
    // The folder the pending new folder goes into.
    std::string newFolderParent_;
    std::vector<Item> storageItems_;
    std::vector<Item> filteredItems_;
    std::vector<std::string> forwardStack_;
    bool isDownloadAllowed_ = true;
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::weak_ptr<FileStorageManagerViewControllerDelegate> windowDelegate_;
};

} // namespace viewer
