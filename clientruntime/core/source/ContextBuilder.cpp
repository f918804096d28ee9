/*
 * Collects attributes, the logger among them, and turns them into a shared Context.
 */
#include "clientruntime/ContextBuilder.h"

#include "clientruntime/Context.h"
#include "clientruntime/LogAgent.h"

namespace clientruntime {

ContextBuilder &ContextBuilder::withLogger(std::shared_ptr<LogAgent> value) {
    return with(kLoggerKey, std::move(value));
}

// Copies the attributes, so the builder can go on and build again.
std::shared_ptr<Context> ContextBuilder::build() const & {
    return std::make_shared<Context>(attributes);
}

// A builder given up as an rvalue moves its attributes out instead.
std::shared_ptr<Context> ContextBuilder::build() && {
    return std::make_shared<Context>(std::move(attributes));
}

} // namespace clientruntime
