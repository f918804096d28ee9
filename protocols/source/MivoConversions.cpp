#include "protocols/MivoConversions.h"

#include "platform/foundation/StringExtensions.h"

#include <algorithm>

namespace protocols {

platform::mivo::DisplayHead toMivoCocoaDisplayHead(const DisplayHead &head) {
    return {head.name, head.isPrimary, head.x, head.y, head.width, head.height, head.dpi};
}

std::optional<platform::mivo::DisplayLayout> toMivoCocoaDisplayLayout(const DisplayLayout &layout) {
    std::vector<platform::mivo::DisplayHead> heads;
    heads.reserve(layout.heads.size());
    for (const auto &head : layout.heads) {
        heads.push_back(toMivoCocoaDisplayHead(*head));
    }
    return platform::mivo::DisplayLayout::create(std::move(heads));
}

std::shared_ptr<DisplayHead> toDisplayHead(const platform::mivo::DisplayHead &head, int receivedIndex) {
    return std::make_shared<DisplayHead>(
        head.name, receivedIndex, head.isPrimary, head.x, head.y, head.width, head.height, head.dpi);
}

std::shared_ptr<DisplayLayout> toDisplayLayout(const platform::mivo::DisplayLayout &layout) {
    std::vector<std::shared_ptr<DisplayHead>> heads;
    int index = 0;
    for (const auto &head : layout.heads()) {
        heads.push_back(toDisplayHead(head, index++));
    }
    return std::make_shared<DisplayLayout>(std::move(heads));
}

std::string toString(const platform::mivo::DisplayHead &head) {
    return toDisplayHead(head, 0)->toString();
}

std::string toString(const platform::mivo::DisplayLayout &layout) {
    return toDisplayLayout(layout)->toString();
}

platform::mivo::ProbeEndpoint toMivoProbeEndpoint(const ProtocolProbeEndpoint &endpoint) {
    std::string target = endpoint.host();
    if (endpoint.port() && !platform::foundation::isEmptyOrWhitesapce(*endpoint.port())) {
        const bool bare = target.find(':') != std::string::npos && target.front() != '[';
        target = (bare ? "[" + target + "]" : target) + ":" + *endpoint.port();
    }
    return {
        std::move(target),
        endpoint.transport() == ProtocolTransportType::Quic ? 1 : 0,
        endpoint.ipVersion() == ProtocolIpVersion::Ipv6 ? 2 : 1};
}

ProtocolProbeEndpoint fromMivoProbeEndpoint(const platform::mivo::ProbeEndpoint &endpoint) {
    const std::string &target = endpoint.target;
    std::string host;
    std::string port;
    if (!target.empty() && target.front() == '[') {
        const auto close = target.find(']');
        host = target.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos) {
            const auto colon = target.find(':', close);
            port = colon == std::string::npos ? std::string() : target.substr(colon + 1);
        }
    } else if (std::count(target.begin(), target.end(), ':') == 1) {
        const auto colon = target.find(':');
        host = target.substr(0, colon);
        port = target.substr(colon + 1);
    } else {
        host = target;
    }
    return {
        std::move(host),
        std::move(port),
        endpoint.transportType == 1 ? ProtocolTransportType::Quic : ProtocolTransportType::WebSocket,
        endpoint.ipVersion == 2 ? ProtocolIpVersion::Ipv6 : ProtocolIpVersion::Ipv4};
}

} // namespace protocols
