/*
 * Writes a list document as its members' own descriptions joined by commas, so lists within lists
 * are written recursively.
 */
#include "clientruntime/ListDocument.h"

namespace clientruntime {

std::string ListDocument::description() const {
    std::string out = "ListDocument(value: [";
    for (std::size_t i = 0; i < value_.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += value_[i].description();
    }
    out += "])";
    return out;
}

} // namespace clientruntime
