/*
 * Sets up the application's logging and hands out loggers cached by label. bootstrap() installs a
 * factory that gives each label a rotating file, and the main label a console handler as well,
 * joined by a MultiplexLogHandler. getLogger() makes a logger on the first request and keeps it,
 * while changeLogLevel() replaces the cached one. The default label, folder map, cache and clock
 * share one recursive mutex. bootstrap() belongs before the first getLogger(), because it does not
 * clear loggers that are already cached.
 */
#include "platform/logging/LogManager.h"

#include "platform/core/HomeFolder.h"
#include "platform/core/PrivateFiles.h"
#include "platform/logging/BackendLogger.h"
#include "platform/logging/FileLogHandler.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/logging/MetricLogFilter.h"
#include "platform/logging/MetricLogFormatter.h"
#include "platform/logging/MultiplexLogHandler.h"
#include "platform/logging/RotatingFileDestination.h"
#include "platform/logging/StreamLogHandler.h"

#include <cstdio>
#include <mutex>
#include <system_error>

namespace platform::logging {

namespace fs = std::filesystem;
using platform::logging::BackendLevel;
using platform::logging::BackendLogger;
using platform::logging::Level;
using platform::logging::Logger;

namespace {

constexpr std::size_t kMaxFileSize = 1'048'576;
constexpr std::size_t kMaxArchivedFiles = 10;

struct LogManagerState {
    // Recursive: making a logger may, through a handler, ask for another one.
    std::recursive_mutex mutex;
    std::string defaultLoggerLabel = "default-logger";
    std::map<std::string, std::string> logFolderMap;
    std::map<std::string, Logger> loggerCache;
    platform::logging::WallClock clock;
};

LogManagerState &logManagerState() {
    static auto *instance = new LogManagerState(); // immortal: loggers are used until the very end of the process
    return *instance;
}

// These notices go straight to standard output because some are printed while a logger is still
// being made.
void printLine(const std::string &line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Returns a copy, so the clock is called without the lock held.
platform::logging::WallClock currentClock() {
    LogManagerState &s = logManagerState();
    std::lock_guard lock(s.mutex);
    return s.clock;
}

std::shared_ptr<platform::logging::RotatingFileDestination>
makeFileDestination(const fs::path &location, const std::string &label) {
    platform::logging::RotatingFileOptions options;
    options.path = location;
    options.identifier = label + ".fileDestination";
    options.maxFileSize = kMaxFileSize;
    // A starting value only: both makers below replace it, with 3600 seconds for ordinary logs and
    // 300 for metrics.
    options.maxTimeInterval = std::chrono::seconds(600);
    options.maxArchivedFiles = kMaxArchivedFiles;
    options.clock = currentClock();
    return std::make_shared<platform::logging::RotatingFileDestination>(std::move(options));
}

std::shared_ptr<BackendLogger>
makeOrdinaryBackendLogger(const fs::path &location, const std::string &label, Level level) {
    auto logger = std::make_shared<BackendLogger>(label);
    logger->setOutputLevel(FileLogHandler::convert(level));
    auto destination = makeFileDestination(location, label);
    destination->setOutputLevel(FileLogHandler::convert(level));
    platform::logging::LineFields fields;
    fields.showLoggerIdentifier = false;
    fields.showFunctionName = true;
    fields.showThreadName = true;
    fields.showLevel = true;
    fields.showFileName = true;
    fields.showLineNumber = true;
    fields.showDate = true;
    destination->setLineFields(fields);
    destination->setMaxFileSize(kMaxFileSize);
    destination->setMaxTimeInterval(std::chrono::seconds(3600));
    logger->addDestination(std::move(destination));
    return logger;
}

std::shared_ptr<BackendLogger> makeMetricsBackendLogger(const fs::path &location, const std::string &label) {
    auto logger = std::make_shared<BackendLogger>(label);
    // Metrics start at info whatever level bootstrap() was given.
    logger->setOutputLevel(BackendLevel::info);
    auto destination = makeFileDestination(location, label);
    destination->setOutputLevel(BackendLevel::info);
    // With every prefix field off, compose() yields just the message.
    destination->setLineFields(platform::logging::LineFields{false, false, false, false, false, false, false});
    destination->setMaxFileSize(kMaxFileSize);
    destination->setMaxTimeInterval(std::chrono::seconds(300));
    // The formatter reduces the line to the bare message and the filter drops messages that do not
    // begin with "{". So {"cpu":3} reaches the file, while "started" does not.
    destination->addFormatter(std::make_shared<LogManager::MetricLogFormatter>());
    destination->addFilter(std::make_shared<LogManager::MetricLogFilter>());
    logger->addDestination(std::move(destination));
    return logger;
}

std::shared_ptr<FileLogHandler> makeFileHandler(const std::string &label, Level level) {
    // The label names the file and, unless the folder map says otherwise, the folder: "app" gives
    // app/app.log under the home folder.
    fs::path location = LogManager::getLogFolder(label) / (label + ".log");
    // A case-sensitive match anywhere in the label: "app-metrics" gets the metrics set-up,
    // "Metrics" the ordinary one.
    std::shared_ptr<BackendLogger> backend = label.find("metrics") != std::string::npos
                                                 ? makeMetricsBackendLogger(location, label)
                                                 : makeOrdinaryBackendLogger(location, label, level);
    std::error_code ec;
    // The absolute path serves only the notice; should it fail, the path is printed as it stands.
    fs::path absolute = fs::absolute(location, ec);
    printLine(
        "FileLogHandler created with label: " + label +
        ", level: " + std::string(platform::logging::description(backend->outputLevel())) + ", file: file://" +
        (ec ? location : absolute).string());
    // The handler gets the same clock as its file, so record dates and rotation times agree.
    return std::make_shared<FileLogHandler>(label, backend, currentClock());
}

} // namespace

std::string LogManager::defaultLoggerLabel() {
    LogManagerState &s = logManagerState();
    std::lock_guard lock(s.mutex);
    return s.defaultLoggerLabel;
}

void LogManager::bootstrap(
    const std::string &logLabel, std::map<std::string, std::string> logFolderMap, Level logLevel) {
    // The factory outlives this call and runs for later loggers, so it captures the label and
    // level by value. The folder map is not captured: getLogFolder() reads it from the shared
    // state.
    platform::logging::LoggingSystem::bootstrap([logLabel, logLevel](const std::string &label) {
        std::vector<std::shared_ptr<platform::logging::LogHandler>> handlers;
        handlers.push_back(makeFileHandler(label, logLevel));
        // Other labels write to their file alone.
        if (label == logLabel) {
            auto console = platform::logging::StreamLogHandler::standardOutput(label);
            console->setLogLevel(logLevel);
            printLine(
                "consoleLogger created with label: " + label +
                ", level: " + std::string(platform::logging::levelName(logLevel)));
            handlers.push_back(std::move(console));
        }
        return std::make_shared<platform::logging::MultiplexLogHandler>(std::move(handlers));
    });
    // Stored only once the bootstrap above has been accepted (a second call throws and changes nothing).
    {
        LogManagerState &s = logManagerState();
        std::lock_guard lock(s.mutex);
        s.defaultLoggerLabel = logLabel;
        s.logFolderMap = std::move(logFolderMap);
    }
    // Failures the platform layers report (detached tasks, main-thread closures) go to the application's log.
    platform::logging::LoggingSystem::setDefaultLoggerProvider([] { return platform::logging::getLogger(); });
    printLine("Logger initialized");
}

Logger LogManager::getLogger(const std::string &label) {
    LogManagerState &s = logManagerState();
    // One lock over lookup and making: two threads asking for a new label at once get one logger, one
    // back-end logger and one file destination.
    std::lock_guard lock(s.mutex);
    auto found = s.loggerCache.find(label);
    if (found != s.loggerCache.end()) {
        return found->second;
    }
    // Making a logger can run the factory, which calls getLogFolder() and currentClock(). Both
    // take this same mutex on this thread, so a plain mutex would deadlock here.
    Logger made(label);
    s.loggerCache.insert_or_assign(label, made);
    return made;
}

// Builds a new logger and puts it in the cache in place of the old one. Code that kept a logger
// from an earlier getLogger() must ask again to get the new one. When two threads change the same
// label, the last to store its logger wins.
void LogManager::changeLogLevel(const std::string &label, Level level) {
    Logger fresh(label);
    fresh.setLogLevel(level);
    LogManagerState &s = logManagerState();
    std::lock_guard lock(s.mutex);
    s.loggerCache.insert_or_assign(label, std::move(fresh));
}

// Returns the folder for a label's log file and creates it if needed. With the map {"app":
// "logs"}, "app" goes to logs under the home folder and "net", having no entry, to net. When the
// folder cannot be had, the home folder itself is returned so that logging can go on; the files
// there still differ by label.
fs::path LogManager::getLogFolder(const std::string &label) {
    fs::path home = platform::core::homeFolder();
    std::string folderName = label;
    {
        // The lock covers only the map lookup, so the folder is created without this function's
        // own lock.
        LogManagerState &s = logManagerState();
        std::lock_guard lock(s.mutex);
        auto found = s.logFolderMap.find(label);
        if (found != s.logFolderMap.end()) {
            folderName = found->second;
        }
    }
    fs::path folder = home / folderName;
    std::error_code ec;
    (void)platform::core::createPrivateFolder(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        // When the path exists but is no folder, there may be no error code to describe, hence the
        // fixed text.
        std::string reason = ec ? ec.message() : std::string("not a folder");
        printLine(
            "Could not create " + folder.string() + " for Log with label: " + label +
            " folder -> fallback to appDataFolder. error: " + reason);
        return home;
    }
    return folder;
}

// Affects only handlers and files made afterwards, since each takes its own copy of the clock; set
// it before the first getLogger(). An empty clock restores the system time.
void LogManager::setClockForTesting(platform::logging::WallClock clock) {
    LogManagerState &s = logManagerState();
    std::lock_guard lock(s.mutex);
    s.clock = std::move(clock);
}

// Resets this state first and then LoggingSystem, with the lock already released. Afterwards
// bootstrap() is accepted again, because LoggingSystem has forgotten its factory. Loggers that
// callers still hold are not touched.
void LogManager::resetForTesting() {
    LogManagerState &s = logManagerState();
    {
        std::lock_guard lock(s.mutex);
        s.defaultLoggerLabel = "default-logger";
        s.logFolderMap.clear();
        s.loggerCache.clear();
        s.clock = nullptr;
    }
    platform::logging::LoggingSystem::resetForTesting();
}

// The label is looked up on each call, so this yields the "default-logger" logger before
// bootstrap() and the application's own afterwards.
Logger getLogger() {
    return LogManager::getLogger(LogManager::defaultLoggerLabel());
}

Logger getLogger(const std::string &label) {
    return LogManager::getLogger(label);
}

} // namespace platform::logging
