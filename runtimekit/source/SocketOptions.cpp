/*
 * Copies the socket settings into the C struct, always asking for the platform's default
 * implementation. Type and domain are cast by number, so their enumerators must match the C ones.
 */
#include "runtimekit/SocketOptions.h"

namespace runtimekit {

tazu_socket_options SocketOptions::cValue() const {
    tazu_socket_options raw{};
    raw.type = static_cast<tazu_socket_type>(socketType);
    raw.domain = static_cast<tazu_socket_domain>(socketDomain);
    raw.impl_type = TAZU_SOCKET_IMPL_PLATFORM_DEFAULT;
    raw.connect_timeout_ms = connectTimeoutMs;
    raw.keep_alive_interval_sec = keepaliveIntervalSec;
    raw.keep_alive_timeout_sec = keepaliveTimeoutSec;
    raw.keep_alive_max_failed_probes = keepaliveMaxFailedProbes;
    raw.keepalive = keepAlive;
    return raw;
}

} // namespace runtimekit
