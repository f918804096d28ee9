/*
 * Implements lookup and editing on a JSON-like value, and its hash. Objects are sequences of key
 * and value pairs searched from the front, so members keep their insertion order and a lookup
 * takes linear time. The editing methods turn a value of another kind into the container they
 * need, whereas find and erase leave it alone and report nothing found.
 */
#include "platform/foundation/Value.h"

#include "platform/core/HashCombine.h"

#include <algorithm>

namespace platform::foundation {

// The pointer refers into this value's own storage, so a later set or erase on the same object may
// invalidate it. A member holding null still gives a non-null pointer, which tells it apart from
// an absent key.
const Value *Value::find(std::string_view key) const {
    const Object *object = ifObject();
    if (object == nullptr) {
        return nullptr;
    }
    auto it = std::find_if(object->begin(), object->end(), [&](const Member &m) { return m.first == key; });
    return it == object->end() ? nullptr : &it->second;
}

// A value that is not an object is replaced by an empty one first, discarding what it held:
// set("a", 1) on the string "x" leaves {"a":1}.
void Value::set(std::string key, Value value) {
    if (ifObject() == nullptr) {
        storage_ = Object{};
    }
    Object &object = *ifObject();
    auto it = std::find_if(object.begin(), object.end(), [&](const Member &m) { return m.first == key; });
    if (it != object.end()) {
        // Replacing in place keeps the member's position and prevents a second member with the
        // same key.
        it->second = std::move(value);
    } else {
        object.emplace_back(std::move(key), std::move(value));
    }
}

void Value::append(Value value) {
    if (ifArray() == nullptr) {
        storage_ = Array{};
    }
    ifArray()->push_back(std::move(value));
}

bool Value::erase(std::string_view key) {
    Object *object = ifObject();
    if (object == nullptr) {
        return false;
    }
    auto it = std::find_if(object->begin(), object->end(), [&](const Member &m) { return m.first == key; });
    if (it == object->end()) {
        return false;
    }
    object->erase(it);
    return true;
}

std::string_view Value::kindName(Kind kind) {
    switch (kind) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return "a boolean";
        // Both number kinds share one wording.
        case Kind::integer:
        case Kind::real:
            return "a number";
        case Kind::string:
            return "a string";
        case Kind::array:
            return "an array";
        case Kind::object:
            return "an object";
    }
    return "a value";
}

} // namespace platform::foundation

std::size_t
std::hash<platform::foundation::Value>::operator()(const platform::foundation::Value &value) const noexcept {
    using platform::core::hashCombine;
    using Value = platform::foundation::Value;
    // Starting from the kind separates values whose contents hash alike, such as an empty array
    // and an empty object.
    std::size_t seed = static_cast<std::size_t>(value.kind());
    switch (value.kind()) {
        case Value::Kind::null:
            break;
        case Value::Kind::boolean:
            hashCombine(seed, *value.ifBool() ? 1 : 0);
            break;
        case Value::Kind::integer:
            hashCombine(seed, std::hash<std::int64_t>{}(*value.ifInteger()));
            break;
        case Value::Kind::real:
            hashCombine(seed, std::hash<double>{}(*value.ifReal()));
            break;
        case Value::Kind::string:
            hashCombine(seed, std::hash<std::string>{}(*value.ifString()));
            break;
        case Value::Kind::array:
            hashCombine(seed, value.ifArray()->size());
            for (const Value &element : *value.ifArray()) {
                hashCombine(seed, (*this)(element));
            }
            break;
        case Value::Kind::object:
            hashCombine(seed, value.ifObject()->size());
            // Members are mixed in stored order, so two objects with the same members in a
            // different order may hash differently.
            for (const auto &[key, member] : *value.ifObject()) {
                hashCombine(seed, std::hash<std::string>{}(key));
                hashCombine(seed, (*this)(member));
            }
            break;
    }
    return seed;
}
