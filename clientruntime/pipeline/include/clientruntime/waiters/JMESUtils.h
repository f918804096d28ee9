#pragma once

#include "clientruntime/RawValueEnumeration.h"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace clientruntime::waiters {

namespace detail {

template <typename T> struct OptionalValue { using type = T; };
template <typename T> struct OptionalValue<std::optional<T>> { using type = T; };
// A side's value type, plain or optional.
template <typename T> using SideValue = typename OptionalValue<std::remove_cvref_t<T>>::type;

template <typename T>
concept CharacterType = std::same_as<T, char> || std::same_as<T, signed char> || std::same_as<T, unsigned char> ||
    std::same_as<T, wchar_t> || std::same_as<T, char8_t> || std::same_as<T, char16_t> || std::same_as<T, char32_t>;

template <typename T>
concept BooleanSide = std::same_as < SideValue<T>,
bool > ;
template <typename T>
concept IntegerSide = std::integral<SideValue<T>> && !std::same_as<SideValue<T>, bool> && !CharacterType<SideValue<T>>;
template <typename T>
concept DoubleSide = std::floating_point<SideValue<T>>;
template <typename T>
concept TextSide = std::convertible_to<SideValue<T>, std::string_view> && !std::is_enum_v<SideValue<T>>;
template <typename T>
concept EnumerationSide = StringRawValueEnumeration<SideValue<T>> && !TextSide<T>;

template <typename F, typename T>
concept OptionalComparator = std::predicate < F &,
        const std::optional<T>
&, const std::optional<T> & > ;
// A comparator of present values only; one that also takes optionals counts as an optional comparator.
template <typename F, typename T>
concept PlainComparator = std::predicate<F &, const T &, const T &> && !OptionalComparator<F, T>;

template <typename T> std::optional<bool> toBoolean(const T &side) {
    return side;
}

template <typename T> std::optional<double> toDouble(const T &side) {
    if constexpr (std::same_as<std::remove_cvref_t<T>, SideValue<T>>) {
        return static_cast<double>(side);
    } else {
        return side ? std::optional<double>(static_cast<double>(*side)) : std::nullopt;
    }
}

template <typename T> std::optional<std::string> toText(const T &side) {
    if constexpr (std::same_as<std::remove_cvref_t<T>, SideValue<T>>) {
        if constexpr (std::is_pointer_v<std::remove_cvref_t<T>>) {
            if (side == nullptr) {
                return std::nullopt;
            }
        }
        return std::string(std::string_view(side));
    } else {
        return side ? std::optional<std::string>(std::string(std::string_view(*side))) : std::nullopt;
    }
}

template <typename T> std::optional<std::string> toRawText(const T &side) {
    if constexpr (std::same_as<std::remove_cvref_t<T>, SideValue<T>>) {
        return std::string(std::string_view(side.rawValue()));
    } else {
        return side ? std::optional<std::string>(std::string(std::string_view(side->rawValue()))) : std::nullopt;
    }
}

template <typename F>
bool comparePresent(const std::optional<double> &left, F &comparator, const std::optional<double> &right) {
    if (!left || !right) {
        return false;
    }
    return comparator(*left, *right);
}

} // namespace detail

// The comparisons of waiter matchers, named after the path language they stand in for. Each takes a left side, a
// comparator and a right side, a side plain or optional. A comparator that takes optionals is handed absent sides
// as they are; one that takes only present values is not called when a side is absent, and the answer is false.
// Integers and doubles compare as doubles (an integer rounded to the nearest), enumerations by their texts. The
// thirteen overloads, by the sides and the comparator:
//   booleans; doubles (optional or plain comparator); integers (either); integer and double and the reverse (either);
//   texts; enumerations (of one or two enumerations); an enumeration and a text and the reverse.
struct JMESUtils {
    JMESUtils() = delete;

    // Booleans.
    template <detail::BooleanSide L, detail::OptionalComparator<bool> F, detail::BooleanSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return comparator(detail::toBoolean(left), detail::toBoolean(right));
    }

    // Doubles.
    template <detail::DoubleSide L, detail::OptionalComparator<double> F, detail::DoubleSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return comparator(detail::toDouble(left), detail::toDouble(right));
    }
    template <detail::DoubleSide L, detail::PlainComparator<double> F, detail::DoubleSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return detail::comparePresent(detail::toDouble(left), comparator, detail::toDouble(right));
    }

    // Integers, as doubles.
    template <detail::IntegerSide L, detail::OptionalComparator<double> F, detail::IntegerSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return comparator(detail::toDouble(left), detail::toDouble(right));
    }
    template <detail::IntegerSide L, detail::PlainComparator<double> F, detail::IntegerSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return detail::comparePresent(detail::toDouble(left), comparator, detail::toDouble(right));
    }

    // An integer and a double, and a double and an integer.
    template <detail::IntegerSide L, detail::OptionalComparator<double> F, detail::DoubleSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return comparator(detail::toDouble(left), detail::toDouble(right));
    }
    template <detail::DoubleSide L, detail::OptionalComparator<double> F, detail::IntegerSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return comparator(detail::toDouble(left), detail::toDouble(right));
    }
    template <detail::IntegerSide L, detail::PlainComparator<double> F, detail::DoubleSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return detail::comparePresent(detail::toDouble(left), comparator, detail::toDouble(right));
    }
    template <detail::DoubleSide L, detail::PlainComparator<double> F, detail::IntegerSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return detail::comparePresent(detail::toDouble(left), comparator, detail::toDouble(right));
    }

    // Texts.
    template <detail::TextSide L, detail::OptionalComparator<std::string> F, detail::TextSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return comparator(detail::toText(left), detail::toText(right));
    }

    // Enumerations (the two sides of one enumeration or of two), and an enumeration against a text, by their texts.
    template <detail::EnumerationSide L, detail::OptionalComparator<std::string> F, detail::EnumerationSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return comparator(detail::toRawText(left), detail::toRawText(right));
    }
    template <detail::EnumerationSide L, detail::OptionalComparator<std::string> F, detail::TextSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return comparator(detail::toRawText(left), detail::toText(right));
    }
    template <detail::TextSide L, detail::OptionalComparator<std::string> F, detail::EnumerationSide R>
    [[nodiscard]] static bool compare(const L &left, F comparator, const R &right) {
        return comparator(detail::toText(left), detail::toRawText(right));
    }
};

} // namespace clientruntime::waiters
