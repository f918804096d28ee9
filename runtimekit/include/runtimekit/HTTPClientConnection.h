#pragma once

#include "runtimekit/HTTPStream.h"
#include "runtimekit/HTTPStreamCallbackCore.h"
#include "runtimekit/HTTPVersion.h"

#include <memory>

struct tazu_http_connection;

namespace runtimekit {

class HTTPClientConnectionManager;

// A connection vended by a connection manager; it goes back to the manager, which it keeps alive, when the last
// reference to it goes. A connection the peer closed stays a valid object whose isOpen() is false.
class HTTPClientConnection : public std::enable_shared_from_this<HTTPClientConnection> {
public:
    // Made by HTTPClientConnectionManager::acquireConnection().
    HTTPClientConnection(tazu_http_connection *rawValue, std::shared_ptr<HTTPClientConnectionManager> manager);
    virtual ~HTTPClientConnection();
    HTTPClientConnection(const HTTPClientConnection &) = delete;
    HTTPClientConnection &operator=(const HTTPClientConnection &) = delete;

    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] HTTPVersion httpVersion() const;
    // Begins closing: streams on it end through their completions, new requests fail.
    void close();
    // An inactive stream for the request (an HTTP1Stream here). Throws CommonRunTimeError
    // (TAZU_ERROR_HTTP_CONNECTION_CLOSED once the connection closes); none of the request's closures is then called.
    [[nodiscard]] virtual std::shared_ptr<HTTPStream> makeRequest(const HTTPRequestOptions &requestOptions);

    [[nodiscard]] tazu_http_connection *rawValue() const { return rawValue_; }
    [[nodiscard]] const std::shared_ptr<HTTPClientConnectionManager> &manager() const { return manager_; }

protected:
    // A stream of |Stream| over this connection with the closures of |requestOptions|.
    template <typename Stream, typename Connection>
    static std::shared_ptr<Stream>
    makeStream(std::shared_ptr<Connection> connection, const HTTPRequestOptions &requestOptions);

private:
    tazu_http_connection *rawValue_;
    std::shared_ptr<HTTPClientConnectionManager> manager_;
};

template <typename Stream, typename Connection>
std::shared_ptr<Stream>
HTTPClientConnection::makeStream(std::shared_ptr<Connection> connection, const HTTPRequestOptions &requestOptions) {
    auto callbackData = std::make_shared<HTTPStreamCallbackCore>(requestOptions);
    tazu_http_make_request_options options = callbackData->retainedRequestOptions();
    try {
        return std::make_shared<Stream>(std::move(connection), options, std::move(callbackData));
    } catch (...) {
        // No C stream took the options: the core goes, and none of its closures is ever called.
        HTTPStreamCallbackCore::releaseAfterFailedRequest(options.user_data);
        throw;
    }
}

} // namespace runtimekit
