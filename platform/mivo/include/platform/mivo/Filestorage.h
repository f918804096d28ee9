#pragma once

#include "platform/mivo/FilestorageItem.h"
#include "platform/mivo/MivoError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::remoting {
struct FileAck;
struct FileData;
struct FileEntry;
struct FileItem;
struct FileResult;
} // namespace platform::remoting

namespace platform::mivo {

class SessionLink;

// The session's file storage: listing, folders, downloads, uploads, deletion and moves, each answered once through
// its handler (on the library's threads). A download lands in the downloads folder
// (platform::foundation::downloadsFolder()) under the remote item's name, which must be a plain file name: a name
// with a slash or NUL, ".", ".." or an empty one is refused before anything is asked. An existing file is never
// overwritten (a numbered name is taken instead), and the completion names the file written. A transfer cut short
// leaves no partial file and fails once. Thread-safe.
class Filestorage {
public:
    using ListHandler =
        std::function<void(std::optional<MivoError> error, std::optional<std::vector<FilestorageItem>>)>;
    using Handler = std::function<void(std::optional<MivoError> error)>;
    using DownloadCompletion = std::function<void(std::optional<std::string> path, std::optional<MivoError> error)>;
    using ProgressHandler = std::function<void(std::uint64_t done, std::uint64_t total)>;

    // A listing holds at most this many items.
    static constexpr std::size_t kMaxEntries = 65536;

    explicit Filestorage(std::shared_ptr<SessionLink> link);
    ~Filestorage();
    Filestorage(const Filestorage &) = delete;
    Filestorage &operator=(const Filestorage &) = delete;

    // None: the storage's root.
    void listFolder(const std::optional<std::string> &path, ListHandler handler);
    void createFolder(const std::string &path, Handler handler);
    void downloadFile(const FilestorageItem &item, DownloadCompletion completion, ProgressHandler progress);
    void deleteFile(const FilestorageItem &item, Handler handler);
    void moveFile(const FilestorageItem &item, const std::string &path, Handler handler);
    // One file after the other into |path| (none: the root), each under its own name; the progress counts the
    // bytes of all of them.
    void uploadFiles(
        const std::vector<std::string> &sourceFilePaths,
        const std::optional<std::string> &path,
        Handler completion,
        ProgressHandler progress);

    // The library's side; false for a reply the wire does not allow here (the session ends then).
    [[nodiscard]] bool serverEntry(const platform::remoting::FileEntry &entry);
    [[nodiscard]] bool serverItem(const platform::remoting::FileItem &item);
    [[nodiscard]] bool serverData(const platform::remoting::FileData &data);
    [[nodiscard]] bool serverResult(const platform::remoting::FileResult &result);
    [[nodiscard]] bool serverAck(const platform::remoting::FileAck &ack);
    void ended();

    struct Request;
    struct Upload;

private:
    std::uint32_t start(std::shared_ptr<Request> request);
    bool addListed(std::uint32_t requestId, FilestorageItem item);
    void finish(std::uint32_t id, std::optional<MivoError> error);
    void startNextFile(const std::shared_ptr<Upload> &upload);
    void pump(std::uint32_t id);

    std::shared_ptr<SessionLink> link_;
    std::mutex mutex_;
    std::uint32_t nextId_ = 1;
    std::map<std::uint32_t, std::shared_ptr<Request>> requests_;
};

// The local file name a download of the remote |name| takes, or why none: the name must be a plain file name
// (1..255 bytes, no "/" or NUL, not "." or "..").
[[nodiscard]] std::optional<MivoError> checkDownloadName(std::string_view name);

} // namespace platform::mivo
