#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace protocols {

class ProtocolNotificationHandlerDelegate {
public:
    virtual ~ProtocolNotificationHandlerDelegate() = default;

    // When the session will be disconnected for inactivity; none when the warning is withdrawn.
    virtual void onHandleIdleWarningNotification(std::optional<std::chrono::system_clock::time_point> disconnectAt) = 0;
    // The printed document's resource id.
    virtual void onHandlePrintJobNotification(const std::string &resourceId) = 0;
};

} // namespace protocols
