/*
 * Turns a record into one line of text and gets it written. send() composes the line on the
 * logging thread, runs it through the formatters, lets the filters drop it, and then posts the
 * write to LogQueue. One mutex guards the fields, formatters and filters; it is held to change or
 * copy them, not while they run.
 */
#include "platform/logging/Destination.h"

#include "platform/logging/LogQueue.h"

#include "platform/foundation/DateFormatter.h"

#include <filesystem>

namespace platform::logging {
namespace {

void appendDate(std::string &out, std::chrono::system_clock::time_point date) {
    static const platform::foundation::DateFormatter kLineDate(
        "yyyy-MM-dd HH:mm:ss.SSS", platform::foundation::DateFormatter::Zone::local);
    kLineDate.append(out, date);
}

} // namespace

Destination::Destination(std::string identifier) : identifier_(std::move(identifier)) {}

Destination::~Destination() = default;

void Destination::setLineFields(LineFields fields) {
    std::lock_guard lock(mutex_);
    fields_ = fields;
}

LineFields Destination::lineFields() const {
    std::lock_guard lock(mutex_);
    return fields_;
}

void Destination::addFormatter(std::shared_ptr<RecordFormatter> formatter) {
    // Null is ignored here, so send() can call each entry unchecked.
    if (formatter) {
        std::lock_guard lock(mutex_);
        formatters_.push_back(std::move(formatter));
    }
}

void Destination::addFilter(std::shared_ptr<RecordFilter> filter) {
    if (filter) {
        std::lock_guard lock(mutex_);
        filters_.push_back(std::move(filter));
    }
}

// With all fields on, a line reads "2026-12-16 18:04:22.123 [app] [Info] [main] [App.cpp:42] run >
// message".
std::string Destination::compose(const BackendRecord &record) const {
    LineFields fields = lineFields();
    std::string line;
    line.reserve(record.message.size() + 96);
    if (fields.showDate) {
        appendDate(line, record.date);
        line += ' ';
    }
    if (fields.showLoggerIdentifier) {
        line += '[';
        line += record.loggerIdentifier;
        line += "] ";
    }
    if (fields.showLevel) {
        line += '[';
        line += description(record.level);
        line += "] ";
    }
    if (fields.showThreadName) {
        line += '[';
        line += record.thread;
        line += "] ";
    }
    // File and line share one pair of brackets: "[App.cpp:42]" with both, "[App.cpp]" or "[42]"
    // with one.
    if (fields.showFileName || fields.showLineNumber) {
        line += '[';
        if (fields.showFileName) {
            line += std::filesystem::path(record.file).filename().string();
        }
        if (fields.showFileName && fields.showLineNumber) {
            line += ':';
        }
        if (fields.showLineNumber) {
            line += std::to_string(record.line);
        }
        line += "] ";
    }
    if (fields.showFunctionName) {
        line += record.function;
        line += ' ';
    }
    // The separator needs something before it; with all fields off the line is the bare message.
    if (!line.empty()) {
        line += "> ";
    }
    line += record.message;
    return line;
}

void Destination::send(const BackendRecord &record) {
    std::string line = compose(record);
    std::vector<std::shared_ptr<RecordFormatter>> formatters;
    std::vector<std::shared_ptr<RecordFilter>> filters;
    {
        std::lock_guard lock(mutex_);
        formatters = formatters_;
        filters = filters_;
    }
    for (const auto &formatter : formatters) {
        line = formatter->format(record, std::move(line));
    }
    // Filters see the line as the formatters left it. The first one to exclude it ends the send,
    // so nothing is queued.
    for (const auto &filter : filters) {
        if (filter->exclude(record, line)) {
            return;
        }
    }
    std::shared_ptr<Destination> self = weak_from_this().lock();
    if (!self) {
        // Not shared-owned (a test's stack object): nothing could keep it alive on the queue.
        write(std::move(line));
        return;
    }
    // The closure shares ownership, so the destination lives until its queued lines are written.
    // It is mutable so that the line can be moved out.
    LogQueue::post([self = std::move(self), line = std::move(line)]() mutable { self->write(std::move(line)); });
}

} // namespace platform::logging
