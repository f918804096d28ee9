#pragma once

#include "runtimekit/HTTPClientConnectionManagerMetrics.h"
#include "runtimekit/HTTPClientConnectionOptions.h"

#include <platform/async/Task.h>

#include <exception>
#include <functional>
#include <memory>

struct tazu_http_connection_manager;

namespace runtimekit {

class HTTPClientConnection;

// A pool of connections to one host. Connections come back to it when their objects go, never by a call; each keeps
// the manager alive. Once the last reference is gone the C manager closes its idle connections, waits for the leased
// ones and then calls the shutdown callback once, on a C runtime thread. Any thread, concurrently.
class HTTPClientConnectionManager : public std::enable_shared_from_this<HTTPClientConnectionManager> {
    struct Passkey {};

public:
    // Throws CommonRunTimeError (TAZU_ERROR_INVALID_ARGUMENT for options the C manager refuses, such as
    // maxConnections 0, or no bootstrap); the shutdown callback of a manager that could not be made never runs.
    [[nodiscard]] static std::shared_ptr<HTTPClientConnectionManager> make(const HTTPClientConnectionOptions &options);

    HTTPClientConnectionManager(Passkey, tazu_http_connection_manager *rawValue) : rawValue_(rawValue) {}
    ~HTTPClientConnectionManager();
    HTTPClientConnectionManager(const HTTPClientConnectionManager &) = delete;
    HTTPClientConnectionManager &operator=(const HTTPClientConnectionManager &) = delete;

    // A pooled or new connection: an HTTP2ClientConnection when it negotiated HTTP/2. Throws CommonRunTimeError with
    // the set-up's error (resolution, socket, TLS, proxy), or TAZU_ERROR_HTTP_UNSUPPORTED_PROTOCOL for a connection
    // of another version, which goes back to the pool.
    [[nodiscard]] platform::async::Task<std::shared_ptr<HTTPClientConnection>> acquireConnection();
    // The same acquisition handed to |done| instead of a waiting caller: once, with the connection or with what
    // acquireConnection() would throw, on the connection's event-loop thread (on the calling thread for a refusal at
    // once), so that work on the connection starts there without a hop to another thread. |done| must not throw or
    // block. The caller keeps the manager until |done| has run: its last reference must not go inside a C callback.
    using OnConnection = std::function<void(std::shared_ptr<HTTPClientConnection>, std::exception_ptr)>;
    void acquireConnection(OnConnection done);
    [[nodiscard]] HTTPClientConnectionManagerMetrics fetchMetrics() const;

    [[nodiscard]] tazu_http_connection_manager *rawValue() const { return rawValue_; }

private:
    static platform::async::Task<std::shared_ptr<HTTPClientConnection>>
    acquireFrom(std::shared_ptr<HTTPClientConnectionManager> manager);

    tazu_http_connection_manager *rawValue_;
};

} // namespace runtimekit
