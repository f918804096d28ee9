#pragma once

#include "platform/logging/LogHandler.h"

#include <memory>
#include <string>

namespace clientruntime {

// Makes the log handlers of the loggers of one label, for SDKLoggingSystem. Any thread.
class SDKLogHandlerFactory {
public:
    virtual ~SDKLogHandlerFactory() = default;

    [[nodiscard]] virtual std::string label() const = 0;
    [[nodiscard]] virtual std::shared_ptr<platform::logging::LogHandler> construct(const std::string &label) = 0;
};

} // namespace clientruntime
