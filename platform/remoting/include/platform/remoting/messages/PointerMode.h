#pragma once

#include "platform/remoting/MessageType.h"

namespace platform::remoting {

// The server's pointer state: whether relative motion is supported and whether it is in use.
struct PointerMode {
    static constexpr MessageType kType = MessageType::pointerMode;

    bool relativeSupported = false;
    bool relativeActive = false;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.flag("relativeSupported", m.relativeSupported);
        v.flag("relativeActive", m.relativeActive);
    }
    // Active only where supported.
    void check() const;
};

} // namespace platform::remoting
