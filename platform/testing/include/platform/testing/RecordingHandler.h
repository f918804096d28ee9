/*
 * Stores log records in memory so that a test can run code and then ask what was logged. Records
 * enter through log(), which appends an owned copy to one list; entries() hands out a snapshot of
 * that list, and the text queries are built on that snapshot. The level, the metadata and the list
 * share one mutex, held only inside the short accessors, so a query sees the list as it stood at
 * one moment. A helper makes a handler and a logger bound to it, leaving the test a pointer to
 * query.
 */
#pragma once

#include "platform/logging/Level.h"
#include "platform/logging/LogHandler.h"
#include "platform/logging/Logger.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The log handler of the tests: keeps a copy of every record it admits, in order. It admits what its level
// admits (trace unless given or set) and keeps its metadata as a real handler does. Any thread.
class RecordingHandler final : public platform::logging::LogHandler {
public:
    // Owns its strings and metadata, so an entry stays valid after the record passed to log() is
    // gone.
    struct Entry {
        platform::logging::Level level;
        std::string label;
        std::string message;
        std::optional<platform::logging::Metadata> metadata; // the call's own metadata, when it gave any
        std::string file;
        std::string function;
        std::uint32_t line = 0;
        std::string source;
    };

    explicit RecordingHandler(platform::logging::Level level = platform::logging::Level::trace) : level_(level) {}

    [[nodiscard]] platform::logging::Level logLevel() const override {
        std::lock_guard lock(mutex_);
        return level_;
    }
    void setLogLevel(platform::logging::Level level) override {
        std::lock_guard lock(mutex_);
        level_ = level;
    }
    [[nodiscard]] platform::logging::Metadata metadata() const override {
        std::lock_guard lock(mutex_);
        return metadata_;
    }
    void setMetadata(platform::logging::Metadata metadata) override {
        std::lock_guard lock(mutex_);
        metadata_ = std::move(metadata);
    }
    [[nodiscard]] std::optional<platform::logging::MetadataValue> metadataValue(const std::string &key) const override {
        std::lock_guard lock(mutex_);
        auto found = metadata_.find(key);
        return found == metadata_.end() ? std::nullopt : std::optional<platform::logging::MetadataValue>(found->second);
    }
    // An empty |value| removes the key, and removing a key that is not there changes nothing.
    void setMetadataValue(const std::string &key, std::optional<platform::logging::MetadataValue> value) override {
        std::lock_guard lock(mutex_);
        if (value) {
            metadata_[key] = *value;
        } else {
            metadata_.erase(key);
        }
    }
    // Appends whatever it is handed without comparing it with level_; the level is only reported
    // through logLevel().
    void log(const platform::logging::LogRecord &record) override {
        std::lock_guard lock(mutex_);
        entries_.push_back(Entry{
            record.level,
            std::string(record.label),
            std::string(record.message),
            record.metadata ? std::optional<platform::logging::Metadata>(*record.metadata) : std::nullopt,
            std::string(record.location.file),
            std::string(record.location.function),
            record.location.line,
            std::string(record.source)});
    }

    // Returns a copy, so callers walk it without the lock while other threads go on logging. The
    // mutex is not recursive: a method that already holds it must not call this.
    [[nodiscard]] std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // Every record as "<level> <message>" ("error A spawned task failed: ...").
    [[nodiscard]] std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto &e : entries()) {
            out.push_back(std::string(platform::logging::levelName(e.level)) + " " + e.message);
        }
        return out;
    }
    [[nodiscard]] std::vector<std::string> messages(platform::logging::Level level) const {
        std::vector<std::string> out;
        for (const auto &e : entries()) {
            if (e.level == level) {
                out.push_back(e.message);
            }
        }
        return out;
    }
    // Counts whole-message matches at exactly |level|: after "a", "ab", "a" at one level, asking
    // for "a" there gives 2.
    [[nodiscard]] int count(platform::logging::Level level, const std::string &message) const {
        const auto all = messages(level);
        return static_cast<int>(std::count(all.begin(), all.end(), message));
    }
    [[nodiscard]] bool contains(platform::logging::Level level, const std::string &message) const {
        return count(level, message) > 0;
    }
    [[nodiscard]] bool containsPrefix(platform::logging::Level level, const std::string &prefix) const {
        const auto all = messages(level);
        // rfind from position 0 can match only at the start: "task" fits "task failed" but not "A
        // task failed".
        return std::any_of(all.begin(), all.end(), [&](const std::string &m) { return m.rfind(prefix, 0) == 0; });
    }
    // Drops the records only; level and metadata stay as set.
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    platform::logging::Level level_;
    platform::logging::Metadata metadata_;
    std::vector<Entry> entries_;
};

// A logger labelled "test" whose records land in a new |handler|.
inline platform::logging::Logger recordingLogger(std::shared_ptr<RecordingHandler> &handler) {
    // Replaces whatever |handler| pointed to before, so each call starts with an empty list.
    handler = std::make_shared<RecordingHandler>();
    return platform::logging::Logger("test", handler);
}

} // namespace testsupport
