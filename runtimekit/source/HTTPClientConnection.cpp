/*
 * Wraps one connection lent by a connection manager and gives it back when the wrapper is
 * destroyed. It shares ownership of the manager, because giving the connection back needs the
 * manager's C object.
 */
#include "runtimekit/HTTPClientConnection.h"

#include "runtimekit/CRTError.h"
#include "runtimekit/HTTP1Stream.h"
#include "runtimekit/HTTPClientConnectionManager.h"

#include <platform/logging/LoggingSystem.h>

#include <tazu/http/connection.h>
#include <tazu/http/connection_manager.h>

namespace runtimekit {

HTTPClientConnection::HTTPClientConnection(
    tazu_http_connection *rawValue, std::shared_ptr<HTTPClientConnectionManager> manager)
    : rawValue_(rawValue), manager_(std::move(manager)) {}

HTTPClientConnection::~HTTPClientConnection() {
    // Vended once and given back once: a refusal breaks the manager's count.
    if (tazu_http_connection_manager_release_connection(manager_->rawValue(), rawValue_) != 0) {
        platform::logging::fatalError(
            "The connection manager refused a connection it vended: " + CRTError::makeFromLastError().name);
    }
}

bool HTTPClientConnection::isOpen() const {
    return tazu_http_connection_is_open(rawValue_);
}

HTTPVersion HTTPClientConnection::httpVersion() const {
    return httpVersionFromC(tazu_http_connection_get_version(rawValue_));
}

// Closing does not give the connection back: it still counts as lent until the destructor runs.
void HTTPClientConnection::close() {
    tazu_http_connection_close(rawValue_);
}

std::shared_ptr<HTTPStream> HTTPClientConnection::makeRequest(const HTTPRequestOptions &requestOptions) {
    // The stream receives a shared pointer to this connection, so a caller may drop its own while
    // the request is running.
    return makeStream<HTTP1Stream>(shared_from_this(), requestOptions);
}

} // namespace runtimekit
