/*
 * A plain colour value with named constants and a conversion from packed hex, all constexpr.
 * Components are stored as given, neither clamped nor checked.
 */
#pragma once

namespace platform::core {

// An sRGB colour with alpha, components 0...1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // Compares the doubles exactly: fromRgbHex(0x808080) has components of 128 / 255, about 0.502,
    // and so differs from gray().
    friend bool operator==(const Color &, const Color &) = default;

    [[nodiscard]] static constexpr Color clear() { return {0, 0, 0, 0}; }
    [[nodiscard]] static constexpr Color black() { return {0, 0, 0, 1}; }
    [[nodiscard]] static constexpr Color white() { return {1, 1, 1, 1}; }
    [[nodiscard]] static constexpr Color gray() { return {0.5, 0.5, 0.5, 1}; }
    [[nodiscard]] static constexpr Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    [[nodiscard]] static constexpr Color systemBlue() { return {0, 0.478, 1, 1}; }
    [[nodiscard]] static constexpr Color systemRed() { return {1, 0.231, 0.188, 1}; }
    [[nodiscard]] static constexpr Color systemGreen() { return {0.204, 0.78, 0.349, 1}; }
    [[nodiscard]] static constexpr Color labelColor() { return {0, 0, 0, 0.85}; }
    // The platform's fills of a control's background and of a selected control (light appearance).
    [[nodiscard]] static constexpr Color controlBackgroundColor() { return {1, 1, 1, 1}; }
    [[nodiscard]] static constexpr Color selectedControlColor() { return {0.70, 0.84, 1, 1}; }
    // Reads 0xRRGGBB: 0xff8000 gives red 1, green 128 / 255 and blue 0. Bits above the low 24 are
    // dropped, so opacity comes from the alpha argument alone.
    [[nodiscard]] static constexpr Color fromRgbHex(unsigned rgb, double alpha = 1) {
        return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
    }
};

} // namespace platform::core
