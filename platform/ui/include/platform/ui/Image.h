#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::ui {

// A decoded image: its size in pixels and its pixels as RGBA rows. Immutable; any thread.
class Image {
public:
    // The image the bytes of a PNG, JPEG, GIF, ICO or other format gdk-pixbuf reads hold; none when they hold none.
    [[nodiscard]] static std::shared_ptr<const Image> fromData(const std::vector<std::uint8_t> &data);

    Image(int width, int height, std::vector<std::uint8_t> rgba)
        : width_(width), height_(height), rgba_(std::move(rgba)) {}

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] const std::vector<std::uint8_t> &rgba() const { return rgba_; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> rgba_;
};

} // namespace platform::ui
