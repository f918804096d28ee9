#pragma once

#include "clientruntime/Headers.h"
#include "clientruntime/HttpTelemetry.h"
#include "clientruntime/TLSConfiguration.h"
#include "clientruntime/URIScheme.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace clientruntime {

// The settings every HTTP engine is built from; held by std::shared_ptr and shared by its holders, who see each
// other's changes. Plain values: nothing is checked (zero or negative time-outs and counts are kept as given and
// left to the engines). No lock: written while a client is configured, read afterwards.
class HttpClientConfiguration {
public:
    // |maxConnections| none stores 50; the protocol type is always stored (only the setter can make it none).
    explicit HttpClientConfiguration(
        std::optional<double> connectTimeout = std::nullopt,
        double socketTimeout = 60.0,
        URIScheme protocolType = URIScheme::https,
        Headers defaultHeaders = Headers(),
        std::shared_ptr<TLSConfiguration> tlsConfiguration = nullptr,
        std::shared_ptr<HttpTelemetry> telemetry = nullptr,
        std::optional<int> maxConnections = std::nullopt)
        : connectTimeout_(connectTimeout), socketTimeout_(socketTimeout), defaultHeaders_(std::move(defaultHeaders)),
          maxConnections_(maxConnections.value_or(50)), protocolType_(protocolType),
          tlsConfiguration_(std::move(tlsConfiguration)), telemetry_(std::move(telemetry)) {}
    HttpClientConfiguration(const HttpClientConfiguration &) = delete;
    HttpClientConfiguration &operator=(const HttpClientConfiguration &) = delete;

    // Seconds to establish a connection; none: the engine's own default.
    [[nodiscard]] std::optional<double> connectTimeout() const { return connectTimeout_; }
    void setConnectTimeout(std::optional<double> value) { connectTimeout_ = value; }
    // Seconds a transfer may go without progress.
    [[nodiscard]] double socketTimeout() const { return socketTimeout_; }
    void setSocketTimeout(double value) { socketTimeout_ = value; }
    // Added to every request, after its own headers.
    [[nodiscard]] const Headers &defaultHeaders() const { return defaultHeaders_; }
    void setDefaultHeaders(Headers value) { defaultHeaders_ = std::move(value); }
    // Per host.
    [[nodiscard]] int maxConnections() const { return maxConnections_; }
    void setMaxConnections(int value) { maxConnections_ = value; }
    // Kept for its holders: neither engine lets it override the scheme of a request's own destination.
    [[nodiscard]] std::optional<URIScheme> protocolType() const { return protocolType_; }
    void setProtocolType(std::optional<URIScheme> value) { protocolType_ = value; }
    [[nodiscard]] const std::shared_ptr<TLSConfiguration> &tlsConfiguration() const { return tlsConfiguration_; }
    void setTlsConfiguration(std::shared_ptr<TLSConfiguration> value) { tlsConfiguration_ = std::move(value); }
    // None: the engine's shared default telemetry.
    [[nodiscard]] const std::shared_ptr<HttpTelemetry> &telemetry() const { return telemetry_; }
    void setTelemetry(std::shared_ptr<HttpTelemetry> value) { telemetry_ = std::move(value); }
    // The most bytes of a response body read into memory (a buffered output or an error); a longer body ends the
    // call with an error naming this ceiling. Streamed outputs are not capped. Far above any real answer of the
    // services, far below memory.
    static constexpr std::size_t kDefaultMaximumResponseBodyBytes = std::size_t{64} << 20;
    [[nodiscard]] std::size_t maximumResponseBodyBytes() const { return maximumResponseBodyBytes_; }
    void setMaximumResponseBodyBytes(std::size_t value) { maximumResponseBodyBytes_ = value; }
    // An attempt whose bytes move slower than this for socketTimeout seconds ends with a time-out (libcurl's
    // low-speed limit; the common-runtime connection monitor's minimum): a peer that trickles bytes never looks idle.
    // 0: only the idle time-out.
    static constexpr std::uint64_t kDefaultMinimumThroughputBytesPerSecond = 100;
    [[nodiscard]] std::uint64_t minimumThroughputBytesPerSecond() const { return minimumThroughputBytesPerSecond_; }
    void setMinimumThroughputBytesPerSecond(std::uint64_t value) { minimumThroughputBytesPerSecond_ = value; }

private:
    std::optional<double> connectTimeout_;
    double socketTimeout_;
    Headers defaultHeaders_;
    int maxConnections_;
    std::optional<URIScheme> protocolType_;
    std::shared_ptr<TLSConfiguration> tlsConfiguration_;
    std::shared_ptr<HttpTelemetry> telemetry_;
    std::size_t maximumResponseBodyBytes_ = kDefaultMaximumResponseBodyBytes;
    std::uint64_t minimumThroughputBytesPerSecond_ = kDefaultMinimumThroughputBytesPerSecond;
};

} // namespace clientruntime
