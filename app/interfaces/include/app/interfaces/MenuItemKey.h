#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace app {

// The key of the data behind a menu item: its identifier and its tag. Equal when both are.
struct MenuItemKey {
    std::string id;
    std::int64_t tag = 0;

    friend bool operator==(const MenuItemKey &, const MenuItemKey &) = default;
    // "<id>-<tag>".
    [[nodiscard]] std::string description() const { return id + "-" + std::to_string(tag); }
};

} // namespace app

template <> struct std::hash<app::MenuItemKey> {
    std::size_t operator()(const app::MenuItemKey &key) const noexcept {
        std::size_t seed = std::hash<std::string>{}(key.id);
        // The id, then the tag.
        seed ^= std::hash<std::int64_t>{}(key.tag) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
