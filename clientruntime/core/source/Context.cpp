/*
 * Hands out a context's attributes as a snapshot copied under the lock, so a builder made from it
 * does not follow later changes to the context.
 */
#include "clientruntime/Context.h"

#include "clientruntime/ContextBuilder.h"
#include "clientruntime/LogAgent.h"

namespace clientruntime {

std::shared_ptr<LogAgent> Context::getLogger() const {
    // Null when no logger was stored.
    return get(kLoggerKey).value_or(nullptr);
}

Attributes Context::attributes() const {
    std::lock_guard guard(lock_);
    return attributes_;
}

ContextBuilder Context::toBuilder() const {
    return ContextBuilder(attributes());
}

} // namespace clientruntime
