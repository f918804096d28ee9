#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// The idle disconnect is near (seconds left), or the warning is withdrawn.
struct IdleWarning {
    static constexpr MessageType kType = MessageType::idleWarning;

    bool warning = false;
    std::uint32_t secondsLeft = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.flag("state", m.warning);
        v.u32("secondsLeft", m.secondsLeft);
    }
    // A warning has at least one second left; a withdrawal none.
    void check() const;
};

} // namespace platform::remoting
