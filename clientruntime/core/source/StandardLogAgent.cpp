/*
 * Hands log calls to the platform logger. The level is mapped and tested first, and only an
 * admitted record has its deferred message, metadata and source evaluated and passed to the
 * logger's handler.
 */
#include "clientruntime/StandardLogAgent.h"

#include <algorithm>
#include <limits>

namespace clientruntime {

StandardLogAgent::StandardLogAgent(std::string label) : logger_(label), label_(std::move(label)) {}

StandardLogAgent::StandardLogAgent(std::string label, LogAgentLevel) : StandardLogAgent(std::move(label)) {}

void StandardLogAgent::log(
    LogAgentLevel level,
    Message message,
    Deferred<std::optional<Metadata>> metadata,
    Deferred<std::string> source,
    std::string_view file,
    std::string_view function,
    std::uint64_t line) const {
    const platform::logging::Level mapped = platformLevel(level);
    // This test has to stay ahead of the calls below, or dropped records would pay for building
    // their text.
    if (!logger_.admits(mapped)) {
        return;
    }
    const std::string text = message();
    const std::optional<Metadata> given = metadata();
    platform::logging::Metadata converted;
    if (given) {
        for (const auto &[key, value] : *given) {
            converted.emplace(key, value);
        }
    }
    const std::string module = source();

    platform::logging::LogRecord record;
    record.level = mapped;
    record.label = logger_.label();
    record.message = text;
    // Null means that no metadata was given, while a given but empty set is a pointer to an empty
    // map. The pointer is to a local, so it is good only until this method returns.
    record.metadata = given ? &converted : nullptr;
    record.source = module;
    // A line number too big for 32 bits is held at the maximum instead of wrapping round.
    record.location = platform::logging::SourceLocation{
        file,
        function,
        static_cast<std::uint32_t>(std::min<std::uint64_t>(line, std::numeric_limits<std::uint32_t>::max()))};
    logger_.handler()->log(record);
}

} // namespace clientruntime
