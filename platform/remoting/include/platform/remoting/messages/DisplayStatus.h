#pragma once

#include "platform/remoting/MessageType.h"

#include <cstdint>

namespace platform::remoting {

// The display's status, by the library's status values 0 to 6.
struct DisplayStatus {
    static constexpr MessageType kType = MessageType::displayStatus;

    std::uint8_t status = 0;

    template <typename M, typename V> static void fields(M &m, V &v) { v.u8("status", m.status, 0, 6); }
};

} // namespace platform::remoting
