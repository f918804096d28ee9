#pragma once

#include "viewer/IConfigurableViewerController.h"
#include "viewer/ViewSelectionState.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class MenuItem;
}

namespace viewer {

class FileStorageManagerViewControllerDelegate;

// The remote file table, a view controller the file storage window shows as its content; the window drives it
// through these requirements. Main thread only.
class IFileStorageManagerViewController : public IConfigurableViewerController {
public:
    // The path of the folder shown; the storage's root is the empty path.
    [[nodiscard]] virtual std::string currentFolder() const = 0;
    // The folders going forward returns to, the next one last.
    [[nodiscard]] virtual std::vector<std::string> forwardStack() const = 0;
    // The window; the table asks it for the download permission each time it offers or starts a download.
    virtual void setWindowDelegate(const std::shared_ptr<FileStorageManagerViewControllerDelegate> &delegate) = 0;
    // The parent folder, the current one remembered for going forward.
    virtual void goBack() = 0;
    // The folder last left by going back (the current one again when there is none).
    virtual void goForward() = 0;
    // Lets the user choose local files and uploads them into the current folder.
    virtual void uploadFiles() = 0;
    [[nodiscard]] virtual ViewSelectionState getSelectionState() = 0;
    // Lists the storage's root.
    virtual void showRootFolder() = 0;
    virtual void reloadCurrentFolder() = 0;
    // The table's own actions on its selection (the window passes no sender).
    virtual void downloadFileAction(platform::ui::MenuItem *sender) = 0;
    virtual void renameAction(platform::ui::MenuItem *sender) = 0;
    virtual void deleteFileAction(platform::ui::MenuItem *sender) = 0;
    virtual void openFolderAction(platform::ui::MenuItem *sender) = 0;
    virtual void createFolderAction(platform::ui::MenuItem *sender) = 0;
    // Shows only the items whose names hold the text, letter case aside; the empty text shows all.
    virtual void filterItems(const std::string &searchTerm) = 0;
    // Whether the path is one on which nothing may be changed.
    [[nodiscard]] virtual bool isReadOnlyPath(const std::string &path) const = 0;
};

} // namespace viewer
