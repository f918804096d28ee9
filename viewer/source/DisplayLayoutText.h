/*
 * Formats numbers, sizes and rectangles for the log lines of the display layout code, with size()
 * and rect() both built on number().
 */
#pragma once

#include "platform/ui/Geometry.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace viewer::layouttext {

// A number as the layout's log lines write it: "1920.0", "1600.5".
inline std::string number(double value) {
    char buffer[64];
    // Whole numbers below 1e15 get one decimal; the rest, including infinity and NaN, go through
    // %g, which keeps six significant digits.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.1f", value);
    } else {
        std::snprintf(buffer, sizeof buffer, "%g", value);
    }
    return buffer;
}

// "(1920.0, 1080.0)".
inline std::string size(platform::ui::Size s) {
    return "(" + number(s.width) + ", " + number(s.height) + ")";
}

// "(0.0, 0.0, 1920.0, 1080.0)".
inline std::string rect(const platform::ui::Rect &r) {
    return "(" + number(r.origin.x) + ", " + number(r.origin.y) + ", " + number(r.size.width) + ", " +
           number(r.size.height) + ")";
}

} // namespace viewer::layouttext
