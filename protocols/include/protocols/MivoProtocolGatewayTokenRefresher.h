#pragma once

#include "protocols/GatewayRefreshResult.h"
#include "protocols/ProtocolGatewayTokenRefreshDelegate.h"
#include "protocols/ProtocolGatewayTokenRefresher.h"
#include "protocols/ProtocolProxyConfiguration.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/Clock.h"
#include "platform/async/Task.h"
#include "platform/async/WaitList.h"
#include "platform/foundation/Url.h"
#include "platform/logging/Logger.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::foundation {
class Value;
} // namespace platform::foundation

namespace protocols {

// The one network exchange of a refresh: posts the session id and the current token, answers the body; cancelling
// |token| ends the request. Throws ProtocolGatewayTokenError only.
class ProtocolGatewayTokenRefresherHttpClient {
public:
    virtual ~ProtocolGatewayTokenRefresherHttpClient() = default;
    virtual platform::async::Task<std::string> sendRequest(
        platform::foundation::Url url,
        std::string sessionId,
        std::string gwToken,
        platform::async::CancellationToken token) = 0;
};

// The refresh schedule of one refresher.
class ProtocolGatewayTokenRefresherTimer {
public:
    virtual ~ProtocolGatewayTokenRefresherTimer() = default;
    virtual void startTimer(std::weak_ptr<ProtocolGatewayTokenRefresher> delegate) = 0;
    virtual void stopTimer() = 0;
    // Completes once no schedule of this timer runs any more.
    virtual platform::async::Task<void> whenStopped() { co_return; }
};

// The RFC 3986 host-component percent-encoding: unreserved characters, sub-delimiters, ":", "[" and "]" stay, every
// other byte of the UTF-8 text becomes %XX. None for text that is not UTF-8.
[[nodiscard]] std::optional<std::string> percentEncodeHostComponent(std::string_view text);

// The success flag and message of an HTTP status: only 200 to 299 succeed.
[[nodiscard]] std::pair<bool, std::string> checkResponseStatus(int statusCode);

// Keeps a Zentro gateway session's token fresh: its timer asks for a refresh 245 s after the start and every 240 s
// after that (1 s after an answer 429, at most 20 times in a row; a 404 ends the schedule); each refresh posts the
// session id and the current token to "https://<host>:<port>/api/refreshToken", keeps the token of the answer and
// hands it to the delegate on a pool thread. The session id and the tokens are secrets: never logged.
class MivoProtocolGatewayTokenRefresher final : public ProtocolGatewayTokenRefresher,
                                                public std::enable_shared_from_this<MivoProtocolGatewayTokenRefresher> {
public:
    class MivoProtocolGatewayTokenRefresherHttpClient;
    class MivoProtocolGatewayTokenRefresherTimer;

    MivoProtocolGatewayTokenRefresher(
        std::shared_ptr<ProtocolGatewayTokenRefresherHttpClient> httpClient,
        std::weak_ptr<ProtocolGatewayTokenRefreshDelegate> refreshDelegate,
        platform::logging::Logger logger);

    // Throws ProtocolGatewayTokenError::validationFailed("host is empty") for a blank host, changing nothing.
    void configure(
        const std::string &host,
        std::uint16_t port,
        const std::string &sessionId,
        const std::string &initialToken,
        std::shared_ptr<ProtocolProxyConfiguration> proxyConfig,
        std::shared_ptr<ProtocolGatewayTokenRefresherTimer> timer);

    bool start() override;
    bool stop() override;
    platform::async::Task<void> whenStopped() override;
    // One refresh at a time: a second caller meanwhile gets Failed(-1, "A refresh already in progress") at once.
    platform::async::Task<GatewayRefreshResult>
    onRefresh(platform::async::CancellationToken token = platform::async::CancellationToken::none()) override;

    // The answer of a refresh: the first member (in document order) whose name, converted from snake case, equals
    // "GatewayAuthToken" without regard to case; none when no member matches or it is null.
    struct GatewayAuthTokenResponse {
        std::optional<std::string> GatewayAuthToken;

        // Throws parseResponseFailed("GatewayAuthTokenResponse decoding failed: ...") for a value that is not an
        // object, or a matching member that is neither a string nor null.
        [[nodiscard]] static GatewayAuthTokenResponse decode(const platform::foundation::Value &json);
    };

    // The new token of an answer body, decoded as a GatewayAuthTokenResponse. Throws parseResponseFailed.
    [[nodiscard]] static std::string parseResponse(const std::string &body);

    [[nodiscard]] const std::string &host() const { return host_; }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    [[nodiscard]] std::shared_ptr<ProtocolProxyConfiguration> proxyConfig() const { return proxyConfig_; }

private:
    platform::async::Task<GatewayRefreshResult> refresh(platform::async::CancellationToken token);

    const std::shared_ptr<ProtocolGatewayTokenRefresherHttpClient> httpClient_;
    const std::weak_ptr<ProtocolGatewayTokenRefreshDelegate> refreshDelegate_;
    const platform::logging::Logger logger_;
    std::shared_ptr<ProtocolGatewayTokenRefresherTimer> gwTokenRefresherTimer_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::string sessionId_;
    std::string gwToken_;
    std::shared_ptr<ProtocolProxyConfiguration> proxyConfig_;
    std::mutex refreshLock_;
    bool refreshInProgress_ = false;
};

// Posts over a URL session of its own per request, trusting |caFile| (the system's anchors when none) and going
// through the session's proxy: Custom's host, port and credentials, System's the environment's, none otherwise.
class MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherHttpClient final
    : public ProtocolGatewayTokenRefresherHttpClient {
public:
    MivoProtocolGatewayTokenRefresherHttpClient(
        std::optional<std::string> caFile,
        std::shared_ptr<ProtocolProxyConfiguration> proxyConfig,
        platform::logging::Logger logger);

    platform::async::Task<std::string> sendRequest(
        platform::foundation::Url url,
        std::string sessionId,
        std::string gwToken,
        platform::async::CancellationToken token) override;

private:
    const std::optional<std::string> caFile_;
    const std::shared_ptr<ProtocolProxyConfiguration> proxyConfig_;
    const platform::logging::Logger logger_;
};

// The schedule as one task of the shared pool on |clock|; stopping cancels its sleep, or the refresh it has in
// flight, at once, and whenStopped() completes once the task has ended.
class MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherTimer final
    : public ProtocolGatewayTokenRefresherTimer,
      public std::enable_shared_from_this<MivoProtocolGatewayTokenRefresherTimer> {
public:
    static constexpr double initialDelay = 5.0;
    static constexpr double timeInterval = 240.0;
    static constexpr double immediateRetryTimeout = 1.0;
    static constexpr int maxTokenRefreshRetryAttemps = 20;

    MivoProtocolGatewayTokenRefresherTimer(platform::async::Clock &clock, platform::logging::Logger logger)
        : clock_(clock), logger_(std::move(logger)) {}
    ~MivoProtocolGatewayTokenRefresherTimer() override;

    // Stops a task still running and starts a new one; the refresher is held weakly (it holds the timer).
    void startTimer(std::weak_ptr<ProtocolGatewayTokenRefresher> delegate) override;
    void stopTimer() override;
    platform::async::Task<void> whenStopped() override;

private:
    static platform::async::Task<void>
    run(std::shared_ptr<MivoProtocolGatewayTokenRefresherTimer> self, platform::async::CancellationToken token);
    void cancelTask();
    void taskEnded();

    platform::async::Clock &clock_;
    const platform::logging::Logger logger_;
    std::mutex mutex_;
    std::optional<platform::async::CancellationToken> refreshTask_;
    std::weak_ptr<ProtocolGatewayTokenRefresher> delegate_;
    // Tasks started and not yet ended; their end is awaited through |ended_|.
    int running_ = 0;
    platform::async::WaitList ended_;
};

// Makes each refresher with a new HTTP client and a new timer.
class MivoProtocolGatewayTokenRefresherFactory final : public ProtocolGatewayTokenRefresherFactory {
public:
    explicit MivoProtocolGatewayTokenRefresherFactory(
        std::optional<std::string> caFile, platform::logging::Logger logger, platform::async::Clock *clock = nullptr)
        : caFile_(std::move(caFile)), logger_(std::move(logger)),
          clock_(clock != nullptr ? *clock : platform::async::Clock::system()) {}

    std::shared_ptr<ProtocolGatewayTokenRefresher> create(
        const std::string &host,
        std::uint16_t port,
        const std::string &sessionId,
        const std::string &initialToken,
        const std::shared_ptr<ProtocolProxyConfiguration> &proxyConfig,
        std::weak_ptr<ProtocolGatewayTokenRefreshDelegate> refreshDelegate) override;

private:
    const std::optional<std::string> caFile_;
    const platform::logging::Logger logger_;
    platform::async::Clock &clock_;
};

} // namespace protocols
