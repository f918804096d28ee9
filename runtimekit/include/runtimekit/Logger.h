#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace runtimekit {

// The C logger's levels, passed to C as their position.
enum class LogLevel { none = 0, fatal = 1, error = 2, warn = 3, info = 4, debug = 5, trace = 6 };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL" and "NONE", exactly; anything else is none.
[[nodiscard]] LogLevel logLevelFromString(std::string_view string);

// The level's name in lower case: "none", "fatal", "error", "warn", "info", "debug", "trace".
[[nodiscard]] std::string_view stringValue(LogLevel level);

// Where the C runtime's log lines go.
class LogTarget {
public:
    struct FilePath {
        std::string path;
    };
    struct StandardOutput {};
    struct StandardError {};

    // Created when missing, appended to otherwise.
    [[nodiscard]] static LogTarget filePath(std::string path) { return LogTarget(FilePath{std::move(path)}); }
    [[nodiscard]] static LogTarget standardOutput() { return LogTarget(StandardOutput{}); }
    [[nodiscard]] static LogTarget standardError() { return LogTarget(StandardError{}); }

    [[nodiscard]] const std::variant<FilePath, StandardOutput, StandardError> &value() const { return value_; }

private:
    explicit LogTarget(std::variant<FilePath, StandardOutput, StandardError> value) : value_(std::move(value)) {}
    std::variant<FilePath, StandardOutput, StandardError> value_;
};

// The process-wide C logger, installed once.
namespace Logger {

// Installs the C runtime's standard logger for |target| from |level| on. Throws CommonRunTimeError: code 6
// (TAZU_ERROR_UNSUPPORTED_OPERATION) when a logger is installed already, or the C logger's own error when it
// cannot be set up (a file that cannot be opened), in which case nothing is installed and a later call may try
// again. Thread-safe: of concurrent first calls exactly one installs.
void initialize(const LogTarget &target, LogLevel level);

} // namespace Logger

} // namespace runtimekit
