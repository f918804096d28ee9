#include "protocols/PCoIPProtocolConfiguration.h"

#include "protocols/ProtocolConfigurationError.h"

#include "platform/foundation/StringExtensions.h"

namespace protocols {

PCoIPProtocolConfiguration::PCoIPProtocolConfiguration(
    std::string clientName,
    std::string host,
    std::string ip,
    std::uint16_t port,
    std::string sessionId,
    std::string connectionTag,
    std::optional<std::string> sni,
    std::string logFileFolder,
    platform::logging::Level logFileLevel,
    ProtocolProxyType proxyType,
    std::optional<std::string> proxyHost,
    std::optional<std::uint16_t> proxyPort,
    std::optional<std::string> proxyUsername,
    std::optional<std::string> proxyPassword) {
    protocolType_ = ProtocolType::PcoIP;
    if (platform::foundation::isEmptyOrWhitesapce(clientName)) {
        throw ProtocolConfigurationError::invalidClientName(clientName);
    }
    clientName_ = std::move(clientName);
    if (platform::foundation::isEmptyOrWhitesapce(host)) {
        throw ProtocolConfigurationError::invalidHost(host);
    }
    host_ = std::move(host);
    if (platform::foundation::isEmptyOrWhitesapce(ip)) {
        throw ProtocolConfigurationError::invalidIp(ip);
    }
    ip_ = std::move(ip);
    if (port == 0) {
        throw ProtocolConfigurationError::invalidPort(std::uint16_t{0});
    }
    port_ = port;
    if (platform::foundation::isEmptyOrWhitesapce(sessionId)) {
        throw ProtocolConfigurationError::invalidSessionId(sessionId);
    }
    if (platform::foundation::isEmptyOrWhitesapce(connectionTag)) {
        throw ProtocolConfigurationError::invalidConnectionTag(connectionTag);
    }
    sessionTarget_ = std::make_shared<ProtocolSessionConfiguration>(
        ProtocolSessionConfiguration::withConnectionTag(std::move(sessionId), std::move(connectionTag)));
    sni_ = std::move(sni);
    logFileFolder_ = std::move(logFileFolder);
    logFileLevel_ = logFileLevel;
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

std::string PCoIPProtocolConfiguration::description() const {
    return "{protocol: PCoIP, host: " + host_ + ", ip: " + ip_ + ", port: " + std::to_string(port_) +
           ",  proxy: " + proxyConfig_->description() + "}";
}

} // namespace protocols
