/*
 * A log handler for tests that keeps records in memory instead of writing them. Records go in
 * through log and come out as a copied list through records, while level and metadata are plain
 * stored settings. One mutex guards all of this state, so several threads may log while another
 * reads.
 */
#pragma once

#include "platform/logging/LogHandler.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::logging::testing {

// Keeps copies of the records it is given.
class RecordingHandler final : public LogHandler {
public:
    // Owns copies of its text and metadata, so an entry stays valid after the record passed to log
    // is gone.
    struct Entry {
        Level level;
        std::string label;
        std::string message;
        std::optional<Metadata> metadata;
        std::string file;
        std::string function;
        std::uint32_t line;
    };

    explicit RecordingHandler(Level level) : level_(level) {}

    Level logLevel() const override {
        std::lock_guard lock(mutex_);
        return level_;
    }
    void setLogLevel(Level level) override {
        std::lock_guard lock(mutex_);
        level_ = level;
    }
    Metadata metadata() const override {
        std::lock_guard lock(mutex_);
        return metadata_;
    }
    void setMetadata(Metadata metadata) override {
        std::lock_guard lock(mutex_);
        metadata_ = std::move(metadata);
    }
    // Returns a copy, or an absent value if the key is not set.
    std::optional<MetadataValue> metadataValue(const std::string &key) const override {
        std::lock_guard lock(mutex_);
        auto found = metadata_.find(key);
        return found == metadata_.end() ? std::nullopt : std::optional<MetadataValue>(found->second);
    }
    // An absent value erases the key; erasing one that was never set does nothing.
    void setMetadataValue(const std::string &key, std::optional<MetadataValue> value) override {
        std::lock_guard lock(mutex_);
        if (value) {
            metadata_[key] = *value;
        } else {
            metadata_.erase(key);
        }
    }
    // Stores whatever it is given without comparing levels, so filtering is up to the caller. The
    // handler's own metadata is not merged into the entry.
    void log(const LogRecord &record) override {
        std::lock_guard lock(mutex_);
        entries_.push_back(Entry{
            record.level,
            std::string(record.label),
            std::string(record.message),
            record.metadata ? std::optional<Metadata>(*record.metadata) : std::nullopt,
            std::string(record.location.file),
            std::string(record.location.function),
            record.location.line});
    }

    // Returns a snapshot in order of arrival; records logged later do not appear in it.
    std::vector<Entry> records() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    // Mutable so that const readers can lock it. It is not recursive, so a method holding it must
    // not call another that locks.
    mutable std::mutex mutex_;
    Level level_;
    Metadata metadata_;
    std::vector<Entry> entries_;
};

} // namespace platform::logging::testing
