#pragma once

#include "platform/mivo/MivoError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::remoting {
struct PrintData;
struct PrintResult;
} // namespace platform::remoting

namespace platform::mivo {

class SessionLink;

// Documents printed in the session. Each arrives as a resource id; fetching it brings its PDF bytes in chunks into
// the user's downloads folder (platform::foundation::downloadsFolder()), under the name "Printed document.pdf" or,
// when that is taken, the first free "Printed document (n).pdf": readable by the user alone (0600), never replacing
// a file. Stopping, discarding or the end of the session ends a fetch: its partial file is removed and its
// completion reports the failure, once. Handlers are called on the library's threads. Thread-safe.
class Printer {
public:
    using FilePrintedHandler = std::function<void(const std::string &resourceId)>;
    using RetrieveCompletion = std::function<void(std::optional<std::string> path, std::optional<MivoError> error)>;
    using Completion = std::function<void(std::optional<MivoError> error)>;
    using ProgressHandler = std::function<void(std::uint64_t received, std::uint64_t total)>;

    explicit Printer(std::shared_ptr<SessionLink> link);
    ~Printer();
    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;

    // Replaces the handler before.
    void registerFilePrintedHandler(FilePrintedHandler handler);
    void retrieveFile(const std::string &resourceId, RetrieveCompletion completion, ProgressHandler progress);
    void discardFile(const std::string &resourceId, Completion completion);
    // Ends the fetches of |resourceId| under way.
    void stopRetrieveFile(const std::string &resourceId);

    // Where fetched documents go.
    [[nodiscard]] static std::filesystem::path folder();

    // The library's side.
    void serverJob(const std::string &resourceId);
    // False for a reply to no request of ours (the session ends then).
    [[nodiscard]] bool serverData(const platform::remoting::PrintData &data);
    [[nodiscard]] bool serverResult(const platform::remoting::PrintResult &result);
    void ended();

private:
    struct Request;

    void send(const std::shared_ptr<Request> &request);
    void stop(const std::string &resourceId, const MivoError &error, bool tellServer);
    static void tell(Request &request, MivoError error);

    std::shared_ptr<SessionLink> link_;
    std::mutex mutex_;
    FilePrintedHandler printed_;
    std::uint32_t nextId_ = 1;
    std::map<std::uint32_t, std::shared_ptr<Request>> requests_;
};

} // namespace platform::mivo
