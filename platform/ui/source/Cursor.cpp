/*
 * Makes mouse cursors, either one of two shared built-in kinds or an image with a hot spot. Mask
 * planes and BGRA pixels are converted to RGBA images, the layout that scaled() and the comparison
 * work on. The converters return null for input that is too small, while fromBgra() and scaled()
 * throw on bad arguments.
 */
#include "platform/ui/Cursor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace platform::ui {

namespace {

// Longest side, in pixels, that a scaled cursor image may have.
constexpr double kMaxScaledSide = 1024;

} // namespace

// A null image yields the arrow kind. kind_ tests the pointer before image_ moves it away, which
// relies on kind_ being declared first in the class.
Cursor::Cursor(std::shared_ptr<const Image> image, Point hotSpot)
    : kind_(image ? Kind::image : Kind::arrow), image_(std::move(image)), hotSpot_(hotSpot) {}

std::shared_ptr<Cursor> Cursor::arrow() {
    static const auto arrow = std::shared_ptr<Cursor>(new Cursor(Kind::arrow));
    return arrow;
}

std::shared_ptr<Cursor> Cursor::hidden() {
    static const auto hidden = std::shared_ptr<Cursor>(new Cursor(Kind::hidden));
    return hidden;
}

std::shared_ptr<Cursor> Cursor::fromBgra(std::span<const std::uint8_t> bgra, int width, int height, Point hotSpot) {
    // The negated comparisons also reject NaN. The size must match exactly, so a 2 by 2 image
    // needs 16 bytes.
    if (width <= 0 || height <= 0 || !(hotSpot.x >= 0 && hotSpot.x < width) ||
        !(hotSpot.y >= 0 && hotSpot.y < height) ||
        bgra.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        throw std::invalid_argument("a cursor image needs its pixels and a hot spot inside it");
    }
    return std::make_shared<Cursor>(imageFromBgra(bgra, width, height), hotSpot);
}

std::shared_ptr<Image> Cursor::imageFromMasks(
    std::span<const std::uint8_t> andPlane, std::span<const std::uint8_t> xorPlane, int width, int height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    // Rows are padded to whole 32-bit units: a width of 32 takes 4 bytes, a width of 33 takes 8.
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const std::size_t planeSize = stride * static_cast<std::size_t>(height);
    if (andPlane.size() < planeSize || xorPlane.size() < planeSize) {
        return nullptr;
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            std::size_t bit = row * stride * 8 + x;
            // The lowest bit of a byte is the leftmost pixel, so bit 10 is found in byte 1 after a
            // shift by 2.
            bool a = ((andPlane[bit / 8] >> (bit % 8)) & 1) != 0;
            bool o = ((xorPlane[bit / 8] >> (bit % 8)) & 1) != 0;
            std::uint8_t *p = &rgba[(row * static_cast<std::size_t>(width) + x) * 4];
            if (a && !o) {
                continue; // transparent
            }
            // Only a clear AND bit with a set XOR bit gives white. Both clear gives black, and so
            // do both set, since RGBA has no way to invert the screen.
            std::uint8_t level = !a && o ? 255 : 0;
            p[0] = p[1] = p[2] = level;
            p[3] = 255;
        }
    }
    return std::make_shared<Image>(width, height, std::move(rgba));
}

// Swaps blue and red and copies alpha unchanged; bytes beyond the last pixel are ignored.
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

std::shared_ptr<Cursor> Cursor::scaled(double sx, double sy) const {
    if (!std::isfinite(sx) || !std::isfinite(sy) || !(sx > 0) || !(sy > 0)) {
        throw std::invalid_argument("cursor scale out of range");
    }
    // The built-in kinds have no pixels to scale, so the shared instance is returned.
    if (kind_ != Kind::image) {
        return kind_ == Kind::arrow ? arrow() : hidden();
    }
    const int width = image_->width();
    const int height = image_->height();
    // Checked before rounding, so the results fit in an int.
    if (width * sx > kMaxScaledSide || height * sy > kMaxScaledSide) {
        throw std::invalid_argument("cursor scale out of range");
    }
    // Small scales must not lose the image: 3 * 0.1 rounds to 0 and becomes 1.
    const auto w = std::max(1, static_cast<int>(std::lround(width * sx)));
    const auto h = std::max(1, static_cast<int>(std::lround(height * sy)));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const auto &in = image_->rgba();
    // If the source has too few bytes, the copy is skipped and the result stays fully transparent.
    const bool complete = in.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    for (int y = 0; complete && y < h; ++y) {
        const int from = std::min(height - 1, static_cast<int>(static_cast<long long>(y) * height / h));
        for (int x = 0; x < w; ++x) {
            // Picks the source column by integer division: from width 2 to width 4, columns 0 to 3
            // read 0, 0, 1, 1. The wider type keeps the product from overflowing.
            const int sxPixel = std::min(width - 1, static_cast<int>(static_cast<long long>(x) * width / w));
            std::memcpy(
                &out[(static_cast<std::size_t>(y) * w + x) * 4],
                &in[(static_cast<std::size_t>(from) * width + sxPixel) * 4],
                4);
        }
    }
    // Rounding can push the hot spot outside: width 5 at scale 0.25 becomes 1, and a hot spot at x
    // 4 becomes 1, which is clamped to 0.
    const Point hot{
        std::clamp(std::floor(hotSpot_.x * sx), 0.0, static_cast<double>(w - 1)),
        std::clamp(std::floor(hotSpot_.y * sy), 0.0, static_cast<double>(h - 1))};
    return std::make_shared<Cursor>(std::make_shared<const Image>(w, h, std::move(out)), hot);
}

bool operator==(const Cursor &a, const Cursor &b) {
    if (a.kind_ != b.kind_ || !(a.hotSpot_ == b.hotSpot_)) {
        return false;
    }
    // Built-in kinds have no pixels to compare, and a shared image needs no comparison byte by
    // byte.
    if (a.kind_ != Cursor::Kind::image || a.image_ == b.image_) {
        return true;
    }
    return a.image_->width() == b.image_->width() && a.image_->height() == b.image_->height() &&
           a.image_->rgba() == b.image_->rgba();
}

} // namespace platform::ui
