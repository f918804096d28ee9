#pragma once

// The URL-session engine's records: one Connection per request in flight, the Storage that maps each streamed task
// to its Connection, and the SessionDelegate that the session calls back on its worker thread.

#include "clientruntime/Attributes.h"
#include "clientruntime/BufferedStream.h"
#include "clientruntime/FoundationStreamBridge.h"
#include "clientruntime/HTTPResponse.h"
#include "clientruntime/HttpTelemetry.h"
#include "clientruntime/LogAgent.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "platform/async/Continuation.h"
#include "platform/net/UrlStreamTask.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace clientruntime::detail {

using ResponseContinuation = platform::async::Continuation<std::shared_ptr<HTTPResponse>>;

// A response head as the session gave it: its status and its fields in order.
struct HeldHead {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> fields;
};

// One request in flight. Its caller's continuation is resumed at most once, then cleared; its response body is
// open until the task completes.
struct Connection {
    Connection(
        std::shared_ptr<FoundationStreamBridge> streamBridge,
        ResponseContinuation continuation,
        std::shared_ptr<HttpTelemetry> telemetry);
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    // A caller still waiting gets unresumedConnection; an open body ends with unclosedResponseStream.
    ~Connection();

    // Resumes the waiting caller once with |error| and clears the continuation; the storage lock is held.
    void resumeThrowing(std::exception_ptr error);

    std::shared_ptr<FoundationStreamBridge> streamBridge;
    std::optional<ResponseContinuation> continuation;
    std::shared_ptr<HttpTelemetry> telemetry;
    std::exception_ptr error;
    std::shared_ptr<BufferedStream> responseStream = std::make_shared<BufferedStream>();
    // The task its entry is keyed by, kept alive with it.
    std::shared_ptr<platform::net::UrlStreamTask> task;
    // The response's body ceiling (HttpClientConfiguration::maximumResponseBodyBytes).
    std::optional<std::size_t> bodyCeiling;
    // The head received, handed to the caller as a response at the end of the session's turn (or at the
    // completion, when that comes first), so that the body that arrived with it is there too.
    std::optional<HeldHead> heldHead;
    // The received bytes' attributes (the server's address), made at the first piece.
    std::optional<Attributes> receivedAttributes;
};

// A caller and what its response is made of, taken from its record.
struct Handed {
    ResponseContinuation continuation;
    HeldHead head;
    std::shared_ptr<BufferedStream> body;
    std::optional<std::size_t> bodyCeiling;
    std::weak_ptr<platform::net::UrlStreamTask> task;
};

struct Storage {
    std::recursive_mutex lock;
    std::map<const platform::net::UrlStreamTask *, std::shared_ptr<Connection>> connections;
    // The connections whose response waits for the end of the session's turn.
    std::vector<std::shared_ptr<Connection>> held;
    // Held responses whose transfer completed in this turn, not yet handed on.
    std::vector<Handed> completed;
};

class SessionDelegate final : public platform::net::UrlStreamDelegate {
public:
    SessionDelegate(
        std::shared_ptr<Storage> storage,
        std::shared_ptr<HttpTelemetry> telemetry,
        std::shared_ptr<LogAgent> logger,
        std::shared_ptr<URLSessionTLSOptions> tlsOptions)
        : storage_(std::move(storage)), telemetry_(std::move(telemetry)), logger_(std::move(logger)),
          tlsOptions_(std::move(tlsOptions)) {}

    [[nodiscard]] const std::shared_ptr<Storage> &storage() const { return storage_; }

    // The head's fields are taken, not copied.
    void didReceiveResponse(platform::net::UrlStreamTask &task, platform::net::HttpUrlResponse &response) override {
        receiveHead(task, &response, std::move(response.headerFields));
    }
    // |response| null: the answer is not an HTTP one.
    void didReceiveResponse(platform::net::UrlStreamTask &task, const platform::net::HttpUrlResponse *response) {
        receiveHead(task, response, response != nullptr ? response->headerFields : HeaderFields());
    }
    bool didReceiveData(platform::net::UrlStreamTask &task, std::span<const std::uint8_t> data) override;
    void didComplete(platform::net::UrlStreamTask &task, const std::optional<platform::net::UrlError> &error) override;
    // Hands the held responses to their callers in jobs of the shared pool, at most one per pool thread: the
    // session's worker posts them for its turn rather than waking a thread for each response.
    void didFinishTurn() override;
    // The two handlers of the TLS challenges.
    platform::net::UrlChallengeDisposition
    didReceiveServerTrust(platform::net::UrlStreamTask &task, const platform::net::UrlServerTrust &trust) override;
    std::optional<platform::net::UrlClientIdentity>
    didReceiveClientIdentityChallenge(platform::net::UrlStreamTask &task) override;

private:
    using HeaderFields = std::vector<std::pair<std::string, std::string>>;
    // A head received, with its |fields|.
    void receiveHead(
        platform::net::UrlStreamTask &task, const platform::net::HttpUrlResponse *response, HeaderFields fields);

    // The most body bytes a response is held with until the end of the session's turn.
    static constexpr std::size_t kHeldBodyBytes = std::size_t{256} << 10;

    // The completed responses handed on in one job of the shared pool.
    static constexpr std::size_t kCompletedPerJob = 16;
    // The record's held head and waiting caller, taken out of it; the storage lock is held, and both are there.
    static Handed take(Connection &connection);
    // Makes each response and resumes its caller with it, in jobs of the shared pool.
    static void handOn(std::vector<Handed> handed);
    // One job's part: makes the responses, then resumes the callers.
    static void makeResponses(std::vector<Handed> &handed);
    // The fewest responses a job of their own is posted for.
    static constexpr std::size_t kHandedPerJob = 16;

    std::shared_ptr<Storage> storage_;
    std::shared_ptr<HttpTelemetry> telemetry_;
    std::shared_ptr<LogAgent> logger_;
    std::shared_ptr<URLSessionTLSOptions> tlsOptions_;
    // The received bytes' attributes made last, and the server address they name; the storage lock is held.
    std::string lastServerAddress_;
    std::optional<Attributes> lastReceivedAttributes_;
};

// "host" or "host:port" of |url|; "unknown" without a host.
[[nodiscard]] std::string serverAddress(const platform::foundation::Url &url);
// The URL's text with the values of secret query parameters masked.
[[nodiscard]] std::string loggedUrl(const platform::foundation::Url &url);

} // namespace clientruntime::detail
