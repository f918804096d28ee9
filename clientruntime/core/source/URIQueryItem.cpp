/*
 * Joins query items into a query string, splits such a string into items, and compares and
 * converts lists of them for the URI types. Joining and splitting neither encode nor decode, so
 * names and values must already be in the form the query needs. A missing value and an empty one
 * are kept apart throughout: "a" has none, "a=" has an empty one.
 */
#include "clientruntime/URIQueryItem.h"

#include "clientruntime/PercentEncoding.h"

#include "platform/core/HashCombine.h"

#include <algorithm>

namespace clientruntime {

std::optional<std::string> queryString(const std::vector<URIQueryItem> &items) {
    if (items.empty()) {
        return std::nullopt;
    }
    std::string out;
    for (const URIQueryItem &item : items) {
        // Addresses are compared, not contents, so an item equal to the first one still gets its
        // separator.
        if (&item != &items.front()) {
            out += '&';
        }
        out += item.name;
        if (item.value) {
            out += '=';
            out += *item.value;
        }
    }
    return out;
}

std::vector<URIQueryItem> encodedQueryItems(std::string_view query) {
    std::vector<URIQueryItem> items;
    if (query.empty()) {
        return items;
    }
    for (;;) {
        const std::string_view piece = query.substr(0, query.find('&'));
        // Only the first "=" divides a piece: "a=b=c" is the name "a" with the value "b=c".
        const std::size_t equals = piece.find('=');
        items.push_back(
            {std::string(piece.substr(0, equals)),
             equals == std::string_view::npos ? std::nullopt : std::optional<std::string>(piece.substr(equals + 1))});
        // The last piece is as long as what is left of the query. After a trailing "&" what is
        // left is empty, so "a&" gives "a" and then an item with an empty name.
        if (piece.size() == query.size()) {
            return items;
        }
        query.remove_prefix(piece.size() + 1);
    }
}

bool containsPercentEncode(const std::vector<URIQueryItem> &items) {
    return std::any_of(items.begin(), items.end(), [](const URIQueryItem &item) {
        return isPercentEncoded(item.name) || (item.value && isPercentEncoded(*item.value));
    });
}

std::vector<platform::foundation::UrlQueryItem> toURLQueryItems(const std::vector<URIQueryItem> &items) {
    std::vector<platform::foundation::UrlQueryItem> out;
    out.reserve(items.size());
    for (const URIQueryItem &item : items) {
        out.push_back({item.name, item.value});
    }
    return out;
}

} // namespace clientruntime

std::size_t std::hash<clientruntime::URIQueryItem>::operator()(const clientruntime::URIQueryItem &item) const noexcept {
    std::size_t seed = std::hash<std::string>{}(item.name);
    // Mixing in the presence makes a missing value and an empty one feed different input to the
    // hash.
    platform::core::hashCombine(seed, item.value.has_value());
    if (item.value) {
        platform::core::hashCombine(seed, std::hash<std::string>{}(*item.value));
    }
    return seed;
}
