#pragma once

#include <memory>

namespace app {

class IHeartBeatDelegate;

// Pings the portal while an external-SAML session streams and tells its delegate when the checks keep failing.
class IHealthCheckManager {
public:
    virtual ~IHealthCheckManager() = default;
    virtual void configure(std::shared_ptr<IHeartBeatDelegate> heartBeatDelegate) = 0;
    virtual void startHealthCheck(double healthCheckIntervalInSecs) = 0;
    virtual void stopHealthCheck() = 0;
    // The interval callers use when the portal gives none.
    [[nodiscard]] virtual double defaultHealthCheckIntervalInSecs() const = 0;
};

} // namespace app
