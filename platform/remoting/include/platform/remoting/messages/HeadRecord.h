#pragma once

#include <cstdint>
#include <string_view>

namespace platform::remoting {

// One head (remote monitor) of a layout request or a layout.
struct HeadRecord {
    std::uint16_t id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t dpi = 0;
    std::uint16_t scale = 0;
    bool primary = false;
    std::uint8_t rotation = 0;
    std::string_view name;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u16("id", m.id, 0, 0xFFFF);
        v.i32("x", m.x);
        v.i32("y", m.y);
        v.u32("width", m.width, 1, 16384);
        v.u32("height", m.height, 1, 16384);
        v.u32("dpi", m.dpi);
        v.u16("scale", m.scale, 0, 0xFFFF);
        v.flag("primary", m.primary);
        v.u8("rotation", m.rotation, 0, 3);
        v.text16("name", m.name, 0, 64);
    }
};

} // namespace platform::remoting
