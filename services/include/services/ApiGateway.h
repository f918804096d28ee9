#pragma once

#include "services/IJsonConverterService.h"
#include "services/IQuorvelClientIdProvider.h"
#include "services/models/GatewayResponseEntity.h"
#include "services/models/GatewaySettingsEntity.h"

#include "platform/async/Continuation.h"
#include "platform/async/Task.h"
#include "platform/foundation/JsonUtility.h"
#include "platform/logging/Logger.h"
#include "platform/net/UrlSession.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace services {

// The one place that talks HTTP to the portal's JSON web API, for one signed-in user (endpoint, CSRF token,
// cookies). It never throws: every outcome is a GatewayResponseEntity. Requests are only sent to an https
// endpoint; an answer whose body does not decode fails. Completions run on the URL session's worker.
class ApiGateway {
public:
    enum class HttpMethods { get, delete_, put, post };
    [[nodiscard]] static std::string_view rawValue(HttpMethods method);

    static constexpr std::string_view KalvorPortalRequestIdHeaderName = "kalvor-portal-request-id";
    static constexpr double webRequestTimeoutSecs = 20.0;

    using ExtraHeaders = std::map<std::string, std::string>;

    // A route as requested, and as the logs and error texts name it (a session id in the path is not shown).
    struct Route {
        Route(std::string path) : path(path), logText(std::move(path)) {}
        Route(const char *path) : Route(std::string(path)) {}
        Route(std::string path, std::string logText) : path(std::move(path)), logText(std::move(logText)) {}
        std::string path;
        std::string logText;
    };

    struct RequestOptions {
        // Take the cookies the answer sets over into the settings' cookies, where they are already held.
        bool updateCookies = false;
        std::optional<ExtraHeaders> extraHeaders;
        // Judge by the status alone: a body that does not decode does not fail the request.
        bool statusDecides = false;
    };

    // Marks a request without body.
    struct NoBody {};

    ApiGateway(
        GatewaySettingsEntity settings,
        std::shared_ptr<IJsonConverterService> jsonConverterService,
        std::shared_ptr<IQuorvelClientIdProvider> quorvelClientIdProvider,
        std::shared_ptr<platform::net::UrlSession> session = platform::net::UrlSession::shared());
    virtual ~ApiGateway() = default;
    ApiGateway(const ApiGateway &) = delete;
    ApiGateway &operator=(const ApiGateway &) = delete;

    // The settings' cookies as they are now (answers may have replaced some).
    [[nodiscard]] CookiesDict cookies() const;
    [[nodiscard]] const std::string &apiEndpoint() const { return settings_.apiEndpoint; }

    // A new random UUID in upper case followed by "-0".
    [[nodiscard]] static std::string makeRequestId();

    // Sends the request and decodes the answer as T; |callback| runs once, on the URL session's worker.
    template <class T, class B = NoBody>
    void makeApiRequest(
        Route route,
        HttpMethods method,
        std::optional<B> body,
        RequestOptions options,
        std::function<void(GatewayResponseEntity<T>)> callback) {
        std::string requestId = makeRequestId();
        Body encoded = encodeBody(route, method, body, requestId);
        bool statusDecides = options.statusDecides;
        send(
            route,
            method,
            std::move(encoded),
            std::move(options),
            requestId,
            [this, callback = std::move(callback), statusDecides](Outcome outcome) {
                callback(finish<T>(std::move(outcome), statusDecides));
            });
    }

    // Not a coroutine itself: g++ 12 destroys the default arguments of a coroutine twice.
    template <class T, class B = NoBody>
    platform::async::Task<GatewayResponseEntity<T>>
    makeApiRequestAsync(Route route, HttpMethods method, std::optional<B> body, RequestOptions options) {
        return requestAsync<T, B>(std::move(route), method, std::move(body), std::move(options));
    }
    // The default options, given here rather than as a default argument: the enclosing class is not complete there.
    template <class T, class B = NoBody>
    platform::async::Task<GatewayResponseEntity<T>>
    makeApiRequestAsync(Route route, HttpMethods method, std::optional<B> body = {}) {
        return requestAsync<T, B>(std::move(route), method, std::move(body), RequestOptions());
    }

protected:
    platform::logging::Logger logger;

private:
    template <class T, class B>
    platform::async::Task<GatewayResponseEntity<T>>
    requestAsync(Route route, HttpMethods method, std::optional<B> body, RequestOptions options) {
        co_return co_await platform::async::withContinuation<GatewayResponseEntity<T>>(
            [&](platform::async::Continuation<GatewayResponseEntity<T>> continuation) {
                makeApiRequest<T, B>(
                    std::move(route),
                    method,
                    std::move(body),
                    std::move(options),
                    [continuation](GatewayResponseEntity<T> entity) { continuation.resume(std::move(entity)); });
            });
    }

    struct Body {
        std::optional<platform::foundation::Data> bytes;
        bool encodingFailed = false;
    };
    // What the transport gave, before decoding.
    struct Outcome {
        Route route;
        std::string requestId;
        bool succeed = false;
        int statusCode = 0;
        std::string error;
        std::optional<platform::foundation::Data> data;
        bool sent = true;
    };

    template <class B>
    Body
    encodeBody(const Route &route, HttpMethods method, const std::optional<B> &body, const std::string &requestId) {
        Body out;
        if constexpr (!std::is_same_v<B, NoBody>) {
            if (method == HttpMethods::post && body) {
                try {
                    out.bytes = jsonConverterService_->serializeData(*body);
                } catch (...) {
                    out.encodingFailed = true;
                }
            }
        }
        (void)route;
        (void)requestId;
        return out;
    }

    void send(
        const Route &route,
        HttpMethods method,
        Body body,
        RequestOptions options,
        const std::string &requestId,
        std::function<void(Outcome)> done);

    // Steps 5 to 7 of a completion: decoding, the final log line and the entity.
    template <class T> GatewayResponseEntity<T> finish(Outcome outcome, bool statusDecides) {
        std::optional<T> payload;
        if (outcome.sent && outcome.data) {
            if (outcome.data->empty()) {
                logTrace(outcome, ") received EMPTY payload for requestId ");
            } else if (!statusDecides) {
                try {
                    payload = jsonConverterService_->deserializeData<T>(*outcome.data);
                    logTrace(outcome, ") received payload data for requestId ");
                } catch (...) {
                    decodingFailed(outcome);
                }
            }
        }
        logOutcome(outcome);
        return GatewayResponseEntity<T>(outcome.succeed, outcome.statusCode, std::move(payload), outcome.error);
    }

    void logTrace(const Outcome &outcome, std::string_view middle);
    void decodingFailed(Outcome &outcome);
    void logOutcome(const Outcome &outcome);
    void updateCookies(const platform::net::HttpUrlResponse &response);

    GatewaySettingsEntity settings_;
    mutable std::mutex cookiesMutex_;
    std::shared_ptr<IJsonConverterService> jsonConverterService_;
    std::shared_ptr<IQuorvelClientIdProvider> quorvelClientIdProvider_;
    std::shared_ptr<platform::net::UrlSession> session_;
};

} // namespace services
