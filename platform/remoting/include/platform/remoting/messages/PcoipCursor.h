#pragma once

#include "platform/remoting/MessageType.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::remoting {

// A PCoIP cursor shape as the host describes it: a colour image (type 0) or AND and XOR planes (type 1), rows padded
// to 32-bit words. The wire bounds only its size; whether the planes fit the shape is the receiver's to judge.
struct PcoipCursor {
    static constexpr MessageType kType = MessageType::pcoipCursor;

    // The largest colour shape: 255 x 255 pixels of 4 bytes.
    static constexpr std::size_t kMaxData = 255u * 255u * 4u;

    std::uint32_t type = 0;
    std::uint8_t hotX = 0;
    std::uint8_t hotY = 0;
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t andDepth = 0;
    std::uint8_t xorDepth = 0;
    std::span<const std::byte> data;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("type", m.type);
        v.u8("hotX", m.hotX, 0, 255);
        v.u8("hotY", m.hotY, 0, 255);
        v.u8("width", m.width, 0, 255);
        v.u8("height", m.height, 0, 255);
        v.u8("andDepth", m.andDepth, 0, 255);
        v.u8("xorDepth", m.xorDepth, 0, 255);
        v.rest("data", m.data);
    }
    // At most kMaxData bytes.
    void check() const;
};

} // namespace platform::remoting
