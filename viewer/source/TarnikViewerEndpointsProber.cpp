#include "viewer/TarnikViewerEndpointsProber.h"

#include "platform/logging/LogManager.h"

#include "platform/async/Timeout.h"
#include "platform/async/TimeoutError.h"

#include <charconv>

namespace viewer {

using protocols::ProtocolIpVersion;
using protocols::ProtocolProbeEndpoint;
using protocols::ProtocolTransportType;

namespace {

// The probe with its endpoints, for the time-out to start with its token. Made outside the coroutine: the lambda
// owns copies only.
std::function<platform::async::Task<std::vector<ProtocolProbeEndpoint>>(platform::async::CancellationToken)>
bindProbe(TarnikViewerEndpointsProber::Probe probe, std::vector<ProtocolProbeEndpoint> endpoints) {
    return [probe = std::move(probe), endpoints = std::move(endpoints)](platform::async::CancellationToken token) {
        return probe(endpoints, std::move(token));
    };
}

} // namespace

TarnikViewerEndpointsProber::TarnikViewerEndpointsProber(Probe probe, platform::async::Clock &clock)
    : TarnikViewerEndpointsProber(std::move(probe), clock, platform::logging::getLogger()) {}

TarnikViewerEndpointsProber::TarnikViewerEndpointsProber(
    Probe probe, platform::async::Clock &clock, platform::logging::Logger logger)
    : probe_(std::move(probe)), clock_(&clock), logger_(std::move(logger)) {}

std::uint16_t TarnikViewerEndpointsProber::portFromText(const std::optional<std::string> &text) {
    if (!text || text->empty()) {
        return 0;
    }
    std::string_view digits = *text;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    unsigned long value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return 0;
    }
    // "-0" is 0; any other negative number is out of range.
    if (value > 65535 || (negative && value != 0)) {
        return 0;
    }
    return static_cast<std::uint16_t>(value);
}

platform::async::Task<std::vector<ViewerProbeEndpoint>>
TarnikViewerEndpointsProber::probeMivoEndPointsAsync(std::vector<ViewerProbeEndpoint> endpoints) {
    std::vector<ProtocolProbeEndpoint> asked;
    asked.reserve(endpoints.size());
    for (const auto &e : endpoints) {
        asked.emplace_back(
            e.host,
            std::to_string(e.port),
            rawValue(e.transport) == rawValue(ViewerTransportType::Quic) ? ProtocolTransportType::Quic
                                                                         : ProtocolTransportType::WebSocket,
            rawValue(e.ipVersion) == rawValue(ViewerIpVersion::Ipv6) ? ProtocolIpVersion::Ipv6
                                                                     : ProtocolIpVersion::Ipv4);
    }

    std::vector<ProtocolProbeEndpoint> answered;
    auto probing =
        platform::async::withTimeout(probeTimeout + answerMargin, bindProbe(probe_, std::move(asked)), *clock_);
    try {
        answered = co_await std::move(probing);
    } catch (const platform::async::TimeoutError &) {
        logger_.error("The endpoint probe gave no answer in time; no endpoint counts as reachable");
        co_return std::vector<ViewerProbeEndpoint>{};
    } catch (const std::exception &error) {
        logger_.error(std::string("The endpoint probe failed: ") + error.what());
        co_return std::vector<ViewerProbeEndpoint>{};
    }

    std::vector<ViewerProbeEndpoint> reached;
    reached.reserve(answered.size());
    for (const auto &e : answered) {
        ViewerProbeEndpoint endpoint;
        endpoint.host = e.host();
        endpoint.port = portFromText(e.port());
        endpoint.transport =
            e.transport() == ProtocolTransportType::Quic ? ViewerTransportType::Quic : ViewerTransportType::WebSocket;
        endpoint.ipVersion = e.ipVersion() == ProtocolIpVersion::Ipv6 ? ViewerIpVersion::Ipv6 : ViewerIpVersion::Ipv4;
        reached.push_back(std::move(endpoint));
    }
    co_return reached;
}

} // namespace viewer
