#pragma once

#include "protocols/ProtocolConfiguration.h"
#include "protocols/ProtocolProxyType.h"

#include "platform/logging/Level.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace protocols {

// Whom a PCoIP session connects to, as which client, through which proxy, and where the library logs. The
// constructor validates and throws ProtocolConfigurationError on the first bad value, so an adapter never starts with
// an unusable configuration.
class PCoIPProtocolConfiguration final : public ProtocolConfiguration {
public:
    PCoIPProtocolConfiguration(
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
        std::optional<std::string> proxyPassword);

    // "{protocol: PCoIP, host: <host>, ip: <ip>, port: <port>,  proxy: <proxy>}": no names, ids, tags or credentials.
    [[nodiscard]] std::string description() const override;
    [[nodiscard]] ProtocolType protocolType() const override { return protocolType_; }
    [[nodiscard]] std::string clientName() const override { return clientName_; }
    [[nodiscard]] std::string host() const override { return host_; }
    [[nodiscard]] std::uint16_t port() const override { return port_; }
    [[nodiscard]] std::shared_ptr<ProtocolSessionConfiguration> sessionTarget() const override {
        return sessionTarget_;
    }
    [[nodiscard]] std::shared_ptr<ProtocolProxyConfiguration> proxyConfig() const override { return proxyConfig_; }
    [[nodiscard]] const std::string &ip() const { return ip_; }
    [[nodiscard]] const std::optional<std::string> &sni() const { return sni_; }
    [[nodiscard]] const std::string &logFileFolder() const { return logFileFolder_; }
    [[nodiscard]] platform::logging::Level logFileLevel() const { return logFileLevel_; }
    // The PEM file of the anchors the host's certificate is checked against; empty: the system's. Not part of the
    // constructor: the viewer sets it from its settings (the simulator's CA in tests).
    [[nodiscard]] const std::string &trustedCaFile() const { return trustedCaFile_; }

    void setProtocolType(ProtocolType value) { protocolType_ = value; }
    void setClientName(std::string value) { clientName_ = std::move(value); }
    void setHost(std::string value) { host_ = std::move(value); }
    void setIp(std::string value) { ip_ = std::move(value); }
    void setPort(std::uint16_t value) { port_ = value; }
    void setSessionTarget(std::shared_ptr<ProtocolSessionConfiguration> value) { sessionTarget_ = std::move(value); }
    void setProxyConfig(std::shared_ptr<ProtocolProxyConfiguration> value) { proxyConfig_ = std::move(value); }
    void setSni(std::optional<std::string> value) { sni_ = std::move(value); }
    void setLogFileFolder(std::string value) { logFileFolder_ = std::move(value); }
    void setLogFileLevel(platform::logging::Level value) { logFileLevel_ = value; }
    void setTrustedCaFile(std::string value) { trustedCaFile_ = std::move(value); }

private:
    ProtocolType protocolType_ = ProtocolType::PcoIP;
    std::string clientName_;
    std::string host_;
    std::string ip_;
    std::uint16_t port_ = 0;
    std::shared_ptr<ProtocolSessionConfiguration> sessionTarget_;
    std::shared_ptr<ProtocolProxyConfiguration> proxyConfig_;
    std::optional<std::string> sni_;
    std::string logFileFolder_;
    platform::logging::Level logFileLevel_ = platform::logging::Level::info;
    std::string trustedCaFile_;
};

} // namespace protocols
