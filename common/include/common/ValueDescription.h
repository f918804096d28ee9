#pragma once

#include <concepts>
#include <string>
#include <typeinfo>

namespace common {

// The demangled name of a type, as written in the code ("services::LanguageEntity").
[[nodiscard]] std::string typeDisplayName(const std::type_info &type);

// The text that names |value| in error messages: its own description() when it has one, else its type's name.
template <class T> [[nodiscard]] std::string describeValue(const T &value) {
    if constexpr (requires {
                      { value.description() } -> std::convertible_to<std::string>;
                  }) {
        return value.description();
    } else {
        return typeDisplayName(typeid(T));
    }
}

} // namespace common
