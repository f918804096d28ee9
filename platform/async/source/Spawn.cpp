#include "platform/async/Spawn.h"

#include "platform/logging/LoggingSystem.h"

#include <string>

namespace platform::async::detail {

void logSpawnFailure(const std::optional<logging::Logger> &logger, std::exception_ptr failure) noexcept {
    std::string what;
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception &e) {
        what = e.what();
    } catch (...) {
        what = "a non-standard exception";
    }
    try {
        logging::Logger target = logger ? *logger : logging::LoggingSystem::defaultLogger();
        target.error("A spawned task failed: " + what);
    } catch (...) {
    }
}

void postDetached(Executor &executor, DetachedTask detached) {
    executor.post([handle = detached.handle] { handle.resume(); });
}

} // namespace platform::async::detail
