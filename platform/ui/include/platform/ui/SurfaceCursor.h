#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::ui {

// The frame surface's pointer shape, as a value: the standard arrow, none (hidden), or a BGRA image (straight alpha,
// rows top-down) with its hot spot. A value; any thread.
class SurfaceCursor {
public:
    enum class Kind { arrow, hidden, image };

    [[nodiscard]] static SurfaceCursor arrow() { return SurfaceCursor(Kind::arrow); }
    [[nodiscard]] static SurfaceCursor hidden() { return SurfaceCursor(Kind::hidden); }
    // Throws std::invalid_argument unless |bgra| holds width * height * 4 bytes, both sizes are at least 1 and the
    // hot spot lies inside.
    [[nodiscard]] static SurfaceCursor image(
        std::uint32_t width, std::uint32_t height, std::uint32_t hotX, std::uint32_t hotY, std::vector<std::byte> bgra);

    SurfaceCursor() : SurfaceCursor(Kind::arrow) {}

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }
    [[nodiscard]] std::uint32_t hotX() const { return hotX_; }
    [[nodiscard]] std::uint32_t hotY() const { return hotY_; }
    // Empty unless an image.
    [[nodiscard]] const std::vector<std::byte> &pixels() const;

    // The image at |factor| times its size (nearest neighbour, at least one pixel), its hot spot moved with it; the
    // arrow and the hidden cursor are returned as they are. Throws std::invalid_argument for a factor that is not
    // above 0 or gives a side over 1024 pixels.
    [[nodiscard]] SurfaceCursor scaled(double factor) const;

    friend bool operator==(const SurfaceCursor &a, const SurfaceCursor &b);

private:
    explicit SurfaceCursor(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t hotX_ = 0;
    std::uint32_t hotY_ = 0;
    std::shared_ptr<const std::vector<std::byte>> pixels_;
};

} // namespace platform::ui
