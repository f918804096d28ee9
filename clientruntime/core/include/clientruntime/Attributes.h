#pragma once

#include "clientruntime/AttributeKey.h"

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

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
        const Slot *entry = find(key.interned, key.hash);
        const Value *value = entry != nullptr ? entry->template get<Value>() : nullptr;
        return value != nullptr ? std::optional<Value>(*value) : std::nullopt;
    }

    // Whether get(key) would give a value: an entry of another type under the name does not count.
    template <typename Value> [[nodiscard]] bool contains(const AttributeKey<Value> &key) const {
        const Slot *entry = find(key.interned, key.hash);
        return entry != nullptr && entry->template get<Value>() != nullptr;
    }

    // Stores a value under key.name, replacing an entry of any type; no value removes the entry.
    template <typename Value>
    void set(const AttributeKey<Value> &key, std::type_identity_t<std::optional<Value>> value) {
        if (value) {
            store(key.interned, key.hash, Slot(std::in_place_type<Value>, std::move(*value)));
        } else {
            erase(key.interned, key.hash);
        }
    }

    template <typename Value> void remove(const AttributeKey<Value> &key) { erase(key.interned, key.hash); }

    // Room for |count| entries in all: storing up to that many new names grows the bag no more.
    void reserve(std::size_t count);

private:
    // One entry's value, of any copyable type, read back as exactly that type (as std::any_cast does). Kept inline
    // when it fits in four words and moves without throwing (a string, a shared pointer, a nested bag):
    // std::any would put each of those on the heap.
    class Slot {
    public:
        template <typename T, typename... Args> explicit Slot(std::in_place_type_t<T>, Args &&...args) {
            if constexpr (kInline<T>) {
                ::new (static_cast<void *>(buffer_)) T(std::forward<Args>(args)...);
            } else {
                heap_ = new T(std::forward<Args>(args)...);
            }
            ops_ = &kOps<T>;
        }
        Slot(const Slot &other) : ops_(other.ops_) { ops_->copy(other, *this); }
        Slot(Slot &&other) noexcept : ops_(other.ops_) { ops_->move(other, *this); }
        Slot &operator=(const Slot &other) {
            if (this != &other) {
                Slot copy(other);
                *this = std::move(copy);
            }
            return *this;
        }
        Slot &operator=(Slot &&other) noexcept {
            if (this != &other) {
                ops_->destroy(*this);
                ops_ = other.ops_;
                ops_->move(other, *this);
            }
            return *this;
        }
        ~Slot() { ops_->destroy(*this); }

        // The value when it is a T, else none.
        template <typename T> [[nodiscard]] const T *get() const {
            if (ops_ != &kOps<T> && *ops_->type != typeid(T)) {
                return nullptr;
            }
            return static_cast<const T *>(kInline<T> ? static_cast<const void *>(buffer_) : heap_);
        }

    private:
        static constexpr std::size_t kSize = 2 * sizeof(void *) + sizeof(std::size_t) * 2;
        template <typename T>
        static constexpr bool
            kInline = sizeof(T) <= kSize &&
                      alignof(T) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<T>;

        struct Ops {
            const std::type_info *type;
            void (*copy)(const Slot &from, Slot &to);
            // Leaves |from| holding nothing it must destroy.
            void (*move)(Slot &from, Slot &to) noexcept;
            void (*destroy)(Slot &slot) noexcept;
        };
        struct Empty {};

        template <typename T> static T &at(Slot &slot) {
            return *static_cast<T *>(kInline<T> ? static_cast<void *>(slot.buffer_) : slot.heap_);
        }
        template <typename T> static void copyOf(const Slot &from, Slot &to) {
            const T &value = *from.template get<T>();
            if constexpr (kInline<T>) {
                ::new (static_cast<void *>(to.buffer_)) T(value);
            } else {
                to.heap_ = new T(value);
            }
        }
        template <typename T> static void moveOf(Slot &from, Slot &to) noexcept {
            if constexpr (kInline<T>) {
                ::new (static_cast<void *>(to.buffer_)) T(std::move(at<T>(from)));
                at<T>(from).~T();
            } else {
                to.heap_ = from.heap_;
            }
            from.ops_ = &kOps<Empty>;
        }
        template <typename T> static void destroyOf(Slot &slot) noexcept {
            if constexpr (kInline<T>) {
                at<T>(slot).~T();
            } else {
                delete &at<T>(slot);
            }
        }
        template <typename T> static constexpr Ops kOps{&typeid(T), &copyOf<T>, &moveOf<T>, &destroyOf<T>};

        const Ops *ops_;
        union {
            alignas(std::max_align_t) unsigned char buffer_[kSize];
            void *heap_;
        };
    };

    // One entry: its name (the keys' one copy of it, so the pointer is the name's identity), the hash its key made
    // (compared first), and its value. A bag holds a few dozen entries at most: one block scanned in order costs less
    // than a node and a name per entry of a hash map, and is made with one allocation instead of one per entry.
    struct Entry {
        const std::string *name;
        std::size_t hash;
        Slot value;
    };
    using Entries = std::vector<Entry>;

    [[nodiscard]] const Slot *find(const std::string *name, std::size_t hash) const;
    void store(const std::string *name, std::size_t hash, Slot value);
    void erase(const std::string *name, std::size_t hash);
    // The entries, copied first unless this bag is their only holder.
    Entries &ownEntries();

    std::shared_ptr<Entries> entries_; // none while empty; shared between copies
};

} // namespace clientruntime
