#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::remoting {

// A caller's BGRX pixels: rows of |width| pixels, |stride| bytes apart (at least width * 4), top-down.
struct PixelBuffer {
    std::byte *data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;

    [[nodiscard]] bool empty() const noexcept { return data == nullptr || width == 0 || height == 0; }
};

} // namespace platform::remoting
