/*
 * Splits a node's qualified name into prefix and local name, storing its location and namespaces
 * as given.
 */
#include "clientruntime/xml/NodeInfo.h"

#include <algorithm>
#include <array>

namespace clientruntime::xml {

NodeInfo::NodeInfo(
    std::string_view name,
    Location location,
    std::optional<Namespace> namespaceDef,
    std::optional<Namespace> namespace_)
    : location_(location), namespaceDef_(std::move(namespaceDef)), namespaceOfNode_(std::move(namespace_)) {
    // The non-empty pieces between the colons: exactly two are a prefix and a name.
    std::array<std::string_view, 3> pieces;
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= name.size() && count < pieces.size()) {
        const std::size_t colon = std::min(name.find(':', start), name.size());
        if (colon > start) {
            pieces[count++] = name.substr(start, colon - start);
        }
        start = colon + 1;
    }
    // So p:id gives p and id, and a::b gives a and b, while :b (one piece) and a:b:c (three) stay
    // whole, colons included.
    if (count == 2) {
        prefix_ = pieces[0];
        name_ = pieces[1];
    } else {
        name_ = name;
    }
}

} // namespace clientruntime::xml
