#pragma once

#include "platform/net/HttpUrlResponse.h"
#include "platform/net/UrlBodyProvider.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlTrust.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace platform::net {

// One streamed request of a URL session (UrlSession::streamTask): made suspended, started by resume(). Any thread.
class UrlStreamTask {
public:
    virtual ~UrlStreamTask() = default;

    // Unique within the process.
    [[nodiscard]] virtual std::uint64_t taskIdentifier() const = 0;
    [[nodiscard]] virtual const UrlRequest &originalRequest() const = 0;
    // Starts the task; a second call does nothing.
    virtual void resume() = 0;
    // Ends the task with UrlError::Code::cancelled unless it has ended.
    virtual void cancel() = 0;
};

// What a streamed task tells, on the session's worker thread, in this order: the head of the answer once it has
// arrived (never for an interim 1xx head), each piece of the body as it arrives, and exactly one completion (also
// after a cancel). The trust and identity questions come while a new connection's TLS handshake waits.
class UrlStreamDelegate {
public:
    virtual ~UrlStreamDelegate() = default;

    // |response| is the delegate's to take from (its fields, say, rather than a copy of them).
    virtual void didReceiveResponse(UrlStreamTask &task, HttpUrlResponse &response) = 0;
    // False cancels the task.
    virtual bool didReceiveData(UrlStreamTask &task, std::span<const std::uint8_t> data) = 0;
    // |error| none: the whole answer arrived.
    virtual void didComplete(UrlStreamTask &task, const std::optional<UrlError> &error) = 0;
    // After each turn of the worker in which this delegate was given a head: the end of what arrived together, so
    // that a delegate may hand a head on with the body that came with it (one wake-up of its reader, not two).
    // Nothing by default.
    virtual void didFinishTurn() {}

    // A new connection's server chain. performDefaultHandling: the session's own verification; useCredential: the
    // connection is trusted (the delegate evaluated it); cancelChallenge: the task fails.
    virtual UrlChallengeDisposition didReceiveServerTrust(UrlStreamTask &task, const UrlServerTrust &trust);
    // The server asks for a client certificate: the identity to show, or none to show nothing.
    virtual std::optional<UrlClientIdentity> didReceiveClientIdentityChallenge(UrlStreamTask &task);
};

// How one streamed task runs. Its body is |body| when given, else the request's httpBody. It never uses the
// session's cookie store, never follows a redirect (a 3xx is the answer) and has no limit on its whole duration.
struct UrlStreamTaskOptions {
    std::shared_ptr<UrlBodyProvider> body;
    // Of each connection it opens; none: libcurl's own (300 s).
    std::optional<std::chrono::milliseconds> connectTimeout;
    // The longest the task may go without a byte sent or received (a body that has nothing to give counts as
    // idle); none: no limit.
    std::optional<std::chrono::milliseconds> idleTimeout;
    // A transfer whose bytes arrive or leave slower than |bytesPerSecond| for |window| ends with timedOut (a peer that
    // trickles a byte now and then never looks idle); none: no bound.
    struct MinimumThroughput {
        std::uint64_t bytesPerSecond = 0;
        std::chrono::seconds window{0};
    };
    std::optional<MinimumThroughput> minimumThroughput;
    // The most bytes of response head (status line and fields, interim heads included); past it the task ends with
    // badServerResponse, "the response head is longer than N bytes".
    std::size_t maximumHeadBytes = 256 * 1024;
};

} // namespace platform::net
