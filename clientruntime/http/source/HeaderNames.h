#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace clientruntime::detail {

// Compares header names as their Unicode lower-case forms (platform::foundation::lowercased): byte by byte while
// both names are ASCII, where that is the same, and through lower-casing only for a name with other characters.
// Made once per search, so the searched name is folded at most once.
class HeaderNameMatcher {
public:
    explicit HeaderNameMatcher(std::string_view name);

    [[nodiscard]] bool matches(std::string_view other) const;

private:
    [[nodiscard]] const std::string &folded() const;

    std::string_view name_;
    mutable std::optional<std::string> folded_;
};

} // namespace clientruntime::detail
