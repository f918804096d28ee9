#pragma once

#include "runtimekit/CBridge.h"
#include "runtimekit/CStruct.h"
#include "runtimekit/ClientBootstrap.h"
#include "runtimekit/HTTPMonitoringOptions.h"
#include "runtimekit/HTTPProxyEnvSettings.h"
#include "runtimekit/HTTPProxyOptions.h"
#include "runtimekit/SocketOptions.h"
#include "runtimekit/TLSConnectionOptions.h"

#include <tazu/http/connection_manager.h>
#include <tazu/io/event_loop.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace runtimekit {

// How a connection manager makes its connections to one host and port. Cleartext connections speak HTTP/1.1; HTTP/2
// comes only through TLS negotiation. There is no time-out for the first response byte and none for acquisitions,
// and no limit on waiting acquisitions: bounding them is the caller's.
struct HTTPClientConnectionOptions {
    using RawType = tazu_http_connection_manager_options;

    std::shared_ptr<ClientBootstrap> clientBootstrap;
    std::string hostName;
    std::size_t initialWindowSize = 0; // bytes; each stream's read window when windows are managed by hand
    std::uint32_t port = 0;
    std::optional<HTTPProxyOptions> proxyOptions = std::nullopt;
    std::optional<HTTPProxyEnvSettings> proxyEnvSettings = std::nullopt;
    SocketOptions socketOptions;
    std::optional<TLSConnectionOptions> tlsOptions = std::nullopt; // absent: plain TCP
    bool enableManualWindowManagement = false;
    std::size_t maxConnections = 0; // 0 is refused
    std::function<void()> shutdownCallback;
    std::uint64_t maxConnectionIdleMs = 0; // 0: idle connections stay open
    std::optional<HTTPMonitoringOptions> monitoringOptions = std::nullopt;

    // The C options for the length of |body|, with |shutdownOptions| as the manager's shutdown function.
    template <typename Body> auto withCStruct(const tazu_shutdown_callback_options &shutdownOptions, Body &&body) const;
    template <typename Body> auto withCStruct(Body &&body) const {
        return withCStruct(tazu_shutdown_callback_options{}, std::forward<Body>(body));
    }
};

template <typename Body>
auto HTTPClientConnectionOptions::withCStruct(
    const tazu_shutdown_callback_options &shutdownOptions, Body &&body) const {
    const tazu_socket_options socket = socketOptions.cValue();
    return withOptionalCStructs(
        [&](const tazu_http_proxy_options *proxy,
            const tazu_http_proxy_ev_settings *proxyEnv,
            const tazu_http_connection_monitoring_options *monitoring,
            const tazu_tls_connection_options *tls) {
            tazu_http_connection_manager_options raw{};
            raw.bootstrap = clientBootstrap ? clientBootstrap->rawValue() : nullptr;
            raw.initial_window_size = initialWindowSize;
            raw.socket_options = &socket;
            raw.tls_connection_options = tls;
            raw.monitoring_options = monitoring;
            raw.host = cursorOver(hostName);
            raw.port = port;
            raw.proxy_options = proxy;
            raw.proxy_ev_settings = proxyEnv;
            raw.max_connections = maxConnections;
            raw.shutdown_complete_callback = shutdownOptions.shutdown_callback_fn;
            raw.shutdown_complete_user_data = shutdownOptions.shutdown_callback_user_data;
            raw.enable_read_back_pressure = enableManualWindowManagement;
            raw.max_connection_idle_in_milliseconds = maxConnectionIdleMs;
            return body(static_cast<const tazu_http_connection_manager_options &>(raw));
        },
        proxyOptions,
        proxyEnvSettings,
        monitoringOptions,
        tlsOptions);
}

} // namespace runtimekit
