/*
 * Carries a device's new audio or webcam state to the delegate; a receiver needing the previous
 * state must remember it.
 */
#pragma once

#include "protocols/ProtocolAVState.h"

namespace protocols {

class ProtocolAVStateChange {
public:
    explicit ProtocolAVStateChange(ProtocolAVState newState) : newState_(newState) {}

    [[nodiscard]] ProtocolAVState getNewState() const { return newState_; }

private:
    ProtocolAVState newState_;
};

} // namespace protocols
