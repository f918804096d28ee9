#pragma once

#include "protocols/ProtocolProxyType.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace protocols {

// How an adapter reaches the network. Host and port matter for Custom only.
class ProtocolProxyConfiguration {
public:
    ProtocolProxyConfiguration(
        ProtocolProxyType proxyType,
        std::optional<std::string> proxyHost = std::nullopt,
        std::optional<std::uint16_t> proxyPort = std::nullopt,
        std::optional<std::string> proxyUsername = std::nullopt,
        std::optional<std::string> proxyPassword = std::nullopt)
        : proxyType_(proxyType), proxyHost_(std::move(proxyHost)), proxyPort_(proxyPort),
          proxyUsername_(std::move(proxyUsername)), proxyPassword_(std::move(proxyPassword)) {}

    [[nodiscard]] ProtocolProxyType proxyType() const { return proxyType_; }
    void setProxyType(ProtocolProxyType value) { proxyType_ = value; }
    [[nodiscard]] const std::optional<std::string> &proxyHost() const { return proxyHost_; }
    void setProxyHost(std::optional<std::string> value) { proxyHost_ = std::move(value); }
    [[nodiscard]] std::optional<std::uint16_t> proxyPort() const { return proxyPort_; }
    void setProxyPort(std::optional<std::uint16_t> value) { proxyPort_ = value; }
    [[nodiscard]] const std::optional<std::string> &proxyUsername() const { return proxyUsername_; }
    void setProxyUsername(std::optional<std::string> value) { proxyUsername_ = std::move(value); }
    [[nodiscard]] const std::optional<std::string> &proxyPassword() const { return proxyPassword_; }
    void setProxyPassword(std::optional<std::string> value) { proxyPassword_ = std::move(value); }

    // "{proxyType: System}" and the like; for Custom "{proxyType: Custom, host: <host or (null)>, port: <port or
    // null>}". User name and password never appear.
    [[nodiscard]] std::string description() const;

private:
    ProtocolProxyType proxyType_;
    std::optional<std::string> proxyHost_;
    std::optional<std::uint16_t> proxyPort_;
    std::optional<std::string> proxyUsername_;
    std::optional<std::string> proxyPassword_;
};

} // namespace protocols
