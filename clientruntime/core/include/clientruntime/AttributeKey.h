#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace clientruntime {

namespace detail {
// The one copy of |name| that every key of that name points to, kept for the program's life: a bag's entry holds it
// rather than a copy of its own, and two keys of one name are known equal by their pointers.
[[nodiscard]] const std::string *internAttributeName(const std::string &name);
} // namespace detail

// The typed key of one entry of an Attributes bag. The entry is found by the name alone: two keys of the same
// name address the same entry whatever their value types; the value type is only what a read casts to.
// An interface is stored through a key of std::shared_ptr<Interface>, so that a read of that exact type finds it.
template <typename Value> struct AttributeKey {
    explicit AttributeKey(std::string name)
        : name(std::move(name)), hash(std::hash<std::string_view>{}(this->name)),
          interned(detail::internAttributeName(this->name)) {}

    const std::string name;
    // The name's hash, made once with the key: a look-up hashes nothing.
    const std::size_t hash;
    // The name's one copy (detail::internAttributeName).
    const std::string *const interned;
};

} // namespace clientruntime
