#pragma once

#include "platform/remoting/MessageType.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::remoting {

// One rectangle of BGRX pixels of a head, raw or as one zstd frame.
struct FrameTile {
    static constexpr MessageType kType = MessageType::frameTile;

    enum class Encoding : std::uint8_t { raw = 0, zstd = 1 };

    std::uint16_t headId = 0;
    Encoding encoding = Encoding::raw;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::span<const std::byte> data;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u16("headId", m.headId, 0, 0xFFFF);
        v.u8("encoding", m.encoding, 0, 1);
        v.zero8("reserved");
        v.u16("x", m.x, 0, 0xFFFF);
        v.u16("y", m.y, 0, 0xFFFF);
        v.u16("width", m.width, 1, 0xFFFF);
        v.u16("height", m.height, 1, 0xFFFF);
        v.rest("data", m.data);
    }
    // At most 16 MiB of pixels; raw data of exactly width * height * 4 bytes; zstd data of exactly one frame that
    // states that content size. Whether it really inflates to it shows when it is decoded (TileDecoder).
    void check() const;

    [[nodiscard]] std::size_t pixelBytes() const { return std::size_t{width} * height * 4; }
};

} // namespace platform::remoting
