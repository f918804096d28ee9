#pragma once

#include "platform/logging/Level.h"

#include <optional>

namespace app {

// The program's own options, read from the process arguments at every access.
class IQuorvelCommandLine {
public:
    virtual ~IQuorvelCommandLine() = default;
    // "--env" immediately followed by "Beta".
    [[nodiscard]] virtual bool isBetaEnvironment() const = 0;
    // The level named after "-log", or none.
    [[nodiscard]] virtual std::optional<platform::logging::Level> logLevel() const = 0;
};

} // namespace app
