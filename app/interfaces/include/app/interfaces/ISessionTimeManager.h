#pragma once

#include <memory>

namespace app {

class ISessionTimeDelegate;

// Reminds the user before the session's time runs out.
class ISessionTimeManager {
public:
    virtual ~ISessionTimeManager() = default;
    virtual void configure(std::shared_ptr<ISessionTimeDelegate> sessionTimeDelegate) = 0;
    virtual void startSessionRemainingTimer(int sessionRemainingSeconds) = 0;
};

} // namespace app
