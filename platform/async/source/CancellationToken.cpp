/*
 * Cooperative cancellation over a std::stop_source, whose stop state is shared by the copies of a
 * token.
 */
#include "platform/async/CancellationToken.h"

namespace platform::async {

CancellationToken CancellationToken::none() noexcept {
    // With no stop state behind it, cancel() on this token has no effect.
    return CancellationToken(std::stop_source(std::nostopstate));
}

void CancellationToken::cancel() const noexcept {
    // stop_source::request_stop is const-correct on a copy: copies share the state.
    std::stop_source source = source_;
    // Registered stop callbacks run here, on the cancelling thread, before this returns; a
    // repeated request runs none.
    source.request_stop();
}

void CancellationToken::throwIfCancelled() const {
    if (isCancelled()) {
        throw CancellationError();
    }
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> callback) const {
    return CancellationRegistration(
        std::make_unique<CancellationRegistration::Callback>(source_.get_token(), std::move(callback)));
}

} // namespace platform::async
