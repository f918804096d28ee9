#pragma once

#include "platform/remoting/MessageType.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::remoting {

// The remote cursor: the standard arrow, a BGRA image with its hot spot, or hidden.
struct CursorShape {
    static constexpr MessageType kType = MessageType::cursorShape;

    enum class Kind : std::uint8_t { arrow = 0, image = 1, hidden = 2 };

    Kind kind = Kind::arrow;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t hotX = 0;
    std::uint16_t hotY = 0;
    std::span<const std::byte> pixels;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u8("kind", m.kind, 0, 2);
        v.zero8("reserved");
        v.u16("width", m.width, 0, 256);
        v.u16("height", m.height, 0, 256);
        v.u16("hotX", m.hotX, 0, 255);
        v.u16("hotY", m.hotY, 0, 255);
        v.rest("pixels", m.pixels);
    }
    // An image of 1..256 square pixels with its hot spot inside and width * height * 4 bytes; the other kinds all
    // zero and empty.
    void check() const;
};

} // namespace platform::remoting
