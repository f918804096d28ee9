/*
 * Compares and hashes a header so that the order of its values does not matter, while the name
 * must match exactly, case included. Both operations sort copies of the values, so the header
 * itself keeps its order.
 */
#include "clientruntime/Header.h"

#include "platform/core/HashCombine.h"

#include <algorithm>

namespace clientruntime {

namespace {

std::vector<std::string> sorted(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return values;
}

} // namespace

bool operator==(const Header &a, const Header &b) {
    if (a.name != b.name || a.value.size() != b.value.size()) {
        return false;
    }
    return sorted(a.value) == sorted(b.value);
}

} // namespace clientruntime

std::size_t std::hash<clientruntime::Header>::operator()(const clientruntime::Header &header) const noexcept {
    using platform::core::hashCombine;
    std::size_t seed = std::hash<std::string>{}(header.name);
    hashCombine(seed, header.value.size());
    // Values {"a", "b"} and {"b", "a"} compare equal, so they must be hashed in sorted order to
    // give the same result.
    for (const std::string &value : clientruntime::sorted(header.value)) {
        hashCombine(seed, std::hash<std::string>{}(value));
    }
    return seed;
}
