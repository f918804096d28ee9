#pragma once

#include <optional>
#include <string>

namespace services::ClientRuntime {

// A coding key that carries a text; it never carries an index.
struct Key {
    std::string stringValue;
    std::optional<int> intValue;

    explicit Key(std::string text) : stringValue(std::move(text)) {}
    [[nodiscard]] static std::optional<Key> fromStringValue(std::string text) { return Key(std::move(text)); }
    [[nodiscard]] static std::optional<Key> fromIntValue(int) { return std::nullopt; }

    [[nodiscard]] const std::string &description() const { return stringValue; }

    friend bool operator==(const Key &, const Key &) = default;
};

} // namespace services::ClientRuntime
