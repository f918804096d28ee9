#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <memory>
#include <span>

namespace platform::ui {

// A pointer shape: the standard arrow, none (hidden), or an image (RGBA, straight alpha, rows top-down) with its
// hot spot in pixels from the top-left corner. Handed round by shared pointer; immutable, so any thread.
class Cursor {
public:
    enum class Kind { arrow, hidden, image };

    // An image cursor; a null image gives the arrow.
    Cursor(std::shared_ptr<const Image> image, Point hotSpot);

    // The platform's standard arrow and the hidden cursor, one of each for the process.
    [[nodiscard]] static std::shared_ptr<Cursor> arrow();
    [[nodiscard]] static std::shared_ptr<Cursor> hidden();
    // A cursor of |width| x |height| BGRA pixels (straight alpha, rows of width * 4 bytes). Throws
    // std::invalid_argument unless |bgra| holds exactly those bytes, both sides are at least 1 and the hot spot lies
    // inside.
    [[nodiscard]] static std::shared_ptr<Cursor>
    fromBgra(std::span<const std::uint8_t> bgra, int width, int height, Point hotSpot);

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

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] bool isArrow() const { return kind_ == Kind::arrow; }
    [[nodiscard]] bool isHidden() const { return kind_ == Kind::hidden; }
    // None unless an image cursor.
    [[nodiscard]] const std::shared_ptr<const Image> &image() const { return image_; }
    [[nodiscard]] Point hotSpot() const { return hotSpot_; }

    // The image at |sx| by |sy| times its size (nearest neighbour, at least one pixel a side), its hot spot moved
    // with it and kept inside; the arrow and the hidden cursor come back as they are. Throws std::invalid_argument
    // for a factor that is not finite and above 0, or that gives a side over 1024 pixels.
    [[nodiscard]] std::shared_ptr<Cursor> scaled(double sx, double sy) const;

    // Same kind, hot spot and pixels.
    friend bool operator==(const Cursor &a, const Cursor &b);

private:
    explicit Cursor(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::shared_ptr<const Image> image_;
    Point hotSpot_;
};

} // namespace platform::ui
