#pragma once

#include "platform/mivo/ProbeEndpoint.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::remoting {
class TransportFactory;
}

namespace platform::mivo {

// The library's process-wide operations.
class Mivo {
public:
    // Every log line of the library: where it comes from ("mivo"), when, its level (LogLevel) and its text.
    using LogCallback = std::function<void(
        std::string_view origin,
        std::chrono::system_clock::time_point when,
        std::int32_t level,
        std::string_view message)>;
    using ProbeHandler = std::function<void(std::vector<ProbeEndpoint> reachable)>;

    Mivo() = delete;

    // Sends the library's lines at |level| and above to |callback| (on any thread), replacing the one before; an
    // empty callback silences the library.
    static void loggingWithCallback(LogCallback callback, std::int32_t level);

    // Asks each endpoint at once whether it serves this protocol; the handler gets, once and on a library thread,
    // the endpoints that answered within |timeoutMs|, in the order given; each over its own transport (QUIC or
    // WEBSOCKET, a transport without a connector never answering).
    // False, with no handler call, when a target cannot be parsed.
    static bool probe(std::vector<ProbeEndpoint> endpoints, std::uint32_t timeoutMs, ProbeHandler handler);

    // Where a probe looks: the web URL path and the CA file the servers are verified against (default "/mivo" and
    // the system's anchors).
    struct ProbeOptions {
        std::string path = "/mivo";
        std::optional<std::string> certificateStore;
    };
    static void setProbeOptions(ProbeOptions options);

    // The transports clients and probes connect with; the WEBSOCKET and QUIC connectors are registered here.
    [[nodiscard]] static platform::remoting::TransportFactory &transports();
};

} // namespace platform::mivo
