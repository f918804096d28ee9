#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace platform::remoting::testsupport {

// Hand-made wire bytes, for messages the encoder would refuse to write.
class WireBytes {
public:
    WireBytes &u8(std::uint64_t v) { return le(v, 1); }
    WireBytes &u16(std::uint64_t v) { return le(v, 2); }
    WireBytes &u32(std::uint64_t v) { return le(v, 4); }
    WireBytes &u64(std::uint64_t v) { return le(v, 8); }
    WireBytes &text16(std::string_view s) {
        u16(s.size());
        return raw(s);
    }
    WireBytes &text32(std::string_view s) {
        u32(s.size());
        return raw(s);
    }
    WireBytes &raw(std::string_view s) {
        for (char c : s) {
            bytes_.push_back(static_cast<std::byte>(c));
        }
        return *this;
    }
    WireBytes &raw(std::span<const std::byte> b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    WireBytes &fill(std::size_t n, std::uint8_t v) {
        bytes_.insert(bytes_.end(), n, static_cast<std::byte>(v));
        return *this;
    }

    [[nodiscard]] const std::vector<std::byte> &bytes() const { return bytes_; }

    // A whole message: the header (length from |payload| unless given) and the payload.
    static std::vector<std::byte> message(
        std::uint16_t type,
        const WireBytes &payload,
        std::uint16_t channel = 0,
        std::uint16_t flags = 0,
        std::uint16_t reserved = 0) {
        WireBytes m;
        m.u16(type).u16(channel).u16(flags).u16(reserved).u32(payload.bytes().size()).raw(payload.bytes());
        return m.bytes_;
    }

private:
    WireBytes &le(std::uint64_t v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            bytes_.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
        }
        return *this;
    }

    std::vector<std::byte> bytes_;
};

// A zstd frame made by hand (single segment, raw blocks): it states |declared| bytes and holds |blocks|.
inline std::vector<std::byte> handMadeZstdFrame(std::uint64_t declared, std::initializer_list<std::size_t> blocks) {
    WireBytes f;
    f.u32(0xFD2FB528);
    if (declared <= 255) {
        f.u8(0x20).u8(declared); // single segment, one-byte content size
    } else {
        f.u8(0x60).u16(declared - 256); // single segment, two-byte content size
    }
    std::size_t i = 0;
    for (std::size_t size : blocks) {
        bool last = ++i == blocks.size();
        f.u8((last ? 1 : 0) | ((size << 3) & 0xFF)).u8((size >> 5) & 0xFF).u8((size >> 13) & 0xFF);
        f.fill(size, 0x5A);
    }
    return f.bytes();
}

} // namespace platform::remoting::testsupport
