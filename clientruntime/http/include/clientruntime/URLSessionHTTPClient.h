#pragma once

#include "clientruntime/HTTPClient.h"
#include "clientruntime/HttpClientConfiguration.h"
#include "clientruntime/HttpTelemetry.h"
#include "clientruntime/LogAgent.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "platform/net/UrlRequest.h"
#include "platform/net/UrlSession.h"
#include "platform/net/UrlSessionConfiguration.h"

#include <memory>

namespace clientruntime {

namespace detail {
class SessionDelegate;
}

// The default engine: every request a streamed task of one platform::net::UrlSession of its own. The
// response is handed over as soon as its head has arrived; its body follows through a BufferedStream that the
// session's callbacks fill. Stream bodies go through a FoundationStreamBridge. Requests never carry stored cookies
// and never follow a redirect. With URLSessionTLSOptions it adds an anchor to the server's trust and shows a
// client identity, both from the main bundle's resources. Any thread; destroying it cancels what is in flight.
class URLSessionHTTPClient final : public HTTPClient {
public:
    explicit URLSessionHTTPClient(std::shared_ptr<HttpClientConfiguration> httpClientConfiguration);
    URLSessionHTTPClient(const URLSessionHTTPClient &) = delete;
    URLSessionHTTPClient &operator=(const URLSessionHTTPClient &) = delete;
    ~URLSessionHTTPClient() override;

    // The response once its head has arrived; fails with URLSessionHTTPClientError, a platform::net::UrlError
    // or the failure of the request's stream body.
    [[nodiscard]] platform::async::Task<std::shared_ptr<HTTPResponse>>
    send(std::shared_ptr<HTTPRequest> request) override;

    // The platform request of |request| without its body: the configuration's protocol type over the destination's
    // scheme, the destination's host, its port unless it is its own scheme's default, its encoded path and query,
    // the method, and every value of the request's headers followed by the configuration's default headers. Throws
    // URLSessionHTTPClientError::incompleteHTTPRequest when the parts form no URL. A data body is set as httpBody.
    [[nodiscard]] platform::net::UrlRequest urlRequest(const HTTPRequest &request) const;

    [[nodiscard]] const std::shared_ptr<HttpClientConfiguration> &config() const { return config_; }
    [[nodiscard]] const std::shared_ptr<HttpTelemetry> &telemetry() const { return telemetry_; }
    [[nodiscard]] const std::shared_ptr<platform::net::UrlSession> &session() const { return session_; }

    // The telemetry of engines configured without one: scope "URLSessionHTTPClient" over DefaultTelemetry, made once.
    [[nodiscard]] static const std::shared_ptr<HttpTelemetry> &noOpURLSessionHTTPClientTelemetry();

private:
    std::shared_ptr<HttpClientConfiguration> config_;
    std::shared_ptr<platform::net::UrlSession> session_;
    std::shared_ptr<detail::SessionDelegate> delegate_;
    std::shared_ptr<HttpTelemetry> telemetry_;
    std::shared_ptr<LogAgent> logger_;
    std::shared_ptr<URLSessionTLSOptions> tlsConfiguration_;
    double connectionTimeout_;
};

// The session settings of |configuration|: at most maxConnections connections per host, no cookie store, no
// redirects.
[[nodiscard]] platform::net::UrlSessionConfiguration
urlSessionConfiguration(const HttpClientConfiguration &configuration);

} // namespace clientruntime
