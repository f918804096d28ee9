/*
 * Collects log handler factories by label, then installs them once into the process-wide platform
 * logging. Initialization works on a copy of the map taken under the mutex, so factories must be
 * added beforehand: a later one is stored but never reaches the installed lookup.
 */
#include "clientruntime/SDKLoggingSystem.h"

#include "platform/logging/LoggingSystem.h"
#include "platform/logging/StreamLogHandler.h"

#include <stdexcept>
#include <utility>

namespace clientruntime {

void SDKLoggingSystem::add(std::shared_ptr<SDKLogHandlerFactory> logHandlerFactory) {
    std::string label = logHandlerFactory->label();
    std::lock_guard hold(mutex_);
    // A second factory with the same label replaces the first.
    logHandlerFactories_[std::move(label)] = std::move(logHandlerFactory);
}

bool SDKLoggingSystem::isInitialized() const {
    std::lock_guard hold(mutex_);
    return isInitialized_;
}

platform::async::Task<void> SDKLoggingSystem::initialize(SDKLogLevel logLevel) {
    std::map<std::string, std::shared_ptr<SDKLogHandlerFactory>> factories;
    {
        std::lock_guard hold(mutex_);
        if (isInitialized_) {
            co_return;
        }
        // Set before the bootstrap and under the same lock as the check, so of two concurrent
        // calls one bootstraps and the other returns at once, perhaps before the bootstrap is
        // done.
        isInitialized_ = true;
        factories = logHandlerFactories_;
    }
    const platform::logging::Level level = platformLevel(logLevel);
    try {
        platform::logging::LoggingSystem::bootstrap(
            [factories = std::move(factories),
             level](const std::string &label) -> std::shared_ptr<platform::logging::LogHandler> {
                if (const auto found = factories.find(label); found != factories.end()) {
                    return found->second->construct(label);
                }
                auto handler = platform::logging::StreamLogHandler::standardOutput(label);
                // The requested level applies to this fallback only; a handler built by a factory
                // is returned as constructed.
                handler->setLogLevel(level);
                return handler;
            });
    } catch (const std::logic_error &) {
        // Bootstrapped by someone else: their set-up holds.
    }
}

} // namespace clientruntime
