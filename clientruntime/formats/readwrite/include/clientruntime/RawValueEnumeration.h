#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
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

// An enumeration of either kind.
template <typename E>
concept RawValueEnumeration = IntegerRawValueEnumeration<E> || StringRawValueEnumeration<E>;

// The case of |raw|; none when no case has it, or when |raw| lies outside the range of the raw value's type (so
// that a 64-bit number read is never cut to a narrower one that some case has).
template <IntegerRawValueEnumeration E> [[nodiscard]] std::optional<E> enumerationOf(std::int64_t raw) {
    using Raw = std::remove_cvref_t<decltype(std::declval<const E &>().rawValue())>;
    if (!std::in_range<Raw>(raw)) {
        return std::nullopt;
    }
    return E::fromRawValue(static_cast<Raw>(raw));
}

// For the formats: the case a reader's integer (readIntIfPresent) or text (readStringIfPresent) stands for.
template <RawValueEnumeration E, typename R> [[nodiscard]] std::optional<E> readEnumeration(const R &reader) {
    if constexpr (IntegerRawValueEnumeration<E>) {
        const std::optional<std::int64_t> raw = reader.readIntIfPresent();
        return raw ? enumerationOf<E>(*raw) : std::nullopt;
    } else {
        const std::optional<std::string> text = reader.readStringIfPresent();
        return text ? E::fromRawValue(*text) : std::nullopt;
    }
}

// For the formats: a present case written as its raw value, by the writer's writeInt or writeString.
template <typename W, RawValueEnumeration E> void writeEnumeration(W &writer, const std::optional<E> &value) {
    if (!value) {
        return;
    }
    if constexpr (IntegerRawValueEnumeration<E>) {
        writer.writeInt(static_cast<std::int64_t>(value->rawValue()));
    } else {
        writer.writeString(std::string(std::string_view(value->rawValue())));
    }
}

} // namespace clientruntime
