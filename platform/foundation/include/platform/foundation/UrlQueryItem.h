#pragma once

#include <optional>
#include <string>

namespace platform::foundation {

// One "name=value" pair of a query; a pair written without "=" has no value.
struct UrlQueryItem {
    std::string name;
    std::optional<std::string> value;

    friend bool operator==(const UrlQueryItem &, const UrlQueryItem &) = default;
};

} // namespace platform::foundation
