/*
 * Compares two nodes by kind and then by value, with numbers matched by their mathematical value
 * across integer and floating types. Children are not looked at, so two arrays or two objects
 * compare equal whatever lies below them.
 */
#include "clientruntime/json/JSONNode.h"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace clientruntime::json {

namespace {

// Whether an integer and a double are the same number: the double is whole and converts back exactly.
template <typename Integer> bool sameNumber(Integer integer, double floating) {
    // The range test comes first, since casting a double outside the integer's range is undefined.
    // NaN fails it too.
    if (!(floating >= -0x1p63 && floating < 0x1p64) || std::trunc(floating) != floating) {
        return false;
    }
    if (floating < 0) {
        // No unsigned integer equals a negative double. -0.0 is not below 0, so it goes on to
        // match 0.
        return std::is_signed_v<Integer> && static_cast<std::int64_t>(floating) == static_cast<std::int64_t>(integer);
    }
    return integer >= 0 && static_cast<std::uint64_t>(floating) == static_cast<std::uint64_t>(integer);
}

bool sameNumber(const JSONNode::Number &left, const JSONNode::Number &right) {
    return std::visit(
        [](auto l, auto r) {
            using L = decltype(l);
            using R = decltype(r);
            if constexpr (std::is_same_v<L, double> && std::is_same_v<R, double>) {
                return l == r;
            } else if constexpr (std::is_same_v<L, double>) {
                return sameNumber(r, l);
            } else if constexpr (std::is_same_v<R, double>) {
                return sameNumber(l, r);
            } else {
                // A plain == would turn -1 into 18446744073709551615 and match the two.
                return std::cmp_equal(l, r);
            }
        },
        left,
        right);
}

} // namespace

bool operator==(const JSONNode &left, const JSONNode &right) {
    if (left.kind() != right.kind()) {
        return false;
    }
    switch (left.kind()) {
        case JSONNode::Kind::bool_:
            return *left.ifBool() == *right.ifBool();
        case JSONNode::Kind::number:
            return sameNumber(*left.ifNumber(), *right.ifNumber());
        case JSONNode::Kind::string:
            return *left.ifString() == *right.ifString();
        case JSONNode::Kind::null:
        case JSONNode::Kind::array:
        case JSONNode::Kind::object:
            return true;
    }
    return false;
}

} // namespace clientruntime::json
