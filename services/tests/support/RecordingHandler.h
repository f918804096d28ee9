#pragma once

#include "platform/logging/LogHandler.h"
#include "platform/logging/Logger.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// Keeps every record's level and message.
class RecordingHandler : public platform::logging::LogHandler {
public:
    struct Entry {
        platform::logging::Level level;
        std::string message;
    };

    [[nodiscard]] platform::logging::Level logLevel() const override { return platform::logging::Level::trace; }
    void setLogLevel(platform::logging::Level) override {}
    [[nodiscard]] platform::logging::Metadata metadata() const override { return {}; }
    void setMetadata(platform::logging::Metadata) override {}
    [[nodiscard]] std::optional<platform::logging::MetadataValue> metadataValue(const std::string &) const override {
        return std::nullopt;
    }
    void setMetadataValue(const std::string &, std::optional<platform::logging::MetadataValue>) override {}
    void log(const platform::logging::LogRecord &record) override {
        std::lock_guard lock(mutex_);
        entries_.push_back({record.level, std::string(record.message)});
    }

    [[nodiscard]] std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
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

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

inline platform::logging::Logger recordingLogger(std::shared_ptr<RecordingHandler> &handler) {
    handler = std::make_shared<RecordingHandler>();
    return platform::logging::Logger("test", handler);
}

} // namespace testsupport
