#pragma once

#include "platform/logging/BackendLevel.h"
#include "platform/logging/BackendRecord.h"
#include "platform/logging/RecordFilter.h"
#include "platform/logging/RecordFormatter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::logging {

// Which fields a destination puts before the message, in this order, each followed by one space:
// date "yyyy-MM-dd HH:mm:ss.SSS" (local time), "[identifier]", "[Level]", "[thread]", "[file:line]",
// function; then "> " and the message. With no field shown the line is the message alone.
struct LineFields {
    bool showDate = true;
    bool showLoggerIdentifier = false;
    bool showLevel = true;
    bool showThreadName = true;
    bool showFileName = true;
    bool showLineNumber = true;
    bool showFunctionName = true;
};

// A place records are written to. send() composes the line on the caller's thread (so the thread and the date
// are the caller's), runs the formatters and filters, and hands the line to the shared log queue for writing.
// Configure a destination before adding it to a logger.
class Destination : public std::enable_shared_from_this<Destination> {
public:
    explicit Destination(std::string identifier);
    virtual ~Destination();
    Destination(const Destination &) = delete;
    Destination &operator=(const Destination &) = delete;

    [[nodiscard]] const std::string &identifier() const noexcept { return identifier_; }
    [[nodiscard]] BackendLevel outputLevel() const noexcept { return outputLevel_.load(std::memory_order_relaxed); }
    void setOutputLevel(BackendLevel level) noexcept { outputLevel_.store(level, std::memory_order_relaxed); }

    void setLineFields(LineFields fields);
    [[nodiscard]] LineFields lineFields() const;
    void addFormatter(std::shared_ptr<RecordFormatter> formatter);
    void addFilter(std::shared_ptr<RecordFilter> filter);

    void send(const BackendRecord &record);

    // The line as the fields make it, before formatters.
    [[nodiscard]] std::string compose(const BackendRecord &record) const;

protected:
    // Called on the shared log queue, one line at a time, without the trailing newline.
    virtual void write(std::string line) = 0;

private:
    std::string identifier_;
    std::atomic<BackendLevel> outputLevel_{BackendLevel::debug};
    mutable std::mutex mutex_;
    LineFields fields_;
    std::vector<std::shared_ptr<RecordFormatter>> formatters_;
    std::vector<std::shared_ptr<RecordFilter>> filters_;
};

} // namespace platform::logging
