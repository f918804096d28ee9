#pragma once

#include "clientruntime/LogAgent.h"

#include "platform/logging/Logger.h"

#include <string>

namespace clientruntime {

// The LogAgent over the structured-logging interface: a logger for the label, whose handler (from the logging
// set-up) holds the level threshold. A record below the threshold is dropped before any of its texts is made.
// An immutable value; any thread.
class StandardLogAgent final : public LogAgent {
public:
    explicit StandardLogAgent(std::string label);
    // The same agent: |logLevel| is not applied, the threshold stays the one the logger's handler has.
    StandardLogAgent(std::string label, LogAgentLevel logLevel);

    [[nodiscard]] const std::string &name() const override { return label_; }
    [[nodiscard]] const platform::logging::Logger &logger() const { return logger_; }

    void
    log(LogAgentLevel level,
        Message message,
        Deferred<std::optional<Metadata>> metadata,
        Deferred<std::string> source,
        std::string_view file,
        std::string_view function,
        std::uint64_t line) const override;

private:
    platform::logging::Logger logger_;
    std::string label_;
};

} // namespace clientruntime
