#include "protocols/ProtocolConfigurationError.h"

namespace protocols {

namespace {

constexpr const char *kNil = "<nil>";

std::string textOrNil(const ProtocolConfigurationError::Text &text) {
    return text ? *text : kNil;
}

std::string portOrNil(ProtocolConfigurationError::Port port) {
    return port ? std::to_string(*port) : kNil;
}

std::string invalid(std::string_view what, const ProtocolConfigurationError::Text &value) {
    return "Protocol " + std::string(what) + " " + textOrNil(value) + " configuration is invalid";
}

} // namespace

std::string ProtocolConfigurationError::description() const {
    switch (case_) {
        case Case::invalidProtocol:
            return "Protocol type " + std::string(caseName(protocolType_)) + " configuration is invalid";
        case Case::invalidClientName:
            return invalid("clientName", text_);
        case Case::invalidHost:
            return invalid("host", text_);
        case Case::invalidIp:
            return invalid("ip", text_);
        case Case::invalidTransport:
            return "Protocol transportSelection " +
                   std::string(transportSelection_ ? protocols::description(*transportSelection_) : "") +
                   " configuration is invalid";
        case Case::invalidPort:
            return "Protocol Quic port: " + portOrNil(port_) + " is invalid";
        case Case::invalidWebPort:
            return "Protocol Web port: " + portOrNil(port_) + " is invalid";
        case Case::invalidSessionId:
            return "Protocol SessionId: " + textOrNil(text_) + " is invalid";
        case Case::invalidAuthToken:
            return "Protocol AuthToken: " + textOrNil(text_) + " is invalid";
        case Case::invalidConnectionTag:
            return "Protocol ConnectionTag: " + textOrNil(text_) + " is invalid";
        case Case::invalidProxy:
            return "Protocol Proxy with type: " +
                   std::string(proxyType_ ? std::string(protocols::description(*proxyType_)) : kNil) +
                   ", host: " + textOrNil(text_) + ", port: " + std::to_string(port_.value_or(0)) + "  is invalid";
    }
    return "Protocol configuration is invalid";
}

} // namespace protocols
