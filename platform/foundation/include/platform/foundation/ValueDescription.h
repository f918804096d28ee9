#pragma once

#include "platform/core/TypeName.h"

#include <concepts>
#include <string>
#include <typeinfo>

namespace platform::foundation {

// The text that names |value| in error messages: its own description() when it has one, else its type's name.
template <class T> [[nodiscard]] std::string describeValue(const T &value) {
    if constexpr (requires {
                      { value.description() } -> std::convertible_to<std::string>;
                  }) {
        return value.description();
    } else {
        return platform::core::demangledTypeName(typeid(T));
    }
}

} // namespace platform::foundation
