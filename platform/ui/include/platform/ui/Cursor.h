#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <memory>
#include <span>

namespace platform::ui {

// A pointer shape: an image with its hot spot, or the standard arrow. Immutable; any thread.
class Cursor {
public:
    Cursor(std::shared_ptr<const Image> image, Point hotSpot) : image_(std::move(image)), hotSpot_(hotSpot) {}

    // The platform's standard arrow, one for the process.
    [[nodiscard]] static std::shared_ptr<Cursor> arrow();

    // The image of a 1-bit AND/XOR cursor, |width| x |height| pixels, each plane's rows padded to 32-bit words and
    // its pixels running from each byte's least significant bit: AND 0 shows XOR as black (0) or white (1), AND 1
    // shows transparent for XOR 0 and black, for want of inverting the screen, for XOR 1. None when a plane holds
    // fewer bytes than its rows.
    [[nodiscard]] static std::shared_ptr<Image> imageFromMasks(
        std::span<const std::uint8_t> andPlane, std::span<const std::uint8_t> xorPlane, int width, int height);

    // The image of |width| x |height| BGRA pixels (straight alpha), rows of width * 4 bytes; none when |bgra| holds
    // fewer.
    [[nodiscard]] static std::shared_ptr<Image>
    imageFromBgra(std::span<const std::uint8_t> bgra, int width, int height);

    // None for the arrow.
    [[nodiscard]] const std::shared_ptr<const Image> &image() const { return image_; }
    [[nodiscard]] Point hotSpot() const { return hotSpot_; }
    [[nodiscard]] bool isArrow() const { return image_ == nullptr; }

private:
    std::shared_ptr<const Image> image_;
    Point hotSpot_;
};

} // namespace platform::ui
