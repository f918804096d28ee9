#pragma once

#include "platform/remoting/MessageType.h"

namespace platform::remoting {

// The client prefers relative pointer motion, or no longer does.
struct PointerModeRequest {
    static constexpr MessageType kType = MessageType::pointerModeRequest;

    bool relative = false;

    template <typename M, typename V> static void fields(M &m, V &v) { v.flag("relative", m.relative); }
};

} // namespace platform::remoting
