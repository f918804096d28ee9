#include "platform/ui/Cursor.h"

#include <cstddef>
#include <vector>

namespace platform::ui {

std::shared_ptr<Cursor> Cursor::arrow() {
    static const auto arrow = std::make_shared<Cursor>(nullptr, Point{});
    return arrow;
}

std::shared_ptr<Image> Cursor::imageFromMasks(
    std::span<const std::uint8_t> andPlane, std::span<const std::uint8_t> xorPlane, int width, int height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const std::size_t planeSize = stride * static_cast<std::size_t>(height);
    if (andPlane.size() < planeSize || xorPlane.size() < planeSize) {
        return nullptr;
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            std::size_t bit = row * stride * 8 + x;
            bool a = ((andPlane[bit / 8] >> (bit % 8)) & 1) != 0;
            bool o = ((xorPlane[bit / 8] >> (bit % 8)) & 1) != 0;
            std::uint8_t *p = &rgba[(row * static_cast<std::size_t>(width) + x) * 4];
            if (a && !o) {
                continue; // transparent
            }
            std::uint8_t level = !a && o ? 255 : 0;
            p[0] = p[1] = p[2] = level;
            p[3] = 255;
        }
    }
    return std::make_shared<Image>(width, height, std::move(rgba));
}

std::shared_ptr<Image> Cursor::imageFromBgra(std::span<const std::uint8_t> bgra, int width, int height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (bgra.size() < pixels * 4) {
        return nullptr;
    }
    std::vector<std::uint8_t> rgba(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba[i * 4 + 0] = bgra[i * 4 + 2];
        rgba[i * 4 + 1] = bgra[i * 4 + 1];
        rgba[i * 4 + 2] = bgra[i * 4 + 0];
        rgba[i * 4 + 3] = bgra[i * 4 + 3];
    }
    return std::make_shared<Image>(width, height, std::move(rgba));
}

} // namespace platform::ui
