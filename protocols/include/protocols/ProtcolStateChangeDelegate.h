#pragma once

#include "protocols/ProtocolEventNotification.h"
#include "protocols/ProtocolStateChange.h"

#include <memory>

namespace protocols {

// Receives an adapter's state changes and events, synchronously on the thread that changes the state (often a
// library thread); moving work to the main thread is the receiver's business. (The name is spelled so.)
class ProtcolStateChangeDelegate {
public:
    virtual ~ProtcolStateChangeDelegate() = default;

    virtual void onProtocolStateChanged(const std::shared_ptr<ProtocolStateChange> &change) = 0;
    virtual void onProtocolEvent(const std::shared_ptr<ProtocolEventNotification> &event) = 0;
};

} // namespace protocols
