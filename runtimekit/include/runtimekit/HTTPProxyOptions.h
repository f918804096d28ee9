#pragma once

#include "runtimekit/CBridge.h"
#include "runtimekit/CStruct.h"
#include "runtimekit/TLSConnectionOptions.h"

#include <tazu/http/proxy.h>

#include <cstdint>
#include <optional>
#include <string>

namespace runtimekit {

// The C values.
enum class HTTPProxyAuthenticationType : std::uint32_t { none = 0, basic = 1 };
// legacy: forwarding for plain connections, a tunnel for TLS ones; forward: each request goes to the proxy, which
// sends it on; tunnel: a CONNECT tunnel through the proxy carries the connection.
enum class HTTPProxyConnectionType : std::uint32_t { legacy = 0, forward = 1, tunnel = 2 };

// A proxy between the connections and their host. The password is a secret: it goes to C for one call and is never
// logged.
struct HTTPProxyOptions {
    using RawType = tazu_http_proxy_options;

    std::string hostName;
    std::uint32_t port = 0;
    HTTPProxyAuthenticationType authType = HTTPProxyAuthenticationType::none;
    std::optional<std::string> basicAuthUsername = std::nullopt;
    std::optional<std::string> basicAuthPassword = std::nullopt;
    std::optional<TLSConnectionOptions> tlsOptions = std::nullopt; // TLS to the proxy itself
    HTTPProxyConnectionType connectionType = HTTPProxyConnectionType::legacy;

    // An absent user name or password is the empty text.
    template <typename Body> auto withCStruct(Body &&body) const {
        return withOptionalCStruct(tlsOptions, [&](const tazu_tls_connection_options *tls) {
            tazu_http_proxy_options raw{};
            raw.connection_type = static_cast<tazu_http_proxy_connection_type>(connectionType);
            raw.host = cursorOver(hostName);
            raw.port = port;
            raw.tls_options = tls;
            raw.auth_type = static_cast<tazu_http_proxy_authentication_type>(authType);
            raw.auth_username = basicAuthUsername ? cursorOver(*basicAuthUsername) : tazu_byte_cursor{};
            raw.auth_password = basicAuthPassword ? cursorOver(*basicAuthPassword) : tazu_byte_cursor{};
            return body(static_cast<const tazu_http_proxy_options &>(raw));
        });
    }
};

} // namespace runtimekit
