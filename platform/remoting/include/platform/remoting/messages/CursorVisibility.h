#pragma once

#include "platform/remoting/MessageType.h"

namespace platform::remoting {

// A PCoIP host shows or hides the cursor; a shown cursor keeps its last shape.
struct CursorVisibility {
    static constexpr MessageType kType = MessageType::cursorVisibility;

    bool visible = true;

    template <typename M, typename V> static void fields(M &m, V &v) { v.flag("visible", m.visible); }
};

} // namespace platform::remoting
