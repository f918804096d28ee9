#pragma once

#include "runtimekit/CBridge.h"
#include "runtimekit/CStruct.h"
#include "runtimekit/ClientBootstrap.h"
#include "runtimekit/HTTP2Settings.h"
#include "runtimekit/HTTPMonitoringOptions.h"
#include "runtimekit/HTTPProxyEnvSettings.h"
#include "runtimekit/HTTPProxyOptions.h"
#include "runtimekit/SocketOptions.h"
#include "runtimekit/TLSConnectionOptions.h"

#include <tazu/http/http2_stream_manager.h>
#include <tazu/io/event_loop.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace runtimekit {

// How an HTTP/2 stream manager reaches its host. Cleartext (no TLS options) needs prior knowledge: there is no
// upgrade from HTTP/1.1. Absent counts mean the C manager's defaults: no pings, a ping time-out of 3000 ms cut to the
// period when longer, no limit on a connection's streams beyond the peer's, the connection's closed-stream default.
struct HTTP2StreamManagerOptions {
    using RawType = tazu_http2_stream_manager_options;

    std::shared_ptr<ClientBootstrap> clientBootstrap;
    std::string hostName;
    std::uint32_t port = 0;
    std::optional<HTTPProxyOptions> proxyOptions = std::nullopt;
    std::optional<HTTPProxyEnvSettings> proxyEnvSettings = std::nullopt;
    SocketOptions socketOptions;
    std::optional<TLSConnectionOptions> tlsOptions = std::nullopt;
    bool enableStreamManualWindowManagement = false;
    std::size_t maxConnections = 0; // 0 is refused
    std::function<void()> shutdownCallback;
    std::optional<HTTPMonitoringOptions> monitoringOptions = std::nullopt;
    bool priorKnowledge = false;
    std::optional<HTTP2Settings> initialSettings = std::nullopt;
    std::optional<std::size_t> maxClosedStreams = std::nullopt;
    bool enableConnectionManualWindowManagement = false;
    // A 500, 502, 503 or 504 stops new streams on that connection (unless the request reads its own headers).
    bool closeConnectionOnServerError = false;
    std::optional<std::size_t> connectionPingPeriodMs = std::nullopt;
    std::optional<std::size_t> connectionPingTimeoutMs = std::nullopt;
    std::optional<std::size_t> idealConcurrentStreamsPerConnection = std::nullopt;
    std::optional<std::size_t> maxConcurrentStreamsPerConnection = std::nullopt;

    // The C options for the length of |body|, with |shutdownOptions| as the manager's shutdown function.
    template <typename Body> auto withCStruct(const tazu_shutdown_callback_options &shutdownOptions, Body &&body) const;
    template <typename Body> auto withCStruct(Body &&body) const {
        return withCStruct(tazu_shutdown_callback_options{}, std::forward<Body>(body));
    }
};

template <typename Body>
auto HTTP2StreamManagerOptions::withCStruct(const tazu_shutdown_callback_options &shutdownOptions, Body &&body) const {
    const tazu_socket_options socket = socketOptions.cValue();
    return withOptionalCStructs(
        [&](const tazu_http_proxy_options *proxy,
            const tazu_http_proxy_ev_settings *proxyEnv,
            const tazu_http_connection_monitoring_options *monitoring,
            const tazu_tls_connection_options *tls,
            const std::vector<tazu_http2_setting> *settings) {
            tazu_http2_stream_manager_options raw{};
            raw.bootstrap = clientBootstrap ? clientBootstrap->rawValue() : nullptr;
            raw.socket_options = &socket;
            raw.tls_connection_options = tls;
            raw.http2_prior_knowledge = priorKnowledge;
            raw.host = cursorOver(hostName);
            raw.port = port;
            if (settings != nullptr) {
                raw.initial_settings_array = settings->data();
                raw.num_initial_settings = settings->size();
            }
            raw.max_closed_streams = maxClosedStreams.value_or(0);
            raw.conn_manual_window_management = enableConnectionManualWindowManagement;
            raw.enable_read_back_pressure = enableStreamManualWindowManagement;
            raw.monitoring_options = monitoring;
            raw.proxy_options = proxy;
            raw.proxy_ev_settings = proxyEnv;
            raw.shutdown_complete_user_data = shutdownOptions.shutdown_callback_user_data;
            raw.shutdown_complete_callback = shutdownOptions.shutdown_callback_fn;
            raw.close_connection_on_server_error = closeConnectionOnServerError;
            raw.connection_ping_period_ms = connectionPingPeriodMs.value_or(0);
            raw.connection_ping_timeout_ms = connectionPingTimeoutMs.value_or(0);
            raw.ideal_concurrent_streams_per_connection = idealConcurrentStreamsPerConnection.value_or(0);
            raw.max_concurrent_streams_per_connection = maxConcurrentStreamsPerConnection.value_or(0);
            raw.max_connections = maxConnections;
            return body(static_cast<const tazu_http2_stream_manager_options &>(raw));
        },
        proxyOptions,
        proxyEnvSettings,
        monitoringOptions,
        tlsOptions,
        initialSettings);
}

} // namespace runtimekit
