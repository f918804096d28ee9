#pragma once

#include "platform/core/Size.h"

#include <ostream>

namespace platform::ui {

// Points, y up: a frame's origin is its lower-left corner in its parent's coordinates (for a window, in the
// screen space whose origin is the lower-left corner of the primary screen).
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

using Size = platform::core::Size;

struct Rect {
    Point origin;
    Size size;

    [[nodiscard]] double minX() const { return origin.x; }
    [[nodiscard]] double minY() const { return origin.y; }
    [[nodiscard]] double maxX() const { return origin.x + size.width; }
    [[nodiscard]] double maxY() const { return origin.y + size.height; }
    [[nodiscard]] bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    friend bool operator==(const Rect &, const Rect &) = default;
};

inline std::ostream &operator<<(std::ostream &out, const Point &p) {
    return out << "(" << p.x << ", " << p.y << ")";
}
// "{{x, y}, {w, h}}", the way frames appear in the log.
inline std::ostream &operator<<(std::ostream &out, const Rect &r) {
    return out << "{{" << r.origin.x << ", " << r.origin.y << "}, {" << r.size.width << ", " << r.size.height << "}}";
}

} // namespace platform::ui
