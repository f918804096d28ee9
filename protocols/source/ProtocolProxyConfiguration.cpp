#include "protocols/ProtocolProxyConfiguration.h"

namespace protocols {

std::string ProtocolProxyConfiguration::description() const {
    if (proxyType_ != ProtocolProxyType::Custom) {
        return "{proxyType: " + std::string(protocols::description(proxyType_)) + "}";
    }
    return "{proxyType: Custom, host: " + proxyHost_.value_or("(null)") +
           ", port: " + (proxyPort_ ? std::to_string(*proxyPort_) : std::string("null")) + "}";
}

} // namespace protocols
