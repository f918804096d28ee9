#pragma once

namespace platform::ui {

// The system font at a size.
struct Font {
    double pointSize = 13;
    bool bold = false;
    friend bool operator==(const Font &, const Font &) = default;
    [[nodiscard]] static constexpr Font systemFont(double size) { return {size, false}; }
    [[nodiscard]] static constexpr Font boldSystemFont(double size) { return {size, true}; }
};

} // namespace platform::ui
