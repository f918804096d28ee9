#pragma once

#include "clientruntime/AttributeKey.h"

#include <any>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace clientruntime {

// A bag of values of any type, each under a name, unordered. A value type: a copy shares the entries until either
// side changes, and a change made through one copy is never seen through another. Not locked: one thread at a time
// (Context is the locked holder).
class Attributes {
public:
    Attributes() = default;

    [[nodiscard]] std::size_t size() const { return entries_ ? entries_->size() : 0; }

    // The entry under key.name when it holds a Value; none when there is none or it holds another type.
    template <typename Value> [[nodiscard]] std::optional<Value> get(const AttributeKey<Value> &key) const {
        const std::any *entry = find(key.name, key.hash);
        const Value *value = entry != nullptr ? std::any_cast<Value>(entry) : nullptr;
        return value != nullptr ? std::optional<Value>(*value) : std::nullopt;
    }

    // Whether get(key) would give a value: an entry of another type under the name does not count.
    template <typename Value> [[nodiscard]] bool contains(const AttributeKey<Value> &key) const {
        const std::any *entry = find(key.name, key.hash);
        return entry != nullptr && std::any_cast<Value>(entry) != nullptr;
    }

    // Stores a value under key.name, replacing an entry of any type; no value removes the entry.
    template <typename Value>
    void set(const AttributeKey<Value> &key, std::type_identity_t<std::optional<Value>> value) {
        if (value) {
            store(key.name, std::any(std::move(*value)));
        } else {
            erase(key.name);
        }
    }

    template <typename Value> void remove(const AttributeKey<Value> &key) { erase(key.name); }

private:
    // A name with the hash its key made: found without hashing it again.
    struct Lookup {
        std::string_view name;
        std::size_t hash;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
        std::size_t operator()(const Lookup &lookup) const { return lookup.hash; }
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
        bool operator()(const Lookup &a, std::string_view b) const { return a.name == b; }
        bool operator()(std::string_view a, const Lookup &b) const { return a == b.name; }
    };
    using Entries = std::unordered_map<std::string, std::any, NameHash, NameEqual>;

    [[nodiscard]] const std::any *find(std::string_view name, std::size_t hash) const;
    void store(const std::string &name, std::any value);
    void erase(const std::string &name);
    // The entries, copied first unless this bag is their only holder.
    Entries &ownEntries();

    std::shared_ptr<Entries> entries_; // none while empty; shared between copies
};

} // namespace clientruntime
