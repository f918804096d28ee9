#include "protocols/MivoProtocolConfiguration.h"

#include "protocols/ProtocolConfigurationError.h"

#include "platform/foundation/StringExtensions.h"

namespace protocols {

namespace {

// Trimmed; then empty, or "/" and the path without its leading slashes.
std::string normalisedWebPath(const std::optional<std::string> &path) {
    std::string trimmed = platform::foundation::trim(std::string_view(path.value_or(std::string())));
    if (trimmed.empty()) {
        return trimmed;
    }
    return "/" + trimmed.substr(std::min(trimmed.find_first_not_of('/'), trimmed.size()));
}

} // namespace

MivoProtocolConfiguration::MivoProtocolConfiguration(
    std::string clientName,
    std::string host,
    std::uint16_t quicPort,
    std::optional<std::string> webUrlPath,
    std::uint16_t webPort,
    ProtocolTransportSelection transportSelection,
    std::optional<std::string> certificateStore,
    bool enableTimezoneRedirection,
    bool imageScaling,
    std::string sessionId,
    std::string authToken,
    std::optional<std::string> extensionData,
    bool isZentroGateway,
    std::vector<ProtocolConnectionEndpoint> extendedEndpoints,
    std::vector<ProtocolCustomChannel> customChannels,
    ProtocolProxyType proxyType,
    std::optional<std::string> proxyHost,
    std::optional<std::uint16_t> proxyPort,
    std::optional<std::string> proxyUsername,
    std::optional<std::string> proxyPassword) {
    if (platform::foundation::isEmptyOrWhitesapce(clientName)) {
        throw ProtocolConfigurationError::invalidClientName(clientName);
    }
    clientName_ = std::move(clientName);
    if (extendedEndpoints.empty()) {
        using Selection = ProtocolTransportSelection;
        if (platform::foundation::isEmptyOrWhitesapce(host)) {
            throw ProtocolConfigurationError::invalidHost(host);
        }
        if (transportSelection == Selection::UDP && quicPort == 0) {
            throw ProtocolConfigurationError::invalidPort(std::uint16_t{0});
        }
        if (transportSelection == Selection::TCP && webPort == 0) {
            throw ProtocolConfigurationError::invalidWebPort(std::uint16_t{0});
        }
        if (transportSelection == Selection::AUTO && quicPort == 0 && webPort == 0) {
            throw ProtocolConfigurationError::invalidPort(std::uint16_t{0});
        }
        if (platform::foundation::isEmptyOrWhitesapce(sessionId)) {
            throw ProtocolConfigurationError::invalidSessionId(sessionId);
        }
        if (platform::foundation::isEmptyOrWhitesapce(authToken)) {
            throw ProtocolConfigurationError::invalidAuthToken(authToken);
        }
    }
    host_ = std::move(host);
    port_ = quicPort;
    webPort_ = webPort;
    webUrlPath_ = normalisedWebPath(webUrlPath);
    transportSelection_ = transportSelection;
    certificateStore_ = std::move(certificateStore);
    enableTimezoneRedirection_ = enableTimezoneRedirection;
    imageScaling_ = imageScaling;
    sessionTarget_ = std::make_shared<ProtocolSessionConfiguration>(std::move(sessionId), std::move(authToken));
    isZentroGateway_ = isZentroGateway;
    extensionData_ = std::move(extensionData);
    extendedEndpoints_ = std::move(extendedEndpoints);
    customChannels_ = std::move(customChannels);
    switch (proxyType) {
        case ProtocolProxyType::System:
        case ProtocolProxyType::NoProxy:
            proxyConfig_ = std::make_shared<ProtocolProxyConfiguration>(proxyType);
            break;
        case ProtocolProxyType::Custom: {
            if (!proxyHost || !proxyPort) {
                throw ProtocolConfigurationError::invalidProxy(ProtocolProxyType::Custom, proxyHost, proxyPort);
            }
            std::optional<std::string> user = platform::foundation::trim(proxyUsername);
            std::optional<std::string> password = platform::foundation::isNullOrWhitespace(user)
                                                      ? std::optional<std::string>(std::string())
                                                      : std::move(proxyPassword);
            proxyConfig_ = std::make_shared<ProtocolProxyConfiguration>(
                ProtocolProxyType::Custom, std::move(proxyHost), proxyPort, std::move(user), std::move(password));
            break;
        }
    }
}

MivoProtocolConfiguration::MivoProtocolConfiguration(const MivoProtocolConfiguration &other)
    : protocolType_(other.protocolType_), clientName_(other.clientName_), host_(other.host_), port_(other.port_),
      webUrlPath_(other.webUrlPath_), webPort_(other.webPort_), transportSelection_(other.transportSelection_),
      certificateStore_(other.certificateStore_), enableTimezoneRedirection_(other.enableTimezoneRedirection_),
      imageScaling_(other.imageScaling_), extensionData_(other.extensionData_),
      extendedEndpoints_(other.extendedEndpoints_), customChannels_(other.customChannels_),
      sessionTarget_(
          other.sessionTarget_ ? std::make_shared<ProtocolSessionConfiguration>(*other.sessionTarget_) : nullptr),
      proxyConfig_(other.proxyConfig_ ? std::make_shared<ProtocolProxyConfiguration>(*other.proxyConfig_) : nullptr),
      isZentroGateway_(other.isZentroGateway_) {}

std::string MivoProtocolConfiguration::description() const {
    return "{host: " + host_ + ", port: " + std::to_string(port_) + ", webPort: " + std::to_string(webPort_) +
           ", transport: " + std::string(protocols::description(transportSelection_)) +
           ", proxy: " + (proxyConfig_ ? proxyConfig_->description() : std::string("(null)")) + "}";
}

} // namespace protocols
