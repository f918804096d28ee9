#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Attributes.h"

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace clientruntime {

class ContextBuilder;
class LogAgent;

// The entry under which a context keeps the operation's LogAgent.
inline const AttributeKey<std::shared_ptr<LogAgent>> kLoggerKey("Logger");

// The property bag of one operation, shared by reference (std::shared_ptr) between all its stages and usable from
// any thread. One recursive lock guards the bag: a read holds it while it finds the entry and copies the value out,
// a write for the whole change, and a copy of the bag (attributes(), toBuilder()) only while it takes a share of the
// entries, which are copied when either side next changes them. Other modules add typed getters and setters over
// get() and set() for their own keys.
class Context {
public:
    explicit Context(Attributes attributes = {}) : attributes_(std::move(attributes)) {}
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    template <typename Value> [[nodiscard]] std::optional<Value> get(const AttributeKey<Value> &key) const {
        std::lock_guard guard(lock_);
        return attributes_.get(key);
    }
    template <typename Value> [[nodiscard]] bool contains(const AttributeKey<Value> &key) const {
        std::lock_guard guard(lock_);
        return attributes_.contains(key);
    }
    // No value removes the entry.
    template <typename Value>
    void set(const AttributeKey<Value> &key, std::type_identity_t<std::optional<Value>> value) {
        std::lock_guard guard(lock_);
        attributes_.set(key, std::move(value));
    }
    template <typename Value> void remove(const AttributeKey<Value> &key) {
        std::lock_guard guard(lock_);
        attributes_.remove(key);
    }

    // The entry "Logger" when it is a LogAgent; none otherwise.
    [[nodiscard]] std::shared_ptr<LogAgent> getLogger() const;

    // A copy of the bag as it is now.
    [[nodiscard]] Attributes attributes() const;

    // A builder holding a copy of the bag: what either side is given afterwards stays its own.
    [[nodiscard]] ContextBuilder toBuilder() const;

private:
    Attributes attributes_;
    mutable std::recursive_mutex lock_;
};

} // namespace clientruntime
