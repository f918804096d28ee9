#pragma once

#include <string>

namespace app {

// Told by the health check when the portal keeps failing its pings.
class IHeartBeatDelegate {
public:
    virtual ~IHeartBeatDelegate() = default;
    virtual void stopStreamingWithAlert(const std::string &alertMessage, bool shouldNavigateHome) = 0;
};

} // namespace app
