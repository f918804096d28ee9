#pragma once

#include "viewer/ViewerCertificateManager.h"
#include "viewer/ViewerConnectionEndpoint.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerProxy.h"
#include "viewer/ViewerShortcut.h"

#include "protocols/ProtocolType.h"

#include "platform/logging/Level.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

// Everything the viewer needs to reach one remote session, filled by the application from the portal's session
// answer. Data only: the protocol configuration checks hosts, ports and tokens. sessionID, authToken,
// extensionData and the proxy's password are secrets.
struct ViewerClientInfo {
    explicit ViewerClientInfo(protocols::ProtocolType protocolType) : protocolType(protocolType) {}

    protocols::ProtocolType protocolType;
    std::string clientName;
    std::string host;
    std::uint16_t port = 0;
    std::uint16_t webPort = 0;
    bool isImageScalingEnabled = false;
    ViewerProxy proxy{ViewerProxyType::none};
    std::optional<std::string> webUrlPath;
    // "tcp" or "udp", as the application writes it.
    std::string transport;
    std::string sessionID;
    std::string authToken;
    bool startSeamless = false;
    std::optional<ViewerCertificateManager> certificateManager;
    // Passed on unchanged; absent is passed on as an empty text.
    std::optional<std::string> extensionData;
    std::vector<ViewerCustomChannel> customChannels;
    std::vector<ViewerShortcut> shortcutKeys;
    std::string protocolLogFileFolder;
    platform::logging::Level protocolLogFileLevel = platform::logging::Level::info;
    std::string username;
    std::vector<ViewerConnectionEndpoint> extendedEndpoints;
    // The IP address of a PCoIP configuration.
    std::string gatewayIp;
    std::string sni;
    std::string connectionTag;
};

} // namespace viewer
