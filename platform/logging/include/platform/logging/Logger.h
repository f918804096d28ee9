#pragma once

#include "platform/logging/Level.h"
#include "platform/logging/LogHandler.h"
#include "platform/logging/MetadataValue.h"
#include "platform/logging/SourceLocation.h"

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::logging {

// A callable that makes the message; it is only called when the level is admitted.
template <typename F>
concept MessageFactory = std::invocable<F &> && std::convertible_to<std::invoke_result_t<F &>, std::string_view>;

// A label and a handler. Copies share the handler (so a level set through one copy holds for all) and are
// cheap; a logger may be used from any thread.
//
// Nothing is formatted for a level that is not admitted: pass a literal, a finished text, a lambda that
// makes the text, or use the QLOG_* macros, which evaluate their message expression only when admitted.
class Logger {
public:
    // The handler comes from the process-wide factory (LoggingSystem::bootstrap).
    explicit Logger(std::string label);
    Logger(std::string label, std::shared_ptr<LogHandler> handler);

    [[nodiscard]] const std::string &label() const noexcept { return label_; }
    [[nodiscard]] const std::shared_ptr<LogHandler> &handler() const noexcept { return handler_; }

    [[nodiscard]] Level logLevel() const { return handler_->logLevel(); }
    void setLogLevel(Level level) const { handler_->setLogLevel(level); }
    [[nodiscard]] bool admits(Level level) const { return level >= handler_->logLevel(); }

    [[nodiscard]] std::optional<MetadataValue> metadataValue(const std::string &key) const;
    void setMetadataValue(const std::string &key, std::optional<MetadataValue> value) const;

    void log(Level level, std::string_view message, SourceLocation location) const;
    void log(Level level, std::string_view message, const Metadata &metadata, SourceLocation location) const;
    template <MessageFactory F> void log(Level level, F &&makeMessage, SourceLocation location) const {
        if (admits(level)) {
            write(level, std::string_view(makeMessage()), nullptr, location);
        }
    }

#define PLATFORM_LOGGING_LEVEL_METHODS(name)                                                                           \
    void name(std::string_view message, CallSite where = CallSite::current()) const {                                  \
        if (admits(Level::name)) {                                                                                     \
            write(Level::name, message, nullptr, SourceLocation::from(where));                                         \
        }                                                                                                              \
    }                                                                                                                  \
    void name(std::string_view message, const Metadata &metadata, CallSite where = CallSite::current()) const {        \
        if (admits(Level::name)) {                                                                                     \
            write(Level::name, message, &metadata, SourceLocation::from(where));                                       \
        }                                                                                                              \
    }                                                                                                                  \
    template <MessageFactory F> void name(F &&makeMessage, CallSite where = CallSite::current()) const {               \
        if (admits(Level::name)) {                                                                                     \
            write(Level::name, std::string_view(makeMessage()), nullptr, SourceLocation::from(where));                 \
        }                                                                                                              \
    }

    PLATFORM_LOGGING_LEVEL_METHODS(trace)
    PLATFORM_LOGGING_LEVEL_METHODS(debug)
    PLATFORM_LOGGING_LEVEL_METHODS(info)
    PLATFORM_LOGGING_LEVEL_METHODS(notice)
    PLATFORM_LOGGING_LEVEL_METHODS(warning)
    PLATFORM_LOGGING_LEVEL_METHODS(error)
    PLATFORM_LOGGING_LEVEL_METHODS(critical)
#undef PLATFORM_LOGGING_LEVEL_METHODS

private:
    void write(Level level, std::string_view message, const Metadata *metadata, SourceLocation location) const;

    std::string label_;
    std::shared_ptr<LogHandler> handler_;
};

} // namespace platform::logging

// Statement macros: the message expression is evaluated only when the level is admitted; the record carries
// __FILE__, __func__ and __LINE__ of the call.
#define QLOG(logger, level, message)                                                                                   \
    do {                                                                                                               \
        const ::platform::logging::Logger &qlogLogger_ = (logger);                                                     \
        if (qlogLogger_.admits(level)) {                                                                               \
            qlogLogger_.log((level), (message), ::platform::logging::SourceLocation{__FILE__, __func__, __LINE__});    \
        }                                                                                                              \
    } while (false)
#define QLOG_TRACE(logger, message) QLOG(logger, ::platform::logging::Level::trace, message)
#define QLOG_DEBUG(logger, message) QLOG(logger, ::platform::logging::Level::debug, message)
#define QLOG_INFO(logger, message) QLOG(logger, ::platform::logging::Level::info, message)
#define QLOG_NOTICE(logger, message) QLOG(logger, ::platform::logging::Level::notice, message)
#define QLOG_WARNING(logger, message) QLOG(logger, ::platform::logging::Level::warning, message)
#define QLOG_ERROR(logger, message) QLOG(logger, ::platform::logging::Level::error, message)
#define QLOG_CRITICAL(logger, message) QLOG(logger, ::platform::logging::Level::critical, message)
