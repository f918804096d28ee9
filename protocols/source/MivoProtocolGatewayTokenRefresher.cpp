#include "protocols/MivoProtocolGatewayTokenRefresher.h"

#include "protocols/ProtocolGatewayTokenError.h"

#include "platform/async/CancellationError.h"
#include "platform/async/Sleep.h"
#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"
#include "platform/foundation/DecimalText.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/foundation/StringExtensions.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UrlComponents.h"
#include "platform/net/UrlSession.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <exception>

namespace protocols {

namespace {

using platform::foundation::Value;

using platform::foundation::shortestDecimal;

// A member name converted from snake case: the underscores between words go, and each word after one starts in
// upper case with the rest in lower case; leading and trailing underscores stay.
std::string fromSnakeCase(const std::string &name) {
    const auto first = name.find_first_not_of('_');
    if (first == std::string::npos || name.find('_', first) == std::string::npos) {
        return name;
    }
    const auto last = name.find_last_not_of('_');
    std::string out = name.substr(0, first);
    bool startOfWord = false;
    bool firstWord = true;
    for (std::size_t i = first; i <= last; ++i) {
        const char c = name[i];
        if (c == '_') {
            startOfWord = true;
            firstWord = false;
            continue;
        }
        if (firstWord) {
            out += c;
        } else if (startOfWord) {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        startOfWord = false;
    }
    out += name.substr(last + 1);
    return out;
}

std::string lowered(std::string text) {
    for (auto &c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::chrono::steady_clock::duration seconds(double value) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(static_cast<std::int64_t>(value * 1'000'000'000.0)));
}

} // namespace

std::optional<std::string> percentEncodeHostComponent(std::string_view text) {
    if (!platform::foundation::isValidUtf8(text)) {
        return std::nullopt;
    }
    return platform::foundation::percentEncode(text, platform::foundation::UrlComponent::hostLiteral);
}

std::pair<bool, std::string> checkResponseStatus(int statusCode) {
    if (statusCode >= 100 && statusCode <= 199) {
        return {false, "Informational."};
    }
    if (statusCode >= 200 && statusCode <= 299) {
        return {true, "Successfull."};
    }
    if (statusCode >= 300 && statusCode <= 399) {
        return {false, "Redirection."};
    }
    if (statusCode >= 400 && statusCode <= 499) {
        return {false, "Client Error."};
    }
    if (statusCode >= 500 && statusCode <= 599) {
        return {false, "Server Error."};
    }
    return {false, "Http Error."};
}

// -- the refresher -------------------------------------------------------------------------------------------------

MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresher(
    std::shared_ptr<ProtocolGatewayTokenRefresherHttpClient> httpClient,
    std::weak_ptr<ProtocolGatewayTokenRefreshDelegate> refreshDelegate,
    platform::logging::Logger logger)
    : httpClient_(std::move(httpClient)), refreshDelegate_(std::move(refreshDelegate)), logger_(std::move(logger)) {}

void MivoProtocolGatewayTokenRefresher::configure(
    const std::string &host,
    std::uint16_t port,
    const std::string &sessionId,
    const std::string &initialToken,
    std::shared_ptr<ProtocolProxyConfiguration> proxyConfig,
    std::shared_ptr<ProtocolGatewayTokenRefresherTimer> timer) {
    if (platform::foundation::isEmptyOrWhitesapce(host)) {
        throw ProtocolGatewayTokenError::validationFailed("host is empty");
    }
    host_ = host;
    port_ = port;
    sessionId_ = sessionId;
    gwToken_ = initialToken;
    proxyConfig_ = std::move(proxyConfig);
    gwTokenRefresherTimer_ = std::move(timer);
}

bool MivoProtocolGatewayTokenRefresher::start() {
    if (!gwTokenRefresherTimer_) {
        QLOG_WARNING(
            logger_,
            "MivoProtocolGatewayTokenRefresher: Unable to start gateway token refresher - no timer configured");
        return false;
    }
    gwTokenRefresherTimer_->startTimer(weak_from_this());
    return true;
}

bool MivoProtocolGatewayTokenRefresher::stop() {
    if (!gwTokenRefresherTimer_) {
        QLOG_WARNING(
            logger_, "MivoProtocolGatewayTokenRefresher: Unable to stop gateway token refresher - no timer configured");
        return false;
    }
    gwTokenRefresherTimer_->stopTimer();
    return true;
}

platform::async::Task<void> MivoProtocolGatewayTokenRefresher::whenStopped() {
    if (auto timer = gwTokenRefresherTimer_) {
        auto stopped = timer->whenStopped();
        co_await std::move(stopped);
    }
}

platform::async::Task<GatewayRefreshResult>
MivoProtocolGatewayTokenRefresher::onRefresh(platform::async::CancellationToken token) {
    // Whoever awaits keeps the refresher alive until its refresh is done.
    auto self = shared_from_this();
    {
        std::lock_guard lock(refreshLock_);
        if (refreshInProgress_) {
            QLOG_DEBUG(
                logger_,
                "Refresh gateway token timer event received while refresh is already in progress, ignore new timer "
                "event");
            co_return GatewayRefreshResult::Failed(-1, "A refresh already in progress");
        }
        refreshInProgress_ = true;
    }
    auto refreshing = refresh(std::move(token));
    GatewayRefreshResult result = co_await std::move(refreshing);
    {
        std::lock_guard lock(refreshLock_);
        refreshInProgress_ = false;
    }
    co_return result;
}

platform::async::Task<GatewayRefreshResult>
MivoProtocolGatewayTokenRefresher::refresh(platform::async::CancellationToken cancellation) {
    QLOG_DEBUG(logger_, "Mivo gateway token refresh called.");
    const bool literal6 = host_.find(':') != std::string::npos && host_.front() != '[';
    const std::string hostText = literal6 ? "[" + host_ + "]" : host_;
    auto url =
        platform::foundation::Url::parse("https://" + hostText + ":" + std::to_string(port_) + "/api/refreshToken");
    if (!url || !url->host() || url->host()->empty()) {
        co_return GatewayRefreshResult::Failed(
            -1,
            "Mivo gateway token refresh failed. Generated api endpoint url is invalid (host: " + host_ +
                ", port:" + std::to_string(port_) + ")");
    }
    std::exception_ptr failure;
    std::string token;
    try {
        auto sending = httpClient_->sendRequest(*url, sessionId_, gwToken_, std::move(cancellation));
        const std::string body = co_await std::move(sending);
        token = parseResponse(body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ProtocolGatewayTokenError &e) {
            if (e.errorCase() == ProtocolGatewayTokenError::Case::httpError) {
                co_return GatewayRefreshResult::Failed(e.statusCode(), e.message());
            }
        } catch (...) {
        }
        co_return GatewayRefreshResult::Failed(
            -1, "Mivo gateway token refresh failed. Error: " + platform::core::describeFailure(failure));
    }
    gwToken_ = token;
    if (auto delegate = refreshDelegate_.lock()) {
        delegate->onTokenReceived(token);
    }
    co_return GatewayRefreshResult::Success("Token received");
}

MivoProtocolGatewayTokenRefresher::GatewayAuthTokenResponse
MivoProtocolGatewayTokenRefresher::GatewayAuthTokenResponse::decode(const Value &json) {
    const auto *object = json.ifObject();
    if (object == nullptr) {
        throw ProtocolGatewayTokenError::parseResponseFailed(
            "GatewayAuthTokenResponse decoding failed: Expected to decode a dictionary but found " +
            std::string(Value::kindName(json.kind())) + " instead.");
    }
    GatewayAuthTokenResponse response;
    const std::string wanted = lowered("GatewayAuthToken");
    for (const auto &[name, value] : *object) {
        if (lowered(fromSnakeCase(name)) != wanted) {
            continue;
        }
        if (const auto *text = value.ifString()) {
            response.GatewayAuthToken = *text;
        } else if (!value.isNull()) {
            throw ProtocolGatewayTokenError::parseResponseFailed(
                "GatewayAuthTokenResponse decoding failed: Expected to decode a string but found " +
                std::string(Value::kindName(value.kind())) + " instead.");
        }
        break;
    }
    return response;
}

std::string MivoProtocolGatewayTokenRefresher::parseResponse(const std::string &body) {
    GatewayAuthTokenResponse response;
    try {
        response = GatewayAuthTokenResponse::decode(platform::foundation::readJson(body));
    } catch (const ProtocolGatewayTokenError &e) {
        throw ProtocolGatewayTokenError::parseResponseFailed("Gateway token json decode failed: " + e.description());
    } catch (const std::exception &) {
        throw ProtocolGatewayTokenError::parseResponseFailed(
            "Gateway token json decode failed: " + platform::core::describeFailure(std::current_exception()));
    }
    if (!response.GatewayAuthToken || platform::foundation::isEmptyOrWhitesapce(*response.GatewayAuthToken)) {
        throw ProtocolGatewayTokenError::parseResponseFailed("Gateway token is empty");
    }
    return *response.GatewayAuthToken;
}

// -- the HTTP exchange ---------------------------------------------------------------------------------------------

MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherHttpClient::
    MivoProtocolGatewayTokenRefresherHttpClient(
        std::optional<std::string> caFile,
        std::shared_ptr<ProtocolProxyConfiguration> proxyConfig,
        platform::logging::Logger logger)
    : caFile_(std::move(caFile)), proxyConfig_(std::move(proxyConfig)), logger_(std::move(logger)) {}

namespace {

// The session's proxy for the refresh: Custom's own, System's the environment's, none otherwise.
platform::net::UrlProxy urlProxy(const std::shared_ptr<ProtocolProxyConfiguration> &config) {
    using platform::net::UrlProxy;
    if (!config) {
        return UrlProxy{UrlProxy::Kind::none, {}, 0, {}, {}};
    }
    switch (config->proxyType()) {
        case ProtocolProxyType::System:
            return UrlProxy{UrlProxy::Kind::environment, {}, 0, {}, {}};
        case ProtocolProxyType::Custom:
            return UrlProxy{
                UrlProxy::Kind::custom,
                config->proxyHost().value_or(std::string()),
                config->proxyPort().value_or(0),
                config->proxyUsername(),
                config->proxyPassword()};
        case ProtocolProxyType::NoProxy:
            break;
    }
    return UrlProxy{UrlProxy::Kind::none, {}, 0, {}, {}};
}

} // namespace

platform::async::Task<std::string>
MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherHttpClient::sendRequest(
    platform::foundation::Url url,
    std::string sessionId,
    std::string gwToken,
    platform::async::CancellationToken token) {
    // The session id stays out of the texts below: they are logged by the refresher's timer.
    Value::Object members;
    members.emplace_back("SessionId", percentEncodeHostComponent(sessionId).value_or(std::string()));
    members.emplace_back("GatewayAuthToken", percentEncodeHostComponent(gwToken).value_or(std::string()));
    std::string json;
    try {
        json = platform::foundation::writeJson(Value(std::move(members)));
    } catch (const std::exception &) {
        throw ProtocolGatewayTokenError::jsonError(
            "sendRequest to refresh gateway token failed. Creating JSON body failed. Error: " +
            platform::core::describeFailure(std::current_exception()));
    }
    platform::net::UrlRequest request(std::move(url));
    request.httpMethod = "POST";
    request.addValue("application/json", "Content-Type");
    request.httpBody = std::vector<std::uint8_t>(json.begin(), json.end());
    request.setValue(std::to_string(json.size()), "Content-Length");
    request.addValue("application/json", "Accept");
    request.timeoutInterval = std::chrono::seconds(30);
    request.httpShouldHandleCookies = false;
    request.proxy = urlProxy(proxyConfig_);

    platform::net::UrlSessionConfiguration configuration;
    if (caFile_) {
        configuration.caFile = *caFile_;
    }
    configuration.cookieStorage = nullptr;
    auto session = platform::net::UrlSession::create(std::move(configuration));
    QLOG_INFO(logger_, "sendRequest to Refresh gateway token");
    auto loading = session->load(std::move(request), std::move(token));
    platform::net::UrlLoadResult result = co_await std::move(loading);
    if (result.error) {
        throw ProtocolGatewayTokenError::httpError(
            -1, "sendRequest to refresh gateway token failed. Error: " + result.error->description());
    }
    if (!result.response) {
        throw ProtocolGatewayTokenError::httpError(
            -1, "sendRequest to refresh gateway token failed. Error: Invalid http response type");
    }
    const int status = result.response->statusCode;
    const auto data = result.data.value_or(std::vector<std::uint8_t>());
    std::string body(data.begin(), data.end());
    auto [success, message] = checkResponseStatus(status);
    if (!success || !platform::foundation::isValidUtf8(body)) {
        throw ProtocolGatewayTokenError::httpError(status, message);
    }
    co_return body;
}

// -- the timer -----------------------------------------------------------------------------------------------------

MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherTimer::~MivoProtocolGatewayTokenRefresherTimer() {
    QLOG_INFO(logger_, "Gateway token refresh timer: stopTimer called.");
    cancelTask();
}

void MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherTimer::startTimer(
    std::weak_ptr<ProtocolGatewayTokenRefresher> delegate) {
    QLOG_INFO(
        logger_,
        "Gateway token refresh timer: startTimer called (initialDelay: " + shortestDecimal(initialDelay) +
            " seconds, timeInterval: " + shortestDecimal(timeInterval) + " seconds");
    stopTimer();
    platform::async::CancellationToken token;
    {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(delegate);
        refreshTask_ = token;
        ++running_;
    }
    platform::async::spawn(platform::async::ThreadPool::shared(), run(shared_from_this(), token), logger_);
}

platform::async::Task<void> MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherTimer::whenStopped() {
    auto self = shared_from_this();
    // Made before its co_await: g++ 12 destroys the arguments of a call inside one twice.
    auto ended = ended_.wait([self] {
        std::lock_guard lock(self->mutex_);
        return self->running_ == 0;
    });
    co_await std::move(ended);
}

void MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherTimer::taskEnded() {
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    ended_.notify();
}

void MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherTimer::stopTimer() {
    QLOG_INFO(logger_, "Gateway token refresh timer: stopTimer called.");
    cancelTask();
}

void MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherTimer::cancelTask() {
    std::optional<platform::async::CancellationToken> task;
    {
        std::lock_guard lock(mutex_);
        task = refreshTask_;
    }
    if (task) {
        task->cancel();
    }
}

platform::async::Task<void> MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherTimer::run(
    std::shared_ptr<MivoProtocolGatewayTokenRefresherTimer> self, platform::async::CancellationToken token) {
    const auto &logger = self->logger_;
    struct Ending {
        MivoProtocolGatewayTokenRefresherTimer &timer;
        ~Ending() { timer.taskEnded(); }
    } ending{*self};
    try {
        auto first = platform::async::sleepFor(self->clock_, seconds(initialDelay), token);
        co_await std::move(first);
        double wait = timeInterval;
        int currentAttempt = 1;
        while (true) {
            if (token.isCancelled()) {
                QLOG_DEBUG(logger, "Gateway token refresh timer task cancelled.");
                co_return;
            }
            auto sleeping = platform::async::sleepFor(self->clock_, seconds(wait), token);
            co_await std::move(sleeping);
            QLOG_DEBUG(logger, "Gateway token refresh timer tick fired.");
            std::shared_ptr<ProtocolGatewayTokenRefresher> delegate;
            {
                std::lock_guard lock(self->mutex_);
                delegate = self->delegate_.lock();
            }
            if (!delegate) {
                QLOG_WARNING(logger, "Gateway token refresh timer: delegate is nil and cannot be notified.");
                continue;
            }
            auto refreshing = delegate->onRefresh(token);
            const GatewayRefreshResult result = co_await std::move(refreshing);
            delegate.reset();
            if (token.isCancelled()) {
                QLOG_DEBUG(logger, "Gateway token refresh timer task cancelled.");
                co_return;
            }
            if (result.resultCase() == GatewayRefreshResult::Case::Success) {
                QLOG_INFO(logger, "Gateway token refresh succeed.");
                wait = timeInterval;
                currentAttempt = 1;
                continue;
            }
            QLOG_ERROR(
                logger,
                "Gateway token refresh failed. (statusCode: " + std::to_string(result.statusCode()) +
                    ", errorMessage: " + result.errorMessage() + ")");
            if (result.statusCode() == 404) {
                QLOG_WARNING(logger, "Stop gateway token refresh since received 404 status code.");
                self->stopTimer();
                wait = timeInterval;
                currentAttempt = 1;
            } else if (result.statusCode() == 429 && currentAttempt <= maxTokenRefreshRetryAttemps) {
                ++currentAttempt;
                wait = immediateRetryTimeout;
                QLOG_DEBUG(
                    logger,
                    "Set timeout to :" + shortestDecimal(wait) +
                        " seconds for next refresh attempt since recevied 429 status code. currentAttempt: " +
                        std::to_string(currentAttempt) + ".");
            } else if (result.statusCode() == 429) {
                QLOG_WARNING(
                    logger,
                    "Stop immediate gateway token refresh as retry count is exceeded from " +
                        std::to_string(maxTokenRefreshRetryAttemps) +
                        ". currentAttempt: " + std::to_string(currentAttempt) + ".");
                wait = timeInterval;
                currentAttempt = 1;
            } else {
                wait = timeInterval;
                currentAttempt = 1;
            }
        }
    } catch (...) {
        QLOG_INFO(
            logger,
            "Gateway token refresh timer task cancelled or failed: " +
                platform::core::describeFailure(std::current_exception()));
    }
}

// -- the factory ---------------------------------------------------------------------------------------------------

std::shared_ptr<ProtocolGatewayTokenRefresher> MivoProtocolGatewayTokenRefresherFactory::create(
    const std::string &host,
    std::uint16_t port,
    const std::string &sessionId,
    const std::string &initialToken,
    const std::shared_ptr<ProtocolProxyConfiguration> &proxyConfig,
    std::weak_ptr<ProtocolGatewayTokenRefreshDelegate> refreshDelegate) {
    auto httpClient = std::make_shared<MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherHttpClient>(
        caFile_, proxyConfig, logger_);
    auto timer =
        std::make_shared<MivoProtocolGatewayTokenRefresher::MivoProtocolGatewayTokenRefresherTimer>(clock_, logger_);
    auto refresher =
        std::make_shared<MivoProtocolGatewayTokenRefresher>(std::move(httpClient), std::move(refreshDelegate), logger_);
    refresher->configure(host, port, sessionId, initialToken, proxyConfig, std::move(timer));
    return refresher;
}

} // namespace protocols
