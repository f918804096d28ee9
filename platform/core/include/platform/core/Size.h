#pragma once

#include <ostream>

namespace platform::core {

// A width and a height in points.
struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size &, const Size &) = default;
};

inline std::ostream &operator<<(std::ostream &out, const Size &s) {
    return out << "(" << s.width << ", " << s.height << ")";
}

} // namespace platform::core
