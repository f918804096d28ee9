#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace clientruntime::json {

// What one JSON node holds: a boolean, a number as the parser delivered it (a signed or unsigned 64-bit integer, or
// a double), a string, null, or the mark of an array or object (whose elements and members are the node's
// children). Equal when of the same kind and, for booleans, numbers (by numeric value) and strings, the same value.
class JSONNode {
public:
    enum class Kind { bool_, number, string, null, array, object };
    using Number = std::variant<std::int64_t, std::uint64_t, double>;

    [[nodiscard]] static JSONNode boolean(bool value) { return JSONNode(Value(value)); }
    [[nodiscard]] static JSONNode number(Number value) { return JSONNode(Value(value)); }
    [[nodiscard]] static JSONNode string(std::string value) { return JSONNode(Value(std::move(value))); }
    [[nodiscard]] static JSONNode null() { return JSONNode(Value(Null{})); }
    [[nodiscard]] static JSONNode array() { return JSONNode(Value(Array{})); }
    [[nodiscard]] static JSONNode object() { return JSONNode(Value(Object{})); }

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(value_.index()); }
    // The payload of that kind, or nullptr.
    [[nodiscard]] const bool *ifBool() const { return std::get_if<bool>(&value_); }
    [[nodiscard]] const Number *ifNumber() const { return std::get_if<Number>(&value_); }
    [[nodiscard]] const std::string *ifString() const { return std::get_if<std::string>(&value_); }

    friend bool operator==(const JSONNode &left, const JSONNode &right);

private:
    struct Null {};
    struct Array {};
    struct Object {};
    using Value = std::variant<bool, Number, std::string, Null, Array, Object>;

    explicit JSONNode(Value value) : value_(std::move(value)) {}

    Value value_;
};

} // namespace clientruntime::json
