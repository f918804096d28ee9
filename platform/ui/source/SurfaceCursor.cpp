/*
 * Builds cursors from pixel images and scales them. Image data is checked once in image(), which
 * scaled() also uses for its result, so both paths keep the same rules on size and hot spot. The
 * pixels sit behind a shared pointer to const data.
 */
#include "platform/ui/SurfaceCursor.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace platform::ui {

namespace {

// Gives pixels() something lasting to refer to when a cursor holds none.
const std::vector<std::byte> kNoPixels;

constexpr double kMaxScaledSide = 1024;

} // namespace

SurfaceCursor SurfaceCursor::image(
    std::uint32_t width, std::uint32_t height, std::uint32_t hotX, std::uint32_t hotY, std::vector<std::byte> bgra) {
    if (width == 0 || height == 0 || hotX >= width || hotY >= height ||
        bgra.size() != std::size_t{width} * height * 4) {
        throw std::invalid_argument("a cursor image needs its pixels and a hot spot inside it");
    }
    SurfaceCursor c(Kind::image);
    c.width_ = width;
    c.height_ = height;
    c.hotX_ = hotX;
    c.hotY_ = hotY;
    c.pixels_ = std::make_shared<const std::vector<std::byte>>(std::move(bgra));
    return c;
}

const std::vector<std::byte> &SurfaceCursor::pixels() const {
    return pixels_ ? *pixels_ : kNoPixels;
}

SurfaceCursor SurfaceCursor::scaled(double factor) const {
    // The negated test also rejects NaN, for which any comparison is false.
    if (!(factor > 0) || width_ * factor > kMaxScaledSide || height_ * factor > kMaxScaledSide) {
        throw std::invalid_argument("cursor scale out of range");
    }
    if (kind_ != Kind::image) {
        return *this;
    }
    const auto w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(width_ * factor)));
    const auto h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(height_ * factor)));
    std::vector<std::byte> out(std::size_t{w} * h * 4);
    const auto &in = *pixels_;
    for (std::uint32_t y = 0; y < h; ++y) {
        // Takes the nearest source row at or above: from 4 rows to 2, row 1 reads source row 2.
        const auto sy = std::min(height_ - 1, static_cast<std::uint32_t>(y * std::size_t{height_} / h));
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto sx = std::min(width_ - 1, static_cast<std::uint32_t>(x * std::size_t{width_} / w));
            std::memcpy(&out[(std::size_t{y} * w + x) * 4], &in[(std::size_t{sy} * width_ + sx) * 4], 4);
        }
    }
    // Rounding can leave the hot spot outside: width 5 at factor 0.25 becomes 1, while hot x 4
    // becomes 1, so it is held at 0.
    const auto hx = std::min(w - 1, static_cast<std::uint32_t>(hotX_ * factor));
    const auto hy = std::min(h - 1, static_cast<std::uint32_t>(hotY_ * factor));
    return image(w, h, hx, hy, std::move(out));
}

bool operator==(const SurfaceCursor &a, const SurfaceCursor &b) {
    // Pixels are compared by content, so separate but identical buffers are equal.
    return a.kind_ == b.kind_ && a.width_ == b.width_ && a.height_ == b.height_ && a.hotX_ == b.hotX_ &&
           a.hotY_ == b.hotY_ && a.pixels() == b.pixels();
}

} // namespace platform::ui
