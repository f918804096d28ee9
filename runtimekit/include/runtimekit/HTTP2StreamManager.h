#pragma once

#include "runtimekit/HTTP2StreamManagerOptions.h"
#include "runtimekit/HTTPClientConnectionManagerMetrics.h"
#include "runtimekit/HTTPRequestOptions.h"

#include <platform/async/Task.h>

#include <atomic>
#include <memory>

struct tazu_http2_stream_manager;

namespace runtimekit {

class HTTP2Stream;
class HTTPStreamCallbackCore;

// Spreads requests as streams over HTTP/2 connections to one host. Once this object is gone the C manager takes no
// more acquisitions (those waiting fail with TAZU_ERROR_HTTP_STREAM_MANAGER_SHUTTING_DOWN), cleans up when no work
// is outstanding and then calls the shutdown callback once, on a C runtime thread. Any thread, concurrently.
class HTTP2StreamManager : public std::enable_shared_from_this<HTTP2StreamManager> {
    struct Passkey {};

public:
    // Throws CommonRunTimeError (TAZU_ERROR_INVALID_ARGUMENT for cleartext without prior knowledge, no bootstrap or
    // maxConnections 0); the shutdown callback of a manager that could not be made never runs.
    [[nodiscard]] static std::shared_ptr<HTTP2StreamManager> make(const HTTP2StreamManagerOptions &options);

    HTTP2StreamManager(Passkey, tazu_http2_stream_manager *rawValue) : rawValue_(rawValue) {}
    ~HTTP2StreamManager();
    HTTP2StreamManager(const HTTP2StreamManager &) = delete;
    HTTP2StreamManager &operator=(const HTTP2StreamManager &) = delete;

    // A stream already active on one of the connections. Throws CommonRunTimeError with the C manager's error
    // (shutting down, no connection, an unexpected version) or that of making or activating the stream; none of the
    // request's closures is then called.
    // The options go into the request's core at once: copied from an lvalue, moved from an rvalue.
    [[nodiscard]] platform::async::Task<std::shared_ptr<HTTP2Stream>>
    acquireStream(const HTTPRequestOptions &requestOptions);
    [[nodiscard]] platform::async::Task<std::shared_ptr<HTTP2Stream>>
    acquireStream(HTTPRequestOptions &&requestOptions);
    [[nodiscard]] HTTPClientConnectionManagerMetrics fetchMetrics() const;

    [[nodiscard]] tazu_http2_stream_manager *rawValue() const { return rawValue_; }

private:
    static platform::async::Task<std::shared_ptr<HTTP2Stream>>
    acquireFrom(std::shared_ptr<HTTP2StreamManager> manager, std::shared_ptr<HTTPStreamCallbackCore> callbackCore);

    tazu_http2_stream_manager *rawValue_;
    // The acquisitions waiting for the thread that is handing them to C, newest first (HTTP2StreamManager.cpp).
    std::atomic<void *> submissions_{nullptr};
};

} // namespace runtimekit
