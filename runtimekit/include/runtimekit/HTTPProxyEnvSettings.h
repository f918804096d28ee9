#pragma once

#include "runtimekit/CStruct.h"
#include "runtimekit/HTTPProxyOptions.h"

namespace runtimekit {

// The C values: whether the process environment is read for a proxy.
enum class HTTPProxyEnvType : std::uint32_t { disable = 0, enable = 1 };

// A proxy from "https_proxy" / "HTTPS_PROXY" (TLS hosts) or "http_proxy" / "HTTP_PROXY", when enabled and no proxy
// options are given. An https proxy without |tlsOptions| is reached with a context that always verifies it.
struct HTTPProxyEnvSettings {
    using RawType = tazu_http_proxy_ev_settings;

    HTTPProxyEnvType envVarType = HTTPProxyEnvType::disable;
    HTTPProxyConnectionType proxyConnectionType = HTTPProxyConnectionType::legacy;
    std::optional<TLSConnectionOptions> tlsOptions = std::nullopt;

    template <typename Body> auto withCStruct(Body &&body) const {
        return withOptionalCStruct(tlsOptions, [&](const tazu_tls_connection_options *tls) {
            tazu_http_proxy_ev_settings raw{};
            raw.env_var_type = static_cast<tazu_http_proxy_env_var_type>(envVarType);
            raw.connection_type = static_cast<tazu_http_proxy_connection_type>(proxyConnectionType);
            raw.tls_options = tls;
            return body(static_cast<const tazu_http_proxy_ev_settings &>(raw));
        });
    }
};

} // namespace runtimekit
