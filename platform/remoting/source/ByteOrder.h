#pragma once

#include <cstddef>
#include <cstdint>

// Little-endian loads and stores of the wire's integers.
namespace platform::remoting::byte_order {

inline std::uint64_t load(const std::byte *p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) {
        v = (v << 8) | std::to_integer<std::uint64_t>(p[i]);
    }
    return v;
}

inline void store(std::byte *p, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = static_cast<std::byte>(v & 0xFF);
        v >>= 8;
    }
}

} // namespace platform::remoting::byte_order
