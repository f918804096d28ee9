#pragma once

#include "platform/logging/LogHandler.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace platform::logging {

// Writes each record as one line to standard output or standard error, on the caller's thread:
// "2026-12-16T18:04:22+0000 info label : key=value [source] message". Level starts at info.
class StreamLogHandler final : public LogHandler {
public:
    [[nodiscard]] static std::shared_ptr<StreamLogHandler> standardOutput(std::string label);
    [[nodiscard]] static std::shared_ptr<StreamLogHandler> standardError(std::string label);
    ~StreamLogHandler() override;

    [[nodiscard]] Level logLevel() const override;
    void setLogLevel(Level level) override;
    [[nodiscard]] Metadata metadata() const override;
    void setMetadata(Metadata metadata) override;
    [[nodiscard]] std::optional<MetadataValue> metadataValue(const std::string &key) const override;
    void setMetadataValue(const std::string &key, std::optional<MetadataValue> value) override;
    void log(const LogRecord &record) override;

    struct Sink;

private:
    StreamLogHandler(std::string label, std::shared_ptr<Sink> sink);

    std::string label_;
    std::shared_ptr<Sink> sink_;
    mutable std::mutex mutex_;
    // Read by every record's admission check, so without the lock.
    std::atomic<Level> level_{Level::info};
    Metadata metadata_;
};

} // namespace platform::logging
