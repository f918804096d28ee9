/*
 * Writes each record as one text line to standard output or standard error through spdlog.
 * Handlers for the same stream share one sink, while label, level and metadata belong to each
 * handler. log composes the whole line itself, from timestamp to message, and uses spdlog just to
 * write it out. The level is not checked here, so the caller has to do that before calling log.
 */
#include "platform/logging/StreamLogHandler.h"

#include "platform/foundation/DateFormatter.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace platform::logging {

struct StreamLogHandler::Sink {
    std::shared_ptr<spdlog::sinks::sink> sink;
};

namespace {

std::shared_ptr<StreamLogHandler::Sink> makeSink(bool standardOutput) {
    auto sink = std::make_shared<StreamLogHandler::Sink>();
    if (standardOutput) {
        sink->sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    } else {
        sink->sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    }
    // The line arrives complete, so the pattern passes on the bare text without spdlog's own date
    // and level.
    sink->sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
    return sink;
}

std::string timestamp() {
    static const foundation::DateFormatter kLineDate("yyyy-MM-dd'T'HH:mm:ssZ", foundation::DateFormatter::Zone::local);
    return kLineDate.string(std::chrono::system_clock::now());
}

} // namespace

std::shared_ptr<StreamLogHandler> StreamLogHandler::standardOutput(std::string label) {
    // Created once and shared by later calls, so handlers with different labels write through the
    // same locking sink.
    static const auto sink = makeSink(true);
    return std::shared_ptr<StreamLogHandler>(new StreamLogHandler(std::move(label), sink));
}

std::shared_ptr<StreamLogHandler> StreamLogHandler::standardError(std::string label) {
    static const auto sink = makeSink(false);
    return std::shared_ptr<StreamLogHandler>(new StreamLogHandler(std::move(label), sink));
}

StreamLogHandler::StreamLogHandler(std::string label, std::shared_ptr<Sink> sink)
    : label_(std::move(label)), sink_(std::move(sink)) {}

StreamLogHandler::~StreamLogHandler() = default;

Level StreamLogHandler::logLevel() const {
    // Relaxed order is enough because no other data is published through the level.
    return level_.load(std::memory_order_relaxed);
}

void StreamLogHandler::setLogLevel(Level level) {
    level_.store(level, std::memory_order_relaxed);
}

Metadata StreamLogHandler::metadata() const {
    std::lock_guard lock(mutex_);
    return metadata_;
}

void StreamLogHandler::setMetadata(Metadata metadata) {
    std::lock_guard lock(mutex_);
    metadata_ = std::move(metadata);
}

std::optional<MetadataValue> StreamLogHandler::metadataValue(const std::string &key) const {
    std::lock_guard lock(mutex_);
    auto found = metadata_.find(key);
    if (found == metadata_.end()) {
        return std::nullopt;
    }
    // Returned as a copy made under the lock; a reference into the map could be invalidated by the
    // next setter.
    return found->second;
}

void StreamLogHandler::setMetadataValue(const std::string &key, std::optional<MetadataValue> value) {
    std::lock_guard lock(mutex_);
    // An empty optional removes the key, and removing an absent key does nothing.
    if (value) {
        metadata_[key] = std::move(*value);
    } else {
        metadata_.erase(key);
    }
}

void StreamLogHandler::log(const LogRecord &record) {
    // Works on a copy, so mutex_ is not held during formatting and output.
    Metadata merged = metadata();
    if (record.metadata != nullptr) {
        for (const auto &[key, value] : *record.metadata) {
            // The record's own value wins: a handler with user=a and a record with user=b print
            // user=b.
            merged[key] = value;
        }
    }
    std::string line = timestamp();
    line += ' ';
    line += levelName(record.level);
    line += ' ';
    line += label_;
    line += " :";
    for (const auto &[key, value] : merged) {
        line += ' ';
        line += key;
        line += '=';
        line += value.description();
    }
    line += " [";
    line += record.source;
    line += "] ";
    line += record.message;
    // The level here is a fixed placeholder, as the real one is already in the text. The message
    // holds views of label_ and line, so both must outlive the sink call.
    spdlog::details::log_msg message(spdlog::string_view_t(label_), spdlog::level::info, spdlog::string_view_t(line));
    sink_->sink->log(message);
    // Flushing per record means a crash right afterwards does not lose the line in a buffer.
    sink_->sink->flush();
}

} // namespace platform::logging
