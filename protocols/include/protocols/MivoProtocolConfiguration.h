#pragma once

#include "protocols/ProtocolConfiguration.h"
#include "protocols/ProtocolConnectionEndpoint.h"
#include "protocols/ProtocolCustomChannel.h"
#include "protocols/ProtocolProxyType.h"
#include "protocols/ProtocolTransportSelection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace protocols {

// Everything the Mivo adapter needs to open a session. The constructor validates and throws
// ProtocolConfigurationError on the first bad value; with extended endpoints the single endpoint is not checked (the
// endpoints carry their own). The session id, the token, the extension data and the proxy credentials are secrets:
// the description leaves them out.
//
// Copies are independent (the session target and proxy are copied too): the adapter derives one configuration per
// endpoint from the one it was given by copying it and setting the endpoint's values, without validating again.
class MivoProtocolConfiguration final : public ProtocolConfiguration {
public:
    MivoProtocolConfiguration(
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
        std::optional<std::string> proxyPassword);
    MivoProtocolConfiguration(const MivoProtocolConfiguration &other);
    MivoProtocolConfiguration &operator=(const MivoProtocolConfiguration &) = delete;

    // "{host: h, port: 443, webPort: 8443, transport: AUTO, proxy: {proxyType: System}}".
    [[nodiscard]] std::string description() const override;
    [[nodiscard]] ProtocolType protocolType() const override { return protocolType_; }
    [[nodiscard]] std::string clientName() const override { return clientName_; }
    [[nodiscard]] std::string host() const override { return host_; }
    // The QUIC port.
    [[nodiscard]] std::uint16_t port() const override { return port_; }
    [[nodiscard]] std::shared_ptr<ProtocolSessionConfiguration> sessionTarget() const override {
        return sessionTarget_;
    }
    [[nodiscard]] std::shared_ptr<ProtocolProxyConfiguration> proxyConfig() const override { return proxyConfig_; }
    // Empty, or one "/" followed by the path.
    [[nodiscard]] const std::optional<std::string> &webUrlPath() const { return webUrlPath_; }
    [[nodiscard]] std::uint16_t webPort() const { return webPort_; }
    [[nodiscard]] ProtocolTransportSelection transportSelection() const { return transportSelection_; }
    // A CA file the servers are verified against; none: the system's anchors.
    [[nodiscard]] const std::optional<std::string> &certificateStore() const { return certificateStore_; }
    [[nodiscard]] bool enableTimezoneRedirection() const { return enableTimezoneRedirection_; }
    [[nodiscard]] bool imageScaling() const { return imageScaling_; }
    // For a gateway session, the initial gateway token.
    [[nodiscard]] const std::optional<std::string> &extensionData() const { return extensionData_; }
    [[nodiscard]] const std::vector<ProtocolConnectionEndpoint> &extendedEndpoints() const {
        return extendedEndpoints_;
    }
    [[nodiscard]] const std::vector<ProtocolCustomChannel> &customChannels() const { return customChannels_; }
    [[nodiscard]] bool isZentroGateway() const { return isZentroGateway_; }

    void setProtocolType(ProtocolType value) { protocolType_ = value; }
    void setClientName(std::string value) { clientName_ = std::move(value); }
    void setHost(std::string value) { host_ = std::move(value); }
    void setPort(std::uint16_t value) { port_ = value; }
    void setWebUrlPath(std::optional<std::string> value) { webUrlPath_ = std::move(value); }
    void setWebPort(std::uint16_t value) { webPort_ = value; }
    void setTransportSelection(ProtocolTransportSelection value) { transportSelection_ = value; }
    void setCertificateStore(std::optional<std::string> value) { certificateStore_ = std::move(value); }
    void setEnableTimezoneRedirection(bool value) { enableTimezoneRedirection_ = value; }
    void setImageScaling(bool value) { imageScaling_ = value; }
    void setExtensionData(std::optional<std::string> value) { extensionData_ = std::move(value); }
    void setExtendedEndpoints(std::vector<ProtocolConnectionEndpoint> value) { extendedEndpoints_ = std::move(value); }
    void setCustomChannels(std::vector<ProtocolCustomChannel> value) { customChannels_ = std::move(value); }
    void setSessionTarget(std::shared_ptr<ProtocolSessionConfiguration> value) { sessionTarget_ = std::move(value); }
    void setProxyConfig(std::shared_ptr<ProtocolProxyConfiguration> value) { proxyConfig_ = std::move(value); }
    void setIsZentroGateway(bool value) { isZentroGateway_ = value; }

private:
    ProtocolType protocolType_ = ProtocolType::Mivo;
    std::string clientName_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::optional<std::string> webUrlPath_;
    std::uint16_t webPort_ = 0;
    ProtocolTransportSelection transportSelection_ = ProtocolTransportSelection::AUTO;
    std::optional<std::string> certificateStore_;
    bool enableTimezoneRedirection_ = false;
    bool imageScaling_ = false;
    std::optional<std::string> extensionData_;
    std::vector<ProtocolConnectionEndpoint> extendedEndpoints_;
    std::vector<ProtocolCustomChannel> customChannels_;
    std::shared_ptr<ProtocolSessionConfiguration> sessionTarget_;
    std::shared_ptr<ProtocolProxyConfiguration> proxyConfig_;
    bool isZentroGateway_ = false;
};

} // namespace protocols
