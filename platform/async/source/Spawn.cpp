/*
 * Logs the failure of a spawned task, to the given logger or else the default one, and starts a
 * detached coroutine by resuming its handle in a posted job.
 */
#include "platform/async/Spawn.h"

#include "platform/core/CallbackGuard.h"
#include "platform/logging/LoggingSystem.h"

#include <string>

namespace platform::async::detail {

void logSpawnFailure(const std::optional<logging::Logger> &logger, std::exception_ptr failure) noexcept {
    try {
        logging::Logger target = logger ? *logger : logging::LoggingSystem::defaultLogger();
        target.error("A spawned task failed: " + core::describeFailure(failure));
    } catch (...) {
    }
}

void postDetached(Executor &executor, DetachedTask detached) {
    executor.post([handle = detached.handle] { handle.resume(); });
}

} // namespace platform::async::detail
