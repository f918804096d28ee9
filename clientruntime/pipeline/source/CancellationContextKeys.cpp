/*
 * Reads and stores the cancellation token in a context; a context without one yields the none
 * token, so callers need no empty check.
 */
#include "clientruntime/CancellationContextKeys.h"

namespace clientruntime {

platform::async::CancellationToken cancellation(const Context &context) {
    return context.get(CancellationContextKeys::cancellation).value_or(platform::async::CancellationToken::none());
}

ContextBuilder &withCancellation(ContextBuilder &builder, platform::async::CancellationToken value) {
    return builder.with(CancellationContextKeys::cancellation, std::move(value));
}

} // namespace clientruntime
