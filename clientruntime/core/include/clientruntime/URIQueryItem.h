#pragma once

#include "platform/foundation/UrlQueryItem.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clientruntime {

// One name and value of a query; a value that is absent writes the name alone, an empty one "name=".
struct URIQueryItem {
    std::string name;
    std::optional<std::string> value;

    friend bool operator==(const URIQueryItem &, const URIQueryItem &) = default;
};

// "a=1&b&c=": each item's name, then "=" and its value when it has one, joined by "&", as they stand (nothing is
// encoded); none for no items.
[[nodiscard]] std::optional<std::string> queryString(const std::vector<URIQueryItem> &items);

// The items of a percent-encoded query ("a=1&b&c="), split at each "&" and each piece at its first "=", left
// encoded: the reverse of queryString. None for an empty query.
[[nodiscard]] std::vector<URIQueryItem> encodedQueryItems(std::string_view query);

// Whether any name or value is already percent-encoded (isPercentEncoded).
[[nodiscard]] bool containsPercentEncode(const std::vector<URIQueryItem> &items);

// The items as the URL components' query items, names and values unchanged.
[[nodiscard]] std::vector<platform::foundation::UrlQueryItem> toURLQueryItems(const std::vector<URIQueryItem> &items);

} // namespace clientruntime

template <> struct std::hash<clientruntime::URIQueryItem> {
    std::size_t operator()(const clientruntime::URIQueryItem &item) const noexcept;
};
