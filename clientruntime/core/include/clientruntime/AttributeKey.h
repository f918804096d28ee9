#pragma once

#include <string>

namespace clientruntime {

// The typed key of one entry of an Attributes bag. The entry is found by the name alone: two keys of the same
// name address the same entry whatever their value types; the value type is only what a read casts to.
// An interface is stored through a key of std::shared_ptr<Interface>, so that a read of that exact type finds it.
template <typename Value> struct AttributeKey {
    explicit AttributeKey(std::string name) : name(std::move(name)) {}

    std::string name;
};

} // namespace clientruntime
