#pragma once

#include <string>

namespace app {

// Told by the session time reminder when the session is about to end, and when it has.
class ISessionTimeDelegate {
public:
    virtual ~ISessionTimeDelegate() = default;
    virtual void stopStreamingWithAlert(const std::string &alertMessage, bool shouldNavigateHome) = 0;
    virtual void
    showSessionAboutToEndAlert(const std::string &title, const std::string &message, int remainingSeconds) = 0;
};

} // namespace app
