#pragma once

#include "viewer/IViewerEndpointsProber.h"

#include "protocols/ProtocolProbeEndpoint.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/Clock.h"
#include "platform/logging/Logger.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace viewer {

// The viewer's endpoint prober: converts the endpoints for the protocol layer, lets its probe try them and converts
// the answer back, in the answer's order. A probe that the library refused, that fails, or that stays silent past
// its own 5000 ms and a margin gives an empty list: the caller always gets an answer, in bounded time. Any thread;
// no state of its own.
class TarnikViewerEndpointsProber final : public IViewerEndpointsProber {
public:
    // The protocol layer's probe (ProtocolAdapterFactory's): the endpoints that answered. The token is cancelled
    // when the prober stops waiting.
    using Probe = std::function<platform::async::Task<std::vector<protocols::ProtocolProbeEndpoint>>(
        std::vector<protocols::ProtocolProbeEndpoint> endpoints, platform::async::CancellationToken token)>;

    // The library's own time-out and what the prober waits beyond it.
    static constexpr std::chrono::milliseconds probeTimeout{5000};
    static constexpr std::chrono::milliseconds answerMargin{1000};

    // |clock| must outlive the prober.
    explicit TarnikViewerEndpointsProber(Probe probe, platform::async::Clock &clock = platform::async::Clock::system());
    TarnikViewerEndpointsProber(Probe probe, platform::async::Clock &clock, platform::logging::Logger logger);

    platform::async::Task<std::vector<ViewerProbeEndpoint>>
    probeMivoEndPointsAsync(std::vector<ViewerProbeEndpoint> endpoints) override;

    // The port text of an answer: decimal with an optional sign, else (absent, empty, not a number, out of range) 0.
    [[nodiscard]] static std::uint16_t portFromText(const std::optional<std::string> &text);

private:
    Probe probe_;
    platform::async::Clock *clock_;
    platform::logging::Logger logger_;
};

} // namespace viewer
