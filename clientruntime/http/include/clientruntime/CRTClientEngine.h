#pragma once

#include "clientruntime/CRTClientTLSOptions.h"
#include "clientruntime/Endpoint.h"
#include "clientruntime/HTTPClient.h"
#include "clientruntime/HttpClientConfiguration.h"
#include "clientruntime/HttpTelemetry.h"
#include "clientruntime/LogAgent.h"
#include "clientruntime/URIScheme.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace runtimekit {
class HTTP2StreamManager;
class HTTPClientConnectionManager;
} // namespace runtimekit

namespace clientruntime {

class SDKDefaultIO;

// The key of one endpoint's pools: scheme, host as written (letter case counts) and port (the scheme's default when
// the endpoint names none, so an explicit 443 shares the pool of no port).
struct ConnectionPoolID {
    URIScheme protocolType = URIScheme::https;
    std::string host;
    std::uint16_t port = 0;

    [[nodiscard]] static ConnectionPoolID of(const Endpoint &endpoint);
    friend bool operator==(const ConnectionPoolID &, const ConnectionPoolID &) = default;
};

} // namespace clientruntime

template <> struct std::hash<clientruntime::ConnectionPoolID> {
    std::size_t operator()(const clientruntime::ConnectionPoolID &id) const noexcept;
};

namespace clientruntime {

// The engine over the common runtime's HTTP client: one HTTP/1.1 connection manager and one HTTP/2 stream manager per
// endpoint, made on first use and kept for the engine's life. The response is handed over once its main headers have
// arrived (interim, main and trailing headers accumulate in arrival order; the status is the number received); its
// body follows through a BufferedStream that the runtime's callbacks fill. A body that fails to go out ends the
// exchange (the HTTP/1.1 connection is closed, the HTTP/2 stream reset) and its error reaches the caller, else the
// body's reader. Any thread; send() is called concurrently.
class CRTClientEngine final : public HTTPClient {
public:
    static constexpr const char *CONTENT_LENGTH_HEADER = "Content-Length";
    static constexpr const char *TAZU_COMMON_RUNTIME = "TazuCommonRuntime";
    static constexpr std::int64_t DEFAULT_STREAM_WINDOW_SIZE = 16'777'216;

    // The pools of one engine; every operation holds one lock over both maps (making a manager does not wait on
    // the network: connections are made when they are acquired).
    class SerialExecutor {
    public:
        struct Settings {
            std::shared_ptr<const LogAgent> logger;
            std::int64_t windowSize = DEFAULT_STREAM_WINDOW_SIZE;
            std::int64_t maxConnectionsPerEndpoint = 50;
            std::shared_ptr<HttpTelemetry> telemetry;
            const SDKDefaultIO *sharedDefaultIO = nullptr;
            std::optional<std::uint32_t> connectTimeoutMs;
            std::shared_ptr<CRTClientTLSOptions> crtTLSOptions;
            std::optional<std::uint32_t> socketTimeout; // seconds
            // The connection monitor's minimum; a connection slower than this for socketTimeout is closed.
            std::uint64_t minimumThroughputBytesPerSecond = 1;
        };

        explicit SerialExecutor(Settings settings) : settings_(std::move(settings)) {}
        SerialExecutor(const SerialExecutor &) = delete;
        SerialExecutor &operator=(const SerialExecutor &) = delete;

        // The endpoint's manager, made and kept on first use. Throws the runtime's CommonRunTimeError (TLS material
        // that does not load included) and then keeps nothing, so the next request tries again.
        [[nodiscard]] std::shared_ptr<runtimekit::HTTPClientConnectionManager>
        getOrCreateConnectionPool(const Endpoint &endpoint);
        [[nodiscard]] std::shared_ptr<runtimekit::HTTP2StreamManager>
        getOrCreateHTTP2ConnectionPool(const Endpoint &endpoint);
        // A new manager: TLS for https only, with no ALPN list.
        [[nodiscard]] std::shared_ptr<runtimekit::HTTPClientConnectionManager>
        createConnectionPool(const Endpoint &endpoint) const;
        // A new manager: TLS with ALPN "h2" whatever the scheme.
        [[nodiscard]] std::shared_ptr<runtimekit::HTTP2StreamManager>
        createHTTP2ConnectionPool(const Endpoint &endpoint) const;

        [[nodiscard]] std::size_t connectionPoolCount() const;
        [[nodiscard]] std::size_t http2ConnectionPoolCount() const;
        [[nodiscard]] const Settings &settings() const { return settings_; }

    private:
        Settings settings_;
        mutable std::mutex mutex_;
        std::unordered_map<ConnectionPoolID, std::shared_ptr<runtimekit::HTTPClientConnectionManager>> connectionPools_;
        std::unordered_map<ConnectionPoolID, std::shared_ptr<runtimekit::HTTP2StreamManager>> http2ConnectionPools_;
    };

    // From |configuration|: maxConnections per endpoint; the connect time-out (3 s) and socket time-out (60 s, the
    // interval a connection may stay below the minimum throughput) where they are positive, finite and fit 32 bits;
    // the minimum throughput (at least 1 byte per second); the body ceiling of its responses; a
    // CRTClientTLSOptions as TLS configuration (any other kind is not this engine's, and ignored); its telemetry,
    // else noOpCrtClientEngineTelemetry().
    explicit CRTClientEngine(const HttpClientConfiguration &configuration);
    CRTClientEngine(const CRTClientEngine &) = delete;
    CRTClientEngine &operator=(const CRTClientEngine &) = delete;
    ~CRTClientEngine() override;

    // The response once its main headers have arrived. Fails with the runtime's CommonRunTimeError (pool, connection,
    // request, stream), or the error of a chunked body that could not be written.
    [[nodiscard]] platform::async::Task<std::shared_ptr<HTTPResponse>>
    send(std::shared_ptr<HTTPRequest> request) override;
    [[nodiscard]] bool supportsForcedHTTP2() const override { return true; }
    // The same over the endpoint's HTTP/2 stream manager, the body written onto the stream (a stream body in pieces
    // of at most 1,024 bytes).
    [[nodiscard]] platform::async::Task<std::shared_ptr<HTTPResponse>>
    executeHTTP2Request(std::shared_ptr<HTTPRequest> request) override;

    [[nodiscard]] const std::shared_ptr<HttpTelemetry> &telemetry() const { return telemetry_; }
    [[nodiscard]] SerialExecutor &serialExecutor() { return serialExecutor_; }
    [[nodiscard]] std::int64_t windowSize() const { return windowSize_; }
    [[nodiscard]] std::int64_t maxConnectionsPerEndpoint() const { return maxConnectionsPerEndpoint_; }

    // Scope "CRTClientEngine" over DefaultTelemetry, made once.
    [[nodiscard]] static const std::shared_ptr<HttpTelemetry> &noOpCrtClientEngineTelemetry();

private:
    std::shared_ptr<HttpTelemetry> telemetry_;
    std::shared_ptr<const LogAgent> logger_;
    std::int64_t windowSize_ = DEFAULT_STREAM_WINDOW_SIZE;
    std::int64_t maxConnectionsPerEndpoint_;
    std::size_t maximumResponseBodyBytes_;
    SerialExecutor serialExecutor_;
};

} // namespace clientruntime
