/*
 * Reports the two ways of misusing a continuation: a second resume ends in a fatal error, a
 * dropped one in an error record, with exceptions from logging swallowed.
 */
#include "platform/async/Continuation.h"

#include "platform/logging/LoggingSystem.h"

namespace platform::async::detail {

void continuationResumedTwice() {
    logging::fatalError("Continuation resumed more than once");
}

void reportAbandonedContinuation() noexcept {
    try {
        logging::LoggingSystem::defaultLogger().error(
            "A continuation was dropped without being resumed; its awaiter gets ContinuationAbandonedError");
    } catch (...) {
    }
}

} // namespace platform::async::detail
