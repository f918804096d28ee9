#pragma once

namespace app {

// A named timer; see IQuorvelTimerFactory.
class IQuorvelTimer {
public:
    virtual ~IQuorvelTimer() = default;
    // Stops the timer. True when there was a scheduled timer to stop (every call after scheduling).
    virtual bool invalidate() = 0;
};

} // namespace app
