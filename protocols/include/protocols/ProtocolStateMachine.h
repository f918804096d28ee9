#pragma once

#include "protocols/ProtcolStateChangeDelegate.h"
#include "protocols/ProtocolDisconnectReason.h"
#include "protocols/ProtocolEventNotification.h"
#include "protocols/ProtocolState.h"

#include "platform/logging/Logger.h"

#include <atomic>
#include <memory>
#include <string>

namespace protocols {

// The state of one adapter session. Every change is stored, logged, checked against the next-state table and
// handed to the delegate as a ProtocolStateChange on the calling thread; a transition the table does not allow is
// only logged as a warning. Adapters call it from library threads: the state is swapped in one atomic exchange,
// and no lock is taken.
//
// The delegate (the viewer manager, which owns the adapter and so this machine) is held weakly; once it is gone,
// changes are still stored and logged.
class ProtocolStateMachine {
public:
    explicit ProtocolStateMachine(std::weak_ptr<ProtcolStateChangeDelegate> stateChangeDelegate);
    ProtocolStateMachine(
        std::weak_ptr<ProtcolStateChangeDelegate> stateChangeDelegate, platform::logging::Logger logger);
    ProtocolStateMachine(const ProtocolStateMachine &) = delete;
    ProtocolStateMachine &operator=(const ProtocolStateMachine &) = delete;

    // Disconnected after construction.
    [[nodiscard]] ProtocolState getState() const { return state_.load(); }
    [[nodiscard]] ProtocolState state() const { return getState(); }
    [[nodiscard]] const std::weak_ptr<ProtcolStateChangeDelegate> &stateChangeDelegate() const {
        return stateChangeDelegate_;
    }

    // Stores `newState` first. A repeated state returns at once: nothing logged, no record, no call. Otherwise
    // logs the change, warns about a transition outside the table, and calls the delegate with a record that
    // carries `disconnectReason` only when `newState` is disconnected (where a missing reason is warned about).
    void setState(
        ProtocolState newState,
        std::string transport,
        bool fallback = false,
        int retriesBeforeFallback = 0,
        std::shared_ptr<ProtocolDisconnectReason> disconnectReason = nullptr);

    // Hands the event unchanged to the delegate; the state is neither read nor changed, nothing is logged.
    void notifyEvent(const std::shared_ptr<ProtocolEventNotification> &event);

    // Whether the next-state table lets `to` follow `from`.
    [[nodiscard]] static bool isAllowedTransition(ProtocolState from, ProtocolState to);

private:
    std::atomic<ProtocolState> state_{ProtocolState::disconnected};
    std::weak_ptr<ProtcolStateChangeDelegate> stateChangeDelegate_;
    platform::logging::Logger logger_;
};

} // namespace protocols
