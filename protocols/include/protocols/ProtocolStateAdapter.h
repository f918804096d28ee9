#pragma once

#include "protocols/ProtocolState.h"

namespace protocols {

class ProtocolStateAdapter {
public:
    virtual ~ProtocolStateAdapter() = default;

    // The current state of the adapter's state machine.
    [[nodiscard]] virtual ProtocolState state() const = 0;
};

} // namespace protocols
