/*
 * Looks members up by key, where an absent key gives nullopt and no error, and writes the map with
 * its members' own descriptions.
 */
#include "clientruntime/StringMapDocument.h"

namespace clientruntime {

std::optional<Document> StringMapDocument::getMember(std::string_view name) const {
    auto found = value_.find(std::string(name));
    return found != value_.end() ? std::optional<Document>(found->second) : std::nullopt;
}

std::string StringMapDocument::description() const {
    // The loop below would write "[]", which is how an empty list looks.
    if (value_.empty()) {
        return "StringMapDocument(value: [:])";
    }
    std::string out = "StringMapDocument(value: [";
    bool first = true;
    for (const auto &[key, member] : value_) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += "\"" + key + "\": " + member.description();
    }
    out += "])";
    return out;
}

} // namespace clientruntime
