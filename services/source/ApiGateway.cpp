#include "services/ApiGateway.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Uuid.h"
#include "platform/logging/LogManager.h"

namespace services {

using platform::foundation::Url;
using platform::net::HttpCookieStorage;
using platform::net::HttpUrlResponse;
using platform::net::UrlLoadResult;
using platform::net::UrlRequest;

std::string_view ApiGateway::rawValue(HttpMethods method) {
    switch (method) {
        case HttpMethods::get:
            return "GET";
        case HttpMethods::delete_:
            return "DELETE";
        case HttpMethods::put:
            return "PUT";
        case HttpMethods::post:
            return "POST";
    }
    return "GET";
}

ApiGateway::ApiGateway(
    GatewaySettingsEntity settings,
    std::shared_ptr<IJsonConverterService> jsonConverterService,
    std::shared_ptr<IQuorvelClientIdProvider> quorvelClientIdProvider,
    std::shared_ptr<platform::net::UrlSession> session)
    : logger(platform::logging::getLogger()), settings_(std::move(settings)),
      jsonConverterService_(std::move(jsonConverterService)),
      quorvelClientIdProvider_(std::move(quorvelClientIdProvider)), session_(std::move(session)) {}

CookiesDict ApiGateway::cookies() const {
    std::lock_guard lock(cookiesMutex_);
    return settings_.cookiesDict;
}

std::string ApiGateway::makeRequestId() {
    return platform::foundation::Uuid::random().uuidString() + "-0";
}

void ApiGateway::send(
    const Route &route,
    HttpMethods method,
    Body body,
    RequestOptions options,
    const std::string &requestId,
    std::function<void(Outcome)> done) {
    Outcome unsent{route, requestId, false, 0, {}, {}, false};

    // An endpoint that is not https, or a route that makes no URL with it, is never sent.
    auto base = Url::parse(settings_.apiEndpoint);
    std::optional<Url> url = base ? base->resolve(route.path) : std::nullopt;
    if (!base || !base->scheme() || *base->scheme() != "https" || !base->host() || base->host()->empty() || !url) {
        unsent.error = "makeApiRequest(" + route.logText + ") has no https URL for requestId " + requestId + ".";
        done(std::move(unsent));
        return;
    }
    UrlRequest request(*url);
    request.httpMethod = std::string(rawValue(method));
    request.addValue("application/json", "Content-Type");
    request.addValue("application/json", "Accept");
    request.addValue(requestId, KalvorPortalRequestIdHeaderName);
    if (options.extraHeaders) {
        for (const auto &[name, value] : *options.extraHeaders) {
            request.addValue(value, name);
        }
    }
    request.addValue(quorvelClientIdProvider_->getUserAgent(), "User-Agent");
    const CSRFTokenEntity &token = settings_.csrfToken;
    if (!platform::foundation::isEmptyOrWhitesapce(token.TokenName)) {
        request.addValue(token.TokenValue, token.TokenName);
    }
    request.timeoutInterval = std::chrono::milliseconds(static_cast<long long>(webRequestTimeoutSecs * 1000));
    if (method == HttpMethods::post) {
        if (body.encodingFailed) {
            logger.error("payload serialization failed!");
            unsent.error =
                "makeApiRequest(" + route.logText + ") payload serialization failed for requestId " + requestId + ".";
            done(std::move(unsent));
            return;
        }
        if (body.bytes) {
            request.httpBody = std::move(*body.bytes);
        } else {
            logger.warning("payload is empty");
        }
    }
    if (const auto &storage = session_->configuration().cookieStorage) {
        std::vector<platform::net::HttpCookie> held;
        for (const auto &[name, cookie] : cookies()) {
            held.push_back(cookie);
        }
        storage->setCookies(held, *base);
    }
    logger.debug("makeApiRequest(" + route.logText + ") called with request-id: " + requestId);

    bool updateCookies = options.updateCookies;
    session_->dataTask(
        std::move(request), [this, route, requestId, updateCookies, done = std::move(done)](UrlLoadResult result) {
            Outcome outcome{route, requestId, false, 0, {}, {}, true};
            if (result.response) {
                int status = result.response->statusCode;
                outcome.statusCode = status;
                logger.debug(
                    "makeApiRequest(" + route.logText + ") with request-id: " + requestId +
                    ", received statusCode: " + std::to_string(status));
                std::string classText;
                if (status >= 100 && status < 400) {
                    outcome.succeed = true;
                } else if (status >= 400 && status < 500) {
                    classText = "Client Error. StatusCode: ";
                } else if (status >= 500 && status < 600) {
                    classText = "Server Error. StatusCode: ";
                } else {
                    classText = "Http Error. StatusCode: ";
                }
                if (!outcome.succeed) {
                    outcome.error = classText + std::to_string(status);
                    std::string phrase = HttpUrlResponse::localizedString(status);
                    if (!platform::foundation::isEmptyOrWhitesapce(phrase)) {
                        outcome.error += " -> " + phrase;
                    }
                }
                if (updateCookies) {
                    this->updateCookies(*result.response);
                }
            }
            if (result.error) {
                // An answer cut short is no success, whatever its status said.
                outcome.succeed = false;
                if (!platform::foundation::isEmptyOrWhitesapce(outcome.error)) {
                    outcome.error += ", ";
                }
                outcome.error += result.error->description();
            } else if (!result.data) {
                outcome.error =
                    "makeApiRequest(" + route.logText + ") retrieved data is nil for requestId " + requestId + ".";
            } else {
                outcome.data = std::move(result.data);
            }
            done(std::move(outcome));
        });
}

void ApiGateway::logTrace(const Outcome &outcome, std::string_view middle) {
    logger.trace("makeApiRequest(" + outcome.route.logText + std::string(middle) + outcome.requestId + ".");
}

void ApiGateway::decodingFailed(Outcome &outcome) {
    // A succeeding answer whose record cannot be read is no success: the caller would take it for "nothing".
    outcome.succeed = false;
    if (!platform::foundation::isEmptyOrWhitesapce(outcome.error)) {
        outcome.error += "\n";
    }
    outcome.error += "makeApiRequest(" + outcome.route.logText + ") json deserialization failed for requestId " +
                     outcome.requestId + ".";
}

void ApiGateway::logOutcome(const Outcome &outcome) {
    if (platform::foundation::isEmptyOrWhitesapce(outcome.error)) {
        logger.trace(
            "makeApiRequest: " + outcome.route.logText + " succeeded for requestId " + outcome.requestId + ".");
    } else {
        logger.error(
            "makeApiRequest: " + outcome.route.logText + " failed for requestId " + outcome.requestId + ". " +
            outcome.error);
    }
}

void ApiGateway::updateCookies(const HttpUrlResponse &response) {
    for (const auto &[name, value] : response.headerFields) {
        if (!platform::foundation::isValidUtf8(name) || !platform::foundation::isValidUtf8(value)) {
            logger.error("Unable to update cookies: Invalid URL or header fields.");
            return;
        }
    }
    auto parsed = HttpCookieStorage::cookiesFromHeaderFields(response.headerFields, response.url);
    std::lock_guard lock(cookiesMutex_);
    for (const auto &cookie : parsed) {
        auto held = settings_.cookiesDict.find(cookie.name);
        if (held != settings_.cookiesDict.end()) {
            held->second = cookie;
        }
    }
}

} // namespace services
