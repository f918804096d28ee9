#pragma once

#include "platform/logging/LogHandler.h"
#include "platform/logging/Logger.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::logging {

using LogHandlerFactory = std::function<std::shared_ptr<LogHandler>(const std::string &label)>;

// The process-wide logging set-up. Until bootstrap() runs, loggers write to standard error at info.
// bootstrap() and the default-logger setters also route the failures caught by the callback guard of
// platform/core to the default logger, as "<callback> threw: <failure>" at error.
class LoggingSystem {
public:
    LoggingSystem() = delete;

    // Installs the factory that makes every later logger's handler. Once per process: a second call throws
    // std::logic_error and leaves the first factory in place.
    static void bootstrap(LogHandlerFactory factory);
    [[nodiscard]] static bool isBootstrapped();
    [[nodiscard]] static std::shared_ptr<LogHandler> makeHandler(const std::string &label);

    // The logger that the platform layers themselves write to (failures of detached tasks, closures that threw
    // on the main thread, fatal errors). Until set, a logger labelled "default-logger".
    static void setDefaultLogger(Logger logger);
    // Or a function that yields it on each use (the application's logger cache, say); a logger set with
    // setDefaultLogger takes precedence.
    static void setDefaultLoggerProvider(std::function<Logger()> provider);
    [[nodiscard]] static Logger defaultLogger();

    // Tests only: forget the factory and the default logger.
    static void resetForTesting();
};

// Logs the message at critical, writes it to standard error, waits briefly for queued records to reach their
// files, and aborts. For broken invariants of our own (programming errors), never for outside input.
[[noreturn]] void fatalError(std::string_view message, CallSite where = CallSite::current());

} // namespace platform::logging
