/*
 * Gives a log agent one shorthand for each level from trace to fatal. They pass the caller's
 * message and position with their level to logAt, which adds the missing metadata and source and
 * calls the agent's own log, so filtering and output stay with that one method.
 */
#include "clientruntime/LogAgent.h"

namespace clientruntime {

namespace {

// A record of |level| with no metadata and, as its source, the module of |file|.
void logAt(
    const LogAgent &agent,
    LogAgentLevel level,
    LogAgent::Message message,
    std::string_view file,
    std::string_view function,
    std::uint64_t line) {
    // Metadata and source go over as callables, so an agent can drop a record without running
    // them; StandardLogAgent calls them only after its level check.
    auto noMetadata = [] { return std::optional<LogAgent::Metadata>(); };
    auto module = [file] {
        // The module is the text before the first slash: "Core/Main.cpp" gives "Core", "Main.cpp"
        // gives "n/a", and a path that starts with a slash gives an empty string.
        const std::size_t slash = file.find('/');
        return slash == std::string_view::npos ? std::string("n/a") : std::string(file.substr(0, slash));
    };
    agent.log(level, message, noMetadata, module, file, function, line);
}

} // namespace

void LogAgent::trace(Message message, std::string_view file, std::string_view function, std::uint64_t line) const {
    logAt(*this, LogAgentLevel::trace, message, file, function, line);
}
void LogAgent::debug(Message message, std::string_view file, std::string_view function, std::uint64_t line) const {
    logAt(*this, LogAgentLevel::debug, message, file, function, line);
}
void LogAgent::info(Message message, std::string_view file, std::string_view function, std::uint64_t line) const {
    logAt(*this, LogAgentLevel::info, message, file, function, line);
}
void LogAgent::notice(Message message, std::string_view file, std::string_view function, std::uint64_t line) const {
    logAt(*this, LogAgentLevel::notice, message, file, function, line);
}
void LogAgent::warn(Message message, std::string_view file, std::string_view function, std::uint64_t line) const {
    logAt(*this, LogAgentLevel::warn, message, file, function, line);
}
void LogAgent::error(Message message, std::string_view file, std::string_view function, std::uint64_t line) const {
    logAt(*this, LogAgentLevel::error, message, file, function, line);
}
void LogAgent::fatal(Message message, std::string_view file, std::string_view function, std::uint64_t line) const {
    logAt(*this, LogAgentLevel::fatal, message, file, function, line);
}

} // namespace clientruntime
