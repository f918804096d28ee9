#include "runtimekit/Logger.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CommonRunTimeError.h"

#include <tazu/common/error.h>
#include <tazu/common/logging.h>

#include <cstdio>
#include <mutex>

namespace runtimekit {

LogLevel logLevelFromString(std::string_view string) {
    struct Name {
        std::string_view text;
        LogLevel level;
    };
    static constexpr Name kNames[] = {
        {"TRACE", LogLevel::trace},
        {"INFO", LogLevel::info},
        {"WARN", LogLevel::warn},
        {"DEBUG", LogLevel::debug},
        {"FATAL", LogLevel::fatal},
        {"ERROR", LogLevel::error},
        {"NONE", LogLevel::none},
    };
    for (const Name &name : kNames) {
        if (name.text == string) {
            return name.level;
        }
    }
    return LogLevel::none;
}

std::string_view stringValue(LogLevel level) {
    static constexpr std::string_view kNames[] = {"none", "fatal", "error", "warn", "info", "debug", "trace"};
    return kNames[static_cast<int>(level)];
}

namespace {

struct LoggerState {
    std::mutex mutex;
    bool installed = false;
    tazu_logger logger{};
};

LoggerState &loggerState() {
    static LoggerState state;
    return state;
}

} // namespace

void Logger::initialize(const LogTarget &target, LogLevel level) {
    LoggerState &state = loggerState();
    std::lock_guard lock(state.mutex);
    if (state.installed) {
        throw CommonRunTimeError(
            CRTError(TAZU_ERROR_UNSUPPORTED_OPERATION, "Initializing the CRT Logger multiple times is not supported."));
    }
    tazu_logger_standard_options options{};
    options.level = static_cast<tazu_log_level>(level);
    const auto &value = target.value();
    if (std::holds_alternative<LogTarget::StandardOutput>(value)) {
        options.file = stdout;
    } else if (std::holds_alternative<LogTarget::StandardError>(value)) {
        options.file = stderr;
    } else {
        options.filename = std::get<LogTarget::FilePath>(value).path.c_str();
    }
    // A logger that could not be set up has an empty table: installing it would crash the next C log line.
    if (tazu_logger_init_standard(&state.logger, processAllocator(), &options) != 0) {
        CRTError error = CRTError::makeFromLastError();
        state.logger = tazu_logger{};
        throw CommonRunTimeError(std::move(error));
    }
    state.installed = true;
    tazu_logger_set(&state.logger);
}

} // namespace runtimekit
