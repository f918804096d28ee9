#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace clientruntime {

// The typed key of one entry of an Attributes bag. The entry is found by the name alone: two keys of the same
// name address the same entry whatever their value types; the value type is only what a read casts to.
// An interface is stored through a key of std::shared_ptr<Interface>, so that a read of that exact type finds it.
template <typename Value> struct AttributeKey {
    explicit AttributeKey(std::string name) : name(std::move(name)), hash(std::hash<std::string_view>{}(this->name)) {}

    const std::string name;
    // The name's hash, made once with the key: a look-up hashes nothing.
    const std::size_t hash;
};

} // namespace clientruntime
