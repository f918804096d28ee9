#pragma once

#include "clientruntime/SDKLogHandlerFactory.h"
#include "clientruntime/SDKLogLevel.h"

#include "platform/async/Task.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace clientruntime {

// Sets up the process's structured logging once, with the handler factories registered by label: a logger of a
// registered label gets its factory's handler, any other a standard-output handler at the level of the set-up.
// Factories added after the set-up are kept but never used. Any thread: one mutex guards the state.
class SDKLoggingSystem {
public:
    SDKLoggingSystem() = default;
    SDKLoggingSystem(const SDKLoggingSystem &) = delete;
    SDKLoggingSystem &operator=(const SDKLoggingSystem &) = delete;

    // Stored under the factory's label, replacing one stored there before.
    void add(std::shared_ptr<SDKLogHandlerFactory> logHandlerFactory);

    // The set-up, the first time; later calls, whatever their level, change nothing. The process's logging accepts
    // one set-up: when something else made it first, it stays as it is.
    [[nodiscard]] platform::async::Task<void> initialize(SDKLogLevel logLevel);

    [[nodiscard]] bool isInitialized() const;

private:
    mutable std::mutex mutex_;
    bool isInitialized_ = false;
    std::map<std::string, std::shared_ptr<SDKLogHandlerFactory>> logHandlerFactories_;
};

} // namespace clientruntime
