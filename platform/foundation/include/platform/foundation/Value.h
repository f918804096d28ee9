#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform::foundation {

// A format-neutral tree of coded data: what records encode to and decode from, and what the JSON,
// XML and property-list coders read and write. Objects keep their keys in insertion order.
class Value {
public:
    using Array = std::vector<Value>;
    using Member = std::pair<std::string, Value>;
    using Object = std::vector<Member>;

    enum class Kind { null, boolean, integer, real, string, array, object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : storage_(b) {}
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>) Value(I i)
        : storage_(static_cast<std::int64_t>(i)) {}
    Value(double d) : storage_(d) {}
    Value(std::string s) : storage_(std::move(s)) {}
    Value(std::string_view s) : storage_(std::string(s)) {}
    Value(const char *s) : storage_(std::string(s)) {}
    Value(Array a) : storage_(std::move(a)) {}
    Value(Object o) : storage_(std::move(o)) {}

    [[nodiscard]] static Value emptyObject() { return Value(Object{}); }
    [[nodiscard]] static Value emptyArray() { return Value(Array{}); }

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(storage_.index()); }
    [[nodiscard]] bool isNull() const { return kind() == Kind::null; }

    // Typed views: a pointer to the payload when the value has that kind, else nullptr.
    [[nodiscard]] const bool *ifBool() const { return std::get_if<bool>(&storage_); }
    [[nodiscard]] const std::int64_t *ifInteger() const { return std::get_if<std::int64_t>(&storage_); }
    [[nodiscard]] const double *ifReal() const { return std::get_if<double>(&storage_); }
    [[nodiscard]] const std::string *ifString() const { return std::get_if<std::string>(&storage_); }
    [[nodiscard]] const Array *ifArray() const { return std::get_if<Array>(&storage_); }
    [[nodiscard]] const Object *ifObject() const { return std::get_if<Object>(&storage_); }
    [[nodiscard]] Array *ifArray() { return std::get_if<Array>(&storage_); }
    [[nodiscard]] Object *ifObject() { return std::get_if<Object>(&storage_); }

    // The member under |key| of an object, or nullptr (also when this is not an object).
    [[nodiscard]] const Value *find(std::string_view key) const;

    // Sets |key| of an object, replacing an existing member in place; turns a non-object into an object.
    void set(std::string key, Value value);

    // Appends to an array; turns a non-array into an array.
    void append(Value value);

    // Removes |key| from an object; returns whether it was there.
    bool erase(std::string_view key);

    // Short text for diagnostics ("a string", "a number", ...).
    [[nodiscard]] static std::string_view kindName(Kind kind);

    friend bool operator==(const Value &a, const Value &b) = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Object> storage_;
};

} // namespace platform::foundation

// Equal values hash equally: the kind, then the payload; arrays and objects element by element in their order
// (their equality is ordered too). Reals hash as std::hash<double> does, so 0.0 and -0.0 agree.
template <> struct std::hash<platform::foundation::Value> {
    std::size_t operator()(const platform::foundation::Value &value) const noexcept;
};
