#pragma once

#include <string>

namespace services {
struct UserPoolInfoEntity;
}

namespace app {

// Renews a user-pool session's id token before it expires and hands it to the portal.
class IUserpoolManager {
public:
    virtual ~IUserpoolManager() = default;
    // Returns at once and throws nothing; |apiEndpoint|: the portal's endpoint.
    virtual void
    startUserpoolTimer(const services::UserPoolInfoEntity &userPoolInfo, const std::string &apiEndpoint) = 0;
};

} // namespace app
