#pragma once

#include "protocols/ProtocolProxyType.h"
#include "protocols/ProtocolTransportSelection.h"
#include "protocols/ProtocolType.h"

#include "platform/foundation/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace protocols {

// What building an adapter configuration from bad input throws; every case carries the offending value, which
// (the protocol type apart) may be absent. The description writes an absent text or port as "<nil>", an absent
// transport selection as nothing and, in invalidProxy, an absent port as 0.
class ProtocolConfigurationError : public platform::foundation::Error {
public:
    enum class Case {
        invalidProtocol,
        invalidClientName,
        invalidHost,
        invalidIp,
        invalidTransport,
        invalidPort,
        invalidWebPort,
        invalidSessionId,
        invalidAuthToken,
        invalidConnectionTag,
        invalidProxy
    };

    using Text = std::optional<std::string>;
    using Port = std::optional<std::uint16_t>;

    [[nodiscard]] static ProtocolConfigurationError invalidProtocol(ProtocolType type) {
        ProtocolConfigurationError e(Case::invalidProtocol);
        e.protocolType_ = type;
        return e;
    }
    [[nodiscard]] static ProtocolConfigurationError invalidClientName(Text clientName) {
        return withText(Case::invalidClientName, std::move(clientName));
    }
    [[nodiscard]] static ProtocolConfigurationError invalidHost(Text host) {
        return withText(Case::invalidHost, std::move(host));
    }
    [[nodiscard]] static ProtocolConfigurationError invalidIp(Text ip) {
        return withText(Case::invalidIp, std::move(ip));
    }
    [[nodiscard]] static ProtocolConfigurationError
    invalidTransport(std::optional<ProtocolTransportSelection> transportSelection) {
        ProtocolConfigurationError e(Case::invalidTransport);
        e.transportSelection_ = transportSelection;
        return e;
    }
    [[nodiscard]] static ProtocolConfigurationError invalidPort(Port port) { return withPort(Case::invalidPort, port); }
    [[nodiscard]] static ProtocolConfigurationError invalidWebPort(Port port) {
        return withPort(Case::invalidWebPort, port);
    }
    [[nodiscard]] static ProtocolConfigurationError invalidSessionId(Text sessionId) {
        return withText(Case::invalidSessionId, std::move(sessionId));
    }
    [[nodiscard]] static ProtocolConfigurationError invalidAuthToken(Text authToken) {
        return withText(Case::invalidAuthToken, std::move(authToken));
    }
    [[nodiscard]] static ProtocolConfigurationError invalidConnectionTag(Text tag) {
        return withText(Case::invalidConnectionTag, std::move(tag));
    }
    [[nodiscard]] static ProtocolConfigurationError
    invalidProxy(std::optional<ProtocolProxyType> proxyType, Text proxyHost, Port proxyPort) {
        ProtocolConfigurationError e = withText(Case::invalidProxy, std::move(proxyHost));
        e.proxyType_ = proxyType;
        e.port_ = proxyPort;
        return e;
    }

    [[nodiscard]] Case errorCase() const { return case_; }
    // invalidProtocol.
    [[nodiscard]] ProtocolType protocolType() const { return protocolType_; }
    // The text payload: client name, host, ip, session id, auth token, tag, or the proxy host.
    [[nodiscard]] const Text &text() const { return text_; }
    // invalidPort, invalidWebPort, and the proxy port of invalidProxy.
    [[nodiscard]] Port port() const { return port_; }
    [[nodiscard]] std::optional<ProtocolTransportSelection> transportSelection() const { return transportSelection_; }
    [[nodiscard]] std::optional<ProtocolProxyType> proxyType() const { return proxyType_; }

    [[nodiscard]] std::string errorDescription() const { return description(); }
    [[nodiscard]] std::string description() const override;

private:
    explicit ProtocolConfigurationError(Case c) : case_(c) {}
    static ProtocolConfigurationError withText(Case c, Text text) {
        ProtocolConfigurationError e(c);
        e.text_ = std::move(text);
        return e;
    }
    static ProtocolConfigurationError withPort(Case c, Port port) {
        ProtocolConfigurationError e(c);
        e.port_ = port;
        return e;
    }

    Case case_;
    ProtocolType protocolType_ = ProtocolType::Mivo;
    Text text_;
    Port port_;
    std::optional<ProtocolTransportSelection> transportSelection_;
    std::optional<ProtocolProxyType> proxyType_;
};

} // namespace protocols
