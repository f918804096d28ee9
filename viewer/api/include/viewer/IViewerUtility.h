#pragma once

#include <filesystem>

namespace viewer {

// File actions of the notification list on local files. Each logs when it cannot act; none throws.
class IViewerUtility {
public:
    virtual ~IViewerUtility() = default;
    // Opens the file with the desktop's default application; false (and a warning) when no file is there.
    virtual bool open(const std::filesystem::path &url) = 0;
    // Shows the file selected in the file manager; false (and a warning) when no file is there.
    virtual bool openFolder(const std::filesystem::path &fileUrl) = 0;
    // Removes the file, or the folder with its contents; a failure is logged at error level.
    virtual void deleteFile(const std::filesystem::path &url) = 0;
};

} // namespace viewer
