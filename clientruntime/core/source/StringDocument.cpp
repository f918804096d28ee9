/*
 * Writes a string document in quotes, with a backslash before each quote and each backslash in it.
 */
#include "clientruntime/StringDocument.h"

namespace clientruntime {

std::string StringDocument::description() const {
    std::string out = "StringDocument(value: \"";
    for (char c : value_) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += "\")";
    return out;
}

} // namespace clientruntime
