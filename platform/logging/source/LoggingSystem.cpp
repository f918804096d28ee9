/*
 * Holds the process-wide logging setup: a handler factory that can be set once, and a default
 * logger that is set, provided or made on demand. Loggers built without a handler come to
 * makeHandler, which asks the factory and falls back to standard error. One mutex guards the
 * state, and it is released before a factory or provider is called, since those may call back into
 * this class. fatalError uses the same default logger before it aborts.
 */
#include "platform/logging/LoggingSystem.h"

#include "platform/core/CallbackGuard.h"
#include "platform/logging/LogQueue.h"
#include "platform/logging/StreamLogHandler.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::logging {
namespace {

struct State {
    std::mutex mutex;
    LogHandlerFactory factory;
    std::optional<Logger> defaultLogger;
    std::function<Logger()> provider;
};

State &state() {
    static State *instance = new State(); // immortal: loggers are used until the very end of the process
    return *instance;
}

void logCallbackFailure(std::string_view callback, std::string_view failure) {
    LoggingSystem::defaultLogger().error(std::string(callback) + " threw: " + std::string(failure));
}

// Failures caught by the callback guard of platform/core go to the default logger once logging is set up.
void routeCallbackFailures() {
    core::setCallbackFailureReporter(logCallbackFailure);
}

} // namespace

void LoggingSystem::bootstrap(LogHandlerFactory factory) {
    if (!factory) {
        throw std::invalid_argument("LoggingSystem::bootstrap needs a handler factory");
    }
    State &s = state();
    std::lock_guard lock(s.mutex);
    // A stored factory doubles as the bootstrapped flag, so an empty one is refused above: it
    // would leave the system looking unconfigured.
    if (s.factory) {
        throw std::logic_error("LoggingSystem::bootstrap may only be called once per process");
    }
    s.factory = std::move(factory);
    routeCallbackFailures();
}

bool LoggingSystem::isBootstrapped() {
    State &s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<bool>(s.factory);
}

std::shared_ptr<LogHandler> LoggingSystem::makeHandler(const std::string &label) {
    LogHandlerFactory factory;
    {
        State &s = state();
        std::lock_guard lock(s.mutex);
        // The factory is copied and called after the lock is gone; the mutex is not recursive, so
        // a factory that asks for the default logger would otherwise deadlock.
        factory = s.factory;
    }
    std::shared_ptr<LogHandler> handler;
    if (factory) {
        handler = factory(label);
    }
    // Reached without a factory and also when the factory returns null, so callers get a usable
    // handler either way.
    if (!handler) {
        handler = StreamLogHandler::standardError(label);
    }
    return handler;
}

void LoggingSystem::setDefaultLogger(Logger logger) {
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        s.defaultLogger = std::move(logger);
    }
    routeCallbackFailures();
}

void LoggingSystem::setDefaultLoggerProvider(std::function<Logger()> provider) {
    State &s = state();
    {
        std::lock_guard lock(s.mutex);
        s.provider = std::move(provider);
    }
    routeCallbackFailures();
}

Logger LoggingSystem::defaultLogger() {
    State &s = state();
    std::function<Logger()> provider;
    {
        std::lock_guard lock(s.mutex);
        // A logger that was set wins over a provider, and a provider wins over the fallback made
        // below.
        if (s.defaultLogger) {
            return *s.defaultLogger;
        }
        provider = s.provider;
    }
    if (provider) {
        return provider();
    }
    // Made outside the lock because makeHandler takes the same mutex.
    Logger made("default-logger", makeHandler("default-logger"));
    std::lock_guard lock(s.mutex);
    // Two threads may both get this far; the first to store its logger wins and the other drops
    // its own, so both return the same one.
    if (!s.defaultLogger) {
        s.defaultLogger = std::move(made);
    }
    return *s.defaultLogger;
}

void LoggingSystem::resetForTesting() {
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.factory = nullptr;
    s.defaultLogger.reset();
    s.provider = nullptr;
}

void fatalError(std::string_view message, CallSite where) {
    // Standard error comes first, since the logging below can throw or be cut short by the
    // timeout.
    std::fprintf(
        stderr,
        "Fatal error: %.*s (%s:%u)\n",
        static_cast<int>(message.size()),
        message.data(),
        where.file_name(),
        static_cast<unsigned>(where.line()));
    std::fflush(stderr);
    try {
        LoggingSystem::defaultLogger().critical(message, where);
        // abort runs no atexit handlers, so queued lines have to be drained here.
        LogQueue::drain(std::chrono::seconds(2));
    } catch (...) {
        // Already stopping; the message is on standard error.
    }
    std::abort();
}

} // namespace platform::logging
