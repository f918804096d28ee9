/*
 * Writes finished lines to standard output or standard error through an spdlog sink, called
 * directly without an spdlog logger.
 */
#include "platform/logging/ConsoleDestination.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace platform::logging {

struct ConsoleDestination::Sink {
    std::shared_ptr<spdlog::sinks::sink> sink;
};

namespace {

std::shared_ptr<ConsoleDestination::Sink> makeSink(ConsoleDestination::Stream stream) {
    auto sink = std::make_shared<ConsoleDestination::Sink>();
    if (stream == ConsoleDestination::Stream::standardOutput) {
        sink->sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    } else {
        sink->sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    }
    // "%v" prints the text alone: Destination has already composed the prefix, and the sink adds
    // only the line end.
    sink->sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
    return sink;
}

} // namespace

ConsoleDestination::ConsoleDestination(std::string identifier, Stream stream)
    : Destination(std::move(identifier)), sink_(makeSink(stream)) {}

ConsoleDestination::~ConsoleDestination() = default;

void ConsoleDestination::write(std::string line) {
    // The message holds views of the identifier and the line, which both outlive the call. Its
    // level is a constant, since admission was decided earlier.
    spdlog::details::log_msg message(
        spdlog::string_view_t(identifier()), spdlog::level::info, spdlog::string_view_t(line));
    sink_->sink->log(message);
    sink_->sink->flush();
}

} // namespace platform::logging
