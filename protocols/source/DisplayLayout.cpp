#include "protocols/DisplayLayout.h"

namespace protocols {

std::string DisplayLayout::toString() const {
    std::string text;
    for (const auto &head : heads) {
        if (!text.empty()) {
            text += ",\n";
        }
        text += "\thead[" + head->name + "]: " + head->toString();
    }
    return text;
}

} // namespace protocols
