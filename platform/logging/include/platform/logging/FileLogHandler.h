#pragma once

#include "platform/logging/BackendLevel.h"
#include "platform/logging/BackendLogger.h"
#include "platform/logging/LogHandler.h"
#include "platform/logging/RotatingFileDestination.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace platform::logging {

// The handler of one label: forwards records to one back-end logger, mapping the interface's levels onto the
// back end's (notice is written as Info).
class FileLogHandler final : public platform::logging::LogHandler {
public:
    // Takes its level from the back-end logger's output level (mapped back), then sets that output level
    // from it. `clock` dates the records; the system clock when empty.
    FileLogHandler(
        std::string label,
        std::shared_ptr<platform::logging::BackendLogger> backendLogger,
        platform::logging::WallClock clock = {});

    [[nodiscard]] platform::logging::Level logLevel() const override;
    // Also sets the back-end logger's output level.
    void setLogLevel(platform::logging::Level level) override;
    [[nodiscard]] platform::logging::Metadata metadata() const override;
    void setMetadata(platform::logging::Metadata metadata) override;
    [[nodiscard]] std::optional<platform::logging::MetadataValue> metadataValue(const std::string &key) const override;
    void setMetadataValue(const std::string &key, std::optional<platform::logging::MetadataValue> value) override;
    // The call's metadata when it passed some (even empty), else the handler's; the two are not merged.
    void log(const platform::logging::LogRecord &record) override;

    [[nodiscard]] const std::string &label() const noexcept { return label_; }
    [[nodiscard]] const std::shared_ptr<platform::logging::BackendLogger> &backendLogger() const noexcept {
        return backendLogger_;
    }

    // trace Verbose, debug Debug, info Info, notice Info, warning Warning, error Error, critical Severe.
    [[nodiscard]] static platform::logging::BackendLevel convert(platform::logging::Level level) noexcept;
    // Verbose trace, Debug debug, Info info, Notice trace, Warning warning, Error error, Severe critical,
    // Alert error, Emergency critical, None trace.
    [[nodiscard]] static platform::logging::Level convertBack(platform::logging::BackendLevel level) noexcept;

private:
    std::atomic<platform::logging::Level> logLevel_{platform::logging::Level::info};
    std::string label_;
    std::shared_ptr<platform::logging::BackendLogger> backendLogger_;
    platform::logging::WallClock clock_;
    mutable std::mutex mutex_;
    platform::logging::Metadata metadata_;
};

} // namespace platform::logging
