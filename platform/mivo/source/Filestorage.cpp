#include "platform/mivo/Filestorage.h"

#include "DeviceErrors.h"
#include "Log.h"
#include "PartialFile.h"
#include "SessionLink.h"

#include "platform/foundation/DownloadsFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::mivo {

namespace remoting = platform::remoting;
using Operation = remoting::FileRequest::Operation;

namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr std::uint64_t kUploadWindow = 4u * 1024u * 1024u;

// A server's time stamp (ms since 1970); past the clock's range (some 292 years of nanoseconds) the range's end.
std::chrono::system_clock::time_point timestampOf(std::uint64_t ms) {
    constexpr std::uint64_t maxMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::duration::max()).count();
    return std::chrono::system_clock::time_point(
        std::chrono::milliseconds(static_cast<std::int64_t>(std::min(ms, maxMs))));
}

} // namespace

struct Filestorage::Upload {
    std::vector<std::string> sources;
    std::vector<std::uint64_t> sizes;
    std::string folder;
    std::size_t index = 0;
    Handler completion;
    ProgressHandler progress;
    std::uint64_t grandTotal = 0;
    std::uint64_t doneBefore = 0;
    // The file under way.
    int fd = -1;
    std::uint32_t requestId = 0;
    std::uint64_t sent = 0;
    std::uint64_t acked = 0;

    ~Upload() { closeFile(); }
    void closeFile() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
};

struct Filestorage::Request {
    Operation operation = Operation::list;
    std::string path;
    std::string target;
    std::uint64_t size = 0;
    ListHandler listed;
    Handler handler;
    DownloadCompletion downloaded;
    ProgressHandler progress;
    std::vector<FilestorageItem> items;
    std::unique_ptr<PartialFile> file;
    std::uint64_t total = 0;
    std::shared_ptr<Upload> upload;
    bool abandoned = false; // failed here; the server's replies to it are dropped

    void tell(std::optional<MivoError> error, std::optional<std::string> local = std::nullopt) {
        file.reset(); // no partial file outlives a failure
        if (error) {
            detail::log(LogLevel::warning, "file storage: " + error->description());
        }
        if (auto h = std::exchange(listed, nullptr)) {
            if (error) {
                h(std::move(error), std::nullopt);
            } else {
                h(std::nullopt, std::move(items));
            }
        } else if (auto d = std::exchange(downloaded, nullptr)) {
            d(error ? std::nullopt : std::move(local), std::move(error));
        } else if (upload) {
            if (auto u = std::exchange(upload->completion, nullptr)) {
                u(std::move(error));
            }
        } else if (auto g = std::exchange(handler, nullptr)) {
            g(std::move(error));
        }
    }
};

std::optional<MivoError> checkDownloadName(std::string_view name) {
    const char *why = nullptr;
    if (name.empty()) {
        why = "an empty name";
    } else if (name == "." || name == "..") {
        why = "a name that is a folder's own";
    } else if (name.find('/') != std::string_view::npos) {
        why = "a name with a slash (a path)";
    } else if (name.find('\0') != std::string_view::npos) {
        why = "a name with NUL";
    } else if (name.size() > 255) {
        why = "a name over 255 bytes";
    }
    if (why == nullptr) {
        return std::nullopt;
    }
    return MivoError(MivoError::unsafeName, std::string("the server's item has ") + why + ": not downloaded");
}

Filestorage::Filestorage(std::shared_ptr<SessionLink> link) : link_(std::move(link)) {}

Filestorage::~Filestorage() = default;

std::uint32_t Filestorage::start(std::shared_ptr<Request> request) {
    std::uint32_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        requests_[id] = request;
        if (request->upload) {
            request->upload->requestId = id;
            request->upload->sent = 0;
            request->upload->acked = 0;
        }
    }
    const remoting::FileRequest message{id, request->operation, request->size, request->path, request->target};
    if (link_->send(message)) {
        return id;
    }
    {
        std::lock_guard lock(mutex_);
        requests_.erase(id);
    }
    const bool fits = request->path.size() <= 4096 && request->target.size() <= 4096;
    request->tell(
        fits ? devices::notSent("file storage") : MivoError(MivoError::invalidArgument, "a path over 4096 bytes"));
    return 0;
}

void Filestorage::listFolder(const std::optional<std::string> &path, ListHandler handler) {
    auto r = std::make_shared<Request>();
    r->operation = Operation::list;
    r->path = path.value_or("");
    r->listed = std::move(handler);
    (void)start(r);
}

void Filestorage::createFolder(const std::string &path, Handler handler) {
    auto r = std::make_shared<Request>();
    r->operation = Operation::createFolder;
    r->path = path;
    r->handler = std::move(handler);
    (void)start(r);
}

void Filestorage::deleteFile(const FilestorageItem &item, Handler handler) {
    auto r = std::make_shared<Request>();
    r->operation = Operation::remove;
    r->path = item.path;
    r->handler = std::move(handler);
    (void)start(r);
}

void Filestorage::moveFile(const FilestorageItem &item, const std::string &path, Handler handler) {
    auto r = std::make_shared<Request>();
    r->operation = Operation::move;
    r->path = item.path;
    r->target = path;
    r->handler = std::move(handler);
    if (path.empty()) {
        r->tell(MivoError(MivoError::invalidArgument, "a move needs a target path"));
        return;
    }
    (void)start(r);
}

void Filestorage::downloadFile(const FilestorageItem &item, DownloadCompletion completion, ProgressHandler progress) {
    auto r = std::make_shared<Request>();
    r->operation = Operation::download;
    r->path = item.path;
    r->downloaded = std::move(completion);
    r->progress = std::move(progress);
    if (auto unsafe = checkDownloadName(item.name)) {
        r->tell(std::move(unsafe));
        return;
    }
    try {
        r->file = std::make_unique<PartialFile>(platform::foundation::downloadsFolder(), item.name);
    } catch (const std::exception &e) {
        r->tell(MivoError(MivoError::localFileError, std::string("the downloads folder cannot take it: ") + e.what()));
        return;
    }
    (void)start(r);
}

void Filestorage::uploadFiles(
    const std::vector<std::string> &sourceFilePaths,
    const std::optional<std::string> &path,
    Handler completion,
    ProgressHandler progress) {
    auto upload = std::make_shared<Upload>();
    upload->sources = sourceFilePaths;
    upload->folder = path.value_or("");
    upload->completion = std::move(completion);
    upload->progress = std::move(progress);
    for (const auto &source : sourceFilePaths) {
        struct stat st {};
        if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            auto done = std::exchange(upload->completion, nullptr);
            if (done) {
                done(MivoError(MivoError::localFileError, "not a readable file: " + source));
            }
            return;
        }
        upload->sizes.push_back(static_cast<std::uint64_t>(st.st_size));
        upload->grandTotal += static_cast<std::uint64_t>(st.st_size);
    }
    startNextFile(upload);
}

void Filestorage::startNextFile(const std::shared_ptr<Upload> &upload) {
    if (upload->index >= upload->sources.size()) {
        if (auto done = std::exchange(upload->completion, nullptr)) {
            done(std::nullopt);
        }
        return;
    }
    const std::string &source = upload->sources[upload->index];
    auto r = std::make_shared<Request>();
    r->operation = Operation::upload;
    r->path = upload->folder;
    r->target = std::filesystem::path(source).filename().string();
    r->size = upload->sizes[upload->index];
    r->upload = upload;
    upload->closeFile();
    upload->fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (upload->fd < 0 || r->target.empty() || r->target.size() > 255) {
        r->tell(MivoError(MivoError::localFileError, "cannot read " + source));
        return;
    }
    if (const auto id = start(r); id != 0) {
        pump(id);
    }
}

void Filestorage::pump(std::uint32_t id) {
    std::vector<std::byte> chunk;
    std::shared_ptr<Request> r;
    std::optional<MivoError> failure;
    {
        // Chunks leave in order: reading and queueing happen under the lock (queueing never blocks).
        std::lock_guard lock(mutex_);
        auto it = requests_.find(id);
        if (it == requests_.end()) {
            return;
        }
        r = it->second;
        Upload &u = *r->upload;
        while (!failure && u.fd >= 0 && u.sent < r->size && u.sent - u.acked < kUploadWindow) {
            // An ack need not end a chunk: the last chunk of the window is cut at its end.
            chunk.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>({kChunk, r->size - u.sent, kUploadWindow - (u.sent - u.acked)})));
            const ssize_t n = ::pread(u.fd, chunk.data(), chunk.size(), static_cast<off_t>(u.sent));
            if (n != static_cast<ssize_t>(chunk.size())) {
                failure = MivoError(MivoError::localFileError, "a file changed while it was uploaded");
            } else if (!link_->send(remoting::FileData{id, u.sent, r->size, chunk})) {
                failure = MivoError(MivoError::notConnected, "the upload could not be sent");
            } else {
                u.sent += chunk.size();
            }
        }
        if (failure) {
            requests_.erase(it);
        }
    }
    if (failure) {
        r->upload->closeFile();
        r->tell(std::move(failure));
    }
}

void Filestorage::finish(std::uint32_t id, std::optional<MivoError> error) {
    std::shared_ptr<Request> r;
    {
        std::lock_guard lock(mutex_);
        auto it = requests_.find(id);
        if (it == requests_.end()) {
            return;
        }
        r = it->second;
        requests_.erase(it);
    }
    r->tell(std::move(error));
}

bool Filestorage::addListed(std::uint32_t requestId, FilestorageItem item) {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(requestId);
    if (it == requests_.end() || it->second->operation != Operation::list || it->second->items.size() >= kMaxEntries) {
        return false;
    }
    it->second->items.push_back(std::move(item));
    return true;
}

bool Filestorage::serverEntry(const remoting::FileEntry &entry) {
    FilestorageItem item;
    item.itemType = entry.folder ? FilestorageItem::kFolder : FilestorageItem::kFile;
    item.name = entry.name;
    item.path = entry.path;
    item.timestamp = timestampOf(entry.modified);
    item.size = entry.size;
    return addListed(entry.requestId, std::move(item));
}

bool Filestorage::serverItem(const remoting::FileItem &entry) {
    FilestorageItem item;
    item.itemType = entry.itemType;
    item.name = entry.name;
    item.path = entry.path;
    if ((entry.present & remoting::FileItem::kHasMimeType) != 0) {
        item.mimeType = std::string(entry.mimeType);
    }
    if ((entry.present & remoting::FileItem::kHasTimestamp) != 0) {
        item.timestamp = timestampOf(entry.modified);
    }
    item.size = entry.size;
    return addListed(entry.requestId, std::move(item));
}

bool Filestorage::serverData(const remoting::FileData &data) {
    std::shared_ptr<Request> r;
    std::uint64_t have = 0;
    bool written = false;
    {
        std::lock_guard lock(mutex_);
        auto it = requests_.find(data.requestId);
        if (it == requests_.end() || it->second->operation != Operation::download) {
            return false;
        }
        r = it->second;
        if (r->abandoned) {
            return true;
        }
        have = r->file->size();
        if (data.offset != have || (have > 0 && data.total != r->total)) {
            return false;
        }
        r->total = data.total;
        written = r->file->write(data.data);
        have = r->file->size();
        if (!written) {
            r->abandoned = true;
            r->file.reset();
        }
    }
    if (!written) {
        // The caller hears of the failure now, once; the server's result for it is dropped.
        auto copy = std::make_shared<Request>();
        copy->downloaded = std::exchange(r->downloaded, nullptr);
        copy->tell(MivoError(MivoError::localFileError, "the download could not be written"));
        return true;
    }
    if (r->progress) {
        r->progress(have, r->total);
    }
    return true;
}

bool Filestorage::serverAck(const remoting::FileAck &ack) {
    std::shared_ptr<Request> r;
    {
        std::lock_guard lock(mutex_);
        auto it = requests_.find(ack.requestId);
        if (it == requests_.end() || it->second->operation != Operation::upload) {
            return false;
        }
        r = it->second;
        Upload &u = *r->upload;
        if (ack.received < u.acked || ack.received > u.sent) {
            return false;
        }
        u.acked = ack.received;
    }
    if (r->upload->progress) {
        r->upload->progress(r->upload->doneBefore + ack.received, r->upload->grandTotal);
    }
    pump(ack.requestId);
    return true;
}

bool Filestorage::serverResult(const remoting::FileResult &result) {
    std::shared_ptr<Request> r;
    {
        std::lock_guard lock(mutex_);
        auto it = requests_.find(result.requestId);
        if (it == requests_.end()) {
            return false;
        }
        r = it->second;
        if (r->abandoned) {
            requests_.erase(it);
            return true;
        }
        if (result.result == remoting::DeviceResult::done && r->operation == Operation::upload &&
            r->upload->sent != r->size) {
            return false; // done before it had all the bytes
        }
        if (result.result == remoting::DeviceResult::done && r->operation == Operation::download &&
            r->file->size() != r->total) {
            return false;
        }
        requests_.erase(it);
    }
    if (result.result != remoting::DeviceResult::done) {
        if (r->upload) {
            r->upload->closeFile();
        }
        r->tell(devices::resultError(result.result, result.message));
        return true;
    }
    switch (r->operation) {
        case Operation::download: {
            std::string why;
            auto path = r->file->commit(why);
            if (!path) {
                r->tell(MivoError(MivoError::localFileError, "the download could not be kept: " + why));
            } else {
                detail::log(LogLevel::info, "file storage: downloaded " + std::to_string(r->total) + " bytes");
                r->tell(std::nullopt, path->string());
            }
            return true;
        }
        case Operation::upload: {
            auto upload = r->upload;
            upload->doneBefore += r->size;
            upload->closeFile();
            ++upload->index;
            startNextFile(upload);
            return true;
        }
        default:
            r->tell(std::nullopt);
            return true;
    }
}

void Filestorage::ended() {
    std::map<std::uint32_t, std::shared_ptr<Request>> left;
    {
        std::lock_guard lock(mutex_);
        left = std::exchange(requests_, {});
    }
    for (auto &[id, r] : left) {
        if (r->abandoned) {
            continue;
        }
        if (r->upload) {
            r->upload->closeFile();
        }
        r->tell(MivoError(MivoError::notConnected, "the session ended before the file storage answered"));
    }
}

} // namespace platform::mivo
