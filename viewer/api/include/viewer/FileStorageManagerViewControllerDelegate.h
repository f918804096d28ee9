#pragma once

#include <string>

namespace viewer {

class IFileStorageManagerViewController;

// The file table's window, as the table calls it back. Main thread only.
class FileStorageManagerViewControllerDelegate {
public:
    virtual ~FileStorageManagerViewControllerDelegate() = default;
    // A folder other than the one before was listed.
    virtual void folderDidChange(IFileStorageManagerViewController &controller) = 0;
    // Whether the session lets the user download now.
    [[nodiscard]] virtual bool isDownloadAllowed(IFileStorageManagerViewController &controller) = 0;
    virtual void setDeleteEnabled(bool enabled) = 0;
    virtual void showAlert(const std::string &title, const std::string &msg) = 0;
    virtual void setActionsEnabled(bool enabled) = 0;
};

} // namespace viewer
