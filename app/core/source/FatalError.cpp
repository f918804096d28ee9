/*
 * Hands the message straight to the platform logging layer's own fatal-error handler.
 */
#include "app/FatalError.h"

#include "platform/logging/LoggingSystem.h"

namespace app {

void fatalError(std::string_view message) {
    platform::logging::fatalError(message);
}

} // namespace app
