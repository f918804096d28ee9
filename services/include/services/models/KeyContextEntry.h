#pragma once

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services {

// One pair of an outbound key context.
struct KeyContextEntry {
    std::optional<std::string> key;
    std::optional<std::string> value;

    explicit KeyContextEntry(
        std::optional<std::string> key = std::nullopt, std::optional<std::string> value = std::nullopt)
        : key(std::move(key)), value(std::move(value)) {}

    template <class Fields> void fields(Fields &f) {
        f("key", key);
        f("value", value);
    }

    friend bool operator==(const KeyContextEntry &, const KeyContextEntry &) = default;
};

} // namespace services
