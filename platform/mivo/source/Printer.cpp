/*
 * Fetches and discards printed documents through requests matched to replies by id. send() records
 * a request before its message leaves, serverData() appends the arriving bytes to a partial file,
 * and serverResult() removes the request and reports the outcome. stop() and ended() finish
 * requests early. mutex_ guards the request map and the printed handler, and the callers' handlers
 * run after it is released.
 */
#include "platform/mivo/Printer.h"

#include "DeviceErrors.h"
#include "Log.h"
#include "PartialFile.h"
#include "SessionLink.h"

#include "platform/foundation/DownloadsFolder.h"

#include <vector>

namespace platform::mivo {

namespace remoting = platform::remoting;

// One outstanding message to the server. A fetch uses retrieved, progress, file and total; a
// discard uses completion. The file stays null until the first data arrives.
struct Printer::Request {
    remoting::PrintRequest::Action action = remoting::PrintRequest::Action::fetch;
    std::string resourceId;
    RetrieveCompletion retrieved;
    Completion completion;
    ProgressHandler progress;
    std::unique_ptr<PartialFile> file;
    std::uint64_t total = 0;
    bool stopped = false; // replies to it are dropped until its result
};

Printer::Printer(std::shared_ptr<SessionLink> link) : link_(std::move(link)) {}

Printer::~Printer() = default;

namespace {

// Fetched documents share this name; when it is taken, PartialFile::commit numbers the next one,
// as in "Printed document (1).pdf".
const char *const documentName = "Printed document.pdf";

} // namespace

std::filesystem::path Printer::folder() {
    return platform::foundation::downloadsFolder();
}

void Printer::registerFilePrintedHandler(FilePrintedHandler handler) {
    std::lock_guard lock(mutex_);
    printed_ = std::move(handler);
}

void Printer::retrieveFile(const std::string &resourceId, RetrieveCompletion completion, ProgressHandler progress) {
    auto request = std::make_shared<Request>();
    request->resourceId = resourceId;
    request->retrieved = std::move(completion);
    request->progress = std::move(progress);
    send(request);
}

void Printer::discardFile(const std::string &resourceId, Completion completion) {
    // A fetch of the discarded document ends now; the server answers it as stopped, which is dropped then.
    stop(resourceId, MivoError(MivoError::stopped, "the document was discarded"), false);
    auto request = std::make_shared<Request>();
    request->action = remoting::PrintRequest::Action::discard;
    request->resourceId = resourceId;
    request->completion = std::move(completion);
    send(request);
}

void Printer::stopRetrieveFile(const std::string &resourceId) {
    stop(resourceId, MivoError(MivoError::stopped, "the fetch was stopped"), true);
}

void Printer::send(const std::shared_ptr<Request> &request) {
    std::uint32_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        // Recorded before sending, since the reply may arrive on another thread before send()
        // returns.
        requests_[id] = request;
    }
    // An id must have 1 to 256 bytes; any other is reported as an invalid argument and never sent.
    const bool valid = !request->resourceId.empty() && request->resourceId.size() <= 256;
    if (valid && link_->send(remoting::PrintRequest{id, request->action, request->resourceId})) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        requests_.erase(id);
    }
    tell(*request, valid ? devices::notSent("printer") : MivoError(MivoError::invalidArgument, "not a resource id"));
}

// Ends the running fetches of one resource. The requests are marked and their files removed under
// the lock, while the message and the handlers wait until it is released.
void Printer::stop(const std::string &resourceId, const MivoError &error, bool tellServer) {
    std::vector<std::shared_ptr<Request>> stopped;
    std::uint32_t stopId = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto &[id, request] : requests_) {
            // A set retrieved handler marks a fetch, so a discard of the same resource is left
            // alone. Requests already stopped are passed over, so their callers are not told
            // twice.
            if (request->resourceId == resourceId && request->retrieved && !request->stopped) {
                request->stopped = true; // kept until the server's result, so that its replies are known
                request->file.reset();
                stopped.push_back(request);
            }
        }
        if (!stopped.empty() && tellServer) {
            auto stop = std::make_shared<Request>();
            stop->action = remoting::PrintRequest::Action::stop;
            stop->resourceId = resourceId;
            stop->stopped = true; // the library's own: nobody waits for it
            stopId = nextId_++;
            // Recorded like any other request, so that serverResult() recognizes the server's
            // answer to the stop instead of treating its id as unknown.
            requests_[stopId] = stop;
        }
    }
    if (stopId != 0) {
        (void)link_->send(remoting::PrintRequest{stopId, remoting::PrintRequest::Action::stop, resourceId});
    }
    for (const auto &request : stopped) {
        tell(*request, error);
    }
}

void Printer::tell(Request &request, MivoError error) {
    request.file.reset(); // the partial file goes before anyone hears of the failure
    detail::log(LogLevel::warning, "printer: " + error.description());
    // The handler is taken out of the request before it is called, so a later tell() on the same
    // request finds nothing to call.
    if (auto done = std::exchange(request.retrieved, nullptr)) {
        done(std::nullopt, std::move(error));
    } else if (auto d = std::exchange(request.completion, nullptr)) {
        d(std::move(error));
    }
}

void Printer::serverJob(const std::string &resourceId) {
    FilePrintedHandler handler;
    {
        std::lock_guard lock(mutex_);
        // Copied so that it runs without the lock and may itself start a fetch or register another
        // handler.
        handler = printed_;
    }
    detail::log(LogLevel::info, "printer: a document was printed");
    if (handler) {
        handler(resourceId);
    }
}

// Returns false when the data fits no fetch or does not follow what came before. A local file
// error is not the server's doing, so it ends the fetch but still returns true.
bool Printer::serverData(const remoting::PrintData &data) {
    std::shared_ptr<Request> request;
    std::optional<MivoError> failure;
    std::uint64_t have = 0;
    {
        // Under the lock: a stop from another thread removes the partial file.
        std::lock_guard lock(mutex_);
        auto it = requests_.find(data.requestId);
        if (it == requests_.end() || it->second->action != remoting::PrintRequest::Action::fetch) {
            return false;
        }
        request = it->second;
        // Data already on its way when the fetch was stopped is accepted and dropped.
        if (request->stopped) {
            return true;
        }
        have = request->file ? request->file->size() : 0;
        // Pieces must arrive in order without gaps: after 4096 bytes the next offset must be 4096,
        // and the first must be 0. The total may not change between pieces.
        if (data.offset != have || (request->file && data.total != request->total)) {
            return false;
        }
        if (!request->file) {
            request->total = data.total;
            try {
                request->file = std::make_unique<PartialFile>(folder(), documentName);
            } catch (const std::exception &e) {
                failure = MivoError(MivoError::localFileError, e.what());
            }
        }
        if (!failure && !request->file->write(data.data)) {
            failure = MivoError(MivoError::localFileError, "the document could not be written");
        }
        have = request->file ? request->file->size() : 0;
    }
    if (failure) {
        // Called after the lock is released, because stop() takes it again. It also asks the
        // server to stop sending.
        stop(request->resourceId, *failure, true);
        return true;
    }
    if (request->progress) {
        request->progress(have, request->total);
    }
    return true;
}

// Closes a request with the server's final answer. An unknown id returns false.
bool Printer::serverResult(const remoting::PrintResult &result) {
    std::shared_ptr<Request> request;
    {
        std::lock_guard lock(mutex_);
        auto it = requests_.find(result.requestId);
        if (it == requests_.end()) {
            return false;
        }
        request = it->second;
        // Once out of the map, the request can no longer be found by stop() or ended(), so the
        // file is finished without the lock.
        requests_.erase(it);
    }
    if (request->stopped) {
        return true; // its caller heard already
    }
    if (result.result != remoting::DeviceResult::done) {
        tell(*request, devices::resultError(result.result, result.message));
        return true;
    }
    if (request->action != remoting::PrintRequest::Action::fetch) {
        if (request->completion) {
            // No error means the discard succeeded.
            request->completion(std::nullopt);
        }
        return true;
    }
    const std::uint64_t have = request->file ? request->file->size() : 0;
    if (have != request->total) {
        tell(*request, MivoError(MivoError::failed, "the server ended the document before all its bytes came"));
        return false; // which ends the session too
    }
    std::optional<std::filesystem::path> path;
    std::string why;
    // An empty document has no file yet, as 0 bytes match a total of 0; one is made here so that
    // the caller still gets a path.
    if (!request->file) {
        try {
            request->file = std::make_unique<PartialFile>(folder(), documentName);
        } catch (const std::exception &e) {
            why = e.what();
        }
    }
    if (request->file) {
        path = request->file->commit(why);
    }
    // If the commit failed, this removes the temporary file before the caller hears of it.
    request->file.reset();
    if (!path) {
        request->retrieved(
            std::nullopt, MivoError(MivoError::localFileError, "the document could not be kept: " + why));
        return true;
    }
    detail::log(LogLevel::info, "printer: a document of " + std::to_string(have) + " bytes fetched");
    request->retrieved(path->string(), std::nullopt);
    return true;
}

void Printer::ended() {
    std::map<std::uint32_t, std::shared_ptr<Request>> left;
    {
        std::lock_guard lock(mutex_);
        // Takes the whole map at once, so handlers run without the lock, and a request they start
        // goes into the new, empty map.
        left = std::exchange(requests_, {});
    }
    for (auto &[id, request] : left) {
        // Stopped requests have had their callers told, so only the file is let go.
        if (request->stopped) {
            request->file.reset();
            continue;
        }
        tell(*request, MivoError(MivoError::notConnected, "the session ended before the printer answered"));
    }
}

} // namespace platform::mivo
