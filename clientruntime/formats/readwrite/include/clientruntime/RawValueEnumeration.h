#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace clientruntime {

// An enumeration of the service model that travels as an integer: rawValue() is a case's integer, fromRawValue()
// the case of an integer (none when no case has it).
template <typename E>
concept IntegerRawValueEnumeration = requires(const E value) {
    { value.rawValue() } -> std::integral;
    { E::fromRawValue(value.rawValue()) } -> std::same_as<std::optional<E>>;
};

// An enumeration of the service model that travels as a text: rawValue() is a case's text, fromRawValue() the case
// of a text (none when no case has it).
template <typename E>
concept StringRawValueEnumeration = requires(const E value, std::string_view raw) {
    { value.rawValue() } -> std::convertible_to<std::string_view>;
    { E::fromRawValue(raw) } -> std::same_as<std::optional<E>>;
};

// The case of |raw|; none when no case has it, or when |raw| lies outside the range of the raw value's type (so
// that a 64-bit number read is never cut to a narrower one that some case has).
template <IntegerRawValueEnumeration E> [[nodiscard]] std::optional<E> enumerationOf(std::int64_t raw) {
    using Raw = std::remove_cvref_t<decltype(std::declval<const E &>().rawValue())>;
    if (!std::in_range<Raw>(raw)) {
        return std::nullopt;
    }
    return E::fromRawValue(static_cast<Raw>(raw));
}

} // namespace clientruntime
