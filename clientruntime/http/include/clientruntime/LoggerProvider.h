#pragma once

#include "clientruntime/LogAgent.h"

#include <memory>
#include <string_view>

namespace clientruntime {

// The source of the log agents that the HTTP engines and the pipeline take from their telemetry. Any thread.
class LoggerProvider {
public:
    virtual ~LoggerProvider() = default;

    [[nodiscard]] virtual std::shared_ptr<LogAgent> getLogger(std::string_view name) = 0;
};

} // namespace clientruntime
