#include "protocols/DisplayHead.h"

namespace protocols {

std::string DisplayHead::toString() const {
    return "{x: " + std::to_string(x) + ", y: " + std::to_string(y) + ", size: " + std::to_string(width) + "x" +
           std::to_string(height) + ", isPrimary: " + (isPrimary ? "true" : "false") + ", dpi: " + std::to_string(dpi) +
           "}";
}

} // namespace protocols
