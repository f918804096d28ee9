#pragma once

#include "platform/async/Task.h"
#include "platform/mivo/FilestorageItem.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace protocols {

// The remote session's file storage. Every operation waits for the library's answer and throws its error; progress
// (done, total bytes) is called on the library's threads.
class FileStorage {
public:
    using ProgressHandler = std::function<void(std::uint64_t done, std::uint64_t total)>;

    virtual ~FileStorage() = default;

    // None: the storage's root.
    virtual platform::async::Task<std::vector<platform::mivo::FilestorageItem>>
    listFolder(std::optional<std::string> path) = 0;
    virtual platform::async::Task<void> createFolder(std::string path) = 0;
    // The library places and names the local file (in the downloads folder); returns the path of the file written.
    virtual platform::async::Task<std::string>
    downloadFile(platform::mivo::FilestorageItem item, ProgressHandler progressHandler) = 0;
    virtual platform::async::Task<void> deleteFile(platform::mivo::FilestorageItem item) = 0;
    virtual platform::async::Task<void> moveFile(platform::mivo::FilestorageItem item, std::string path) = 0;
    virtual platform::async::Task<void> uploadFiles(
        std::vector<std::string> sourceFilePaths,
        std::optional<std::string> destPath,
        ProgressHandler progressHandler) = 0;
};

} // namespace protocols
