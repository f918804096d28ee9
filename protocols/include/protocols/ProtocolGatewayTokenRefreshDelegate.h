#pragma once

#include <string>

namespace protocols {

// Who receives the gateway tokens the refresher obtains (the Mivo adapter, which hands them to its library client).
class ProtocolGatewayTokenRefreshDelegate {
public:
    virtual ~ProtocolGatewayTokenRefreshDelegate() = default;

    // The token is a secret: never logged.
    virtual void onTokenReceived(const std::string &newToken) = 0;
};

} // namespace protocols
