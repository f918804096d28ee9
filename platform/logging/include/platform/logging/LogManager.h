#pragma once

#include "platform/logging/Level.h"
#include "platform/logging/Logger.h"
#include "platform/logging/RotatingFileDestination.h"

#include <filesystem>
#include <map>
#include <string>

namespace platform::logging {

// The program's logging set-up: one logger per label, cached by label; each label writes to its own rotating
// file under the home folder, the application's own label also to standard output, and labels containing
// "metrics" write bare metric lines. All members are static; usable from any thread.
class LogManager {
public:
    LogManager() = delete;

    // "default-logger" until bootstrap() replaces it with the application's label.
    [[nodiscard]] static std::string defaultLoggerLabel();

    // Once per process, before loggers are taken (a second call throws std::logic_error).
    static void bootstrap(
        const std::string &logLabel,
        std::map<std::string, std::string> logFolderMap,
        platform::logging::Level logLevel);

    // The cached logger of `label`, made on first use (safely when several threads ask at once).
    [[nodiscard]] static platform::logging::Logger getLogger(const std::string &label);

    // Makes a fresh logger for `label` at `level` and caches it in place of the earlier one; loggers that
    // callers already hold keep their old handler and level.
    static void changeLogLevel(const std::string &label, platform::logging::Level level);

    // The label's folder under the home folder (the folder map's entry, else the label itself), created with
    // its parents; the home folder itself when it cannot be created.
    [[nodiscard]] static std::filesystem::path getLogFolder(const std::string &label);

    class MetricLogFormatter;
    class MetricLogFilter;

    // Tests only: the wall clock that dates records and drives rotation of files made from now on.
    static void setClockForTesting(platform::logging::WallClock clock);
    // Tests only: forgets the set-up, the cache and the logging bootstrap.
    static void resetForTesting();
};

// The default logger: LogManager::getLogger(LogManager::defaultLoggerLabel()).
[[nodiscard]] platform::logging::Logger getLogger();
[[nodiscard]] platform::logging::Logger getLogger(const std::string &label);

} // namespace platform::logging
