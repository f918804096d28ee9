#pragma once

#include "clientruntime/AttributeKey.h"
#include "clientruntime/Attributes.h"

#include <memory>
#include <type_traits>

namespace clientruntime {

class Context;
class LogAgent;

// Fills a bag step by step and turns it into a Context. Every step returns the builder itself, so steps chain;
// other modules add steps of their own (withRegion, ...) over with(). Filled by one thread.
class ContextBuilder {
public:
    explicit ContextBuilder(Attributes attributes = {}) : attributes(std::move(attributes)) {}
    ContextBuilder(const ContextBuilder &) = delete;
    ContextBuilder &operator=(const ContextBuilder &) = delete;
    ContextBuilder(ContextBuilder &&) = default;
    ContextBuilder &operator=(ContextBuilder &&) = default;

    // Stores |value| under key.name, replacing any earlier entry.
    template <typename Value> ContextBuilder &with(const AttributeKey<Value> &key, std::type_identity_t<Value> value) {
        attributes.set(key, std::move(value));
        return *this;
    }
    // Stores the agent under "Logger".
    ContextBuilder &withLogger(std::shared_ptr<LogAgent> value);

    // A new context holding a copy of the bag as it is now; the builder stays usable, and what it is given later
    // does not reach the context.
    [[nodiscard]] std::shared_ptr<Context> build() const &;
    // As build(), the bag moved into the context rather than shared with the builder, which is left empty: the
    // context's first change then copies nothing.
    [[nodiscard]] std::shared_ptr<Context> build() &&;

    Attributes attributes;
};

} // namespace clientruntime
