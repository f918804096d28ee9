#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// Best quality (1) or best responsiveness (0), and image scaling (the viewer's high-DPI mode).
struct DisplayMode {
    static constexpr MessageType kType = MessageType::displayMode;

    std::uint8_t streamingMode = 0;
    bool imageScaling = false;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u8("streamingMode", m.streamingMode, 0, 1);
        v.flag("imageScaling", m.imageScaling);
    }
};

} // namespace platform::remoting
