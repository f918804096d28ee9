/*
 * Adapts the LogHandler interface to a BackendLogger, translating levels and copying each record
 * into a BackendRecord. The back-end logger's output level decides admission, so setLogLevel()
 * updates it together with the handler's own level. The level is read without a lock, while the
 * metadata is guarded by the mutex.
 */
#include "platform/logging/FileLogHandler.h"

#include <array>

namespace platform::logging {

using platform::logging::BackendLevel;
using platform::logging::Level;

namespace {

// Indexed by the value of Level, so the order must follow that enum. Info and notice both become
// info.
constexpr std::array<BackendLevel, 7> kConvert = {
    BackendLevel::verbose,
    BackendLevel::debug,
    BackendLevel::info,
    BackendLevel::info,
    BackendLevel::warning,
    BackendLevel::error,
    BackendLevel::severe,
};

// Indexed by the value of BackendLevel. It is no exact inverse of kConvert: error and alert both
// give error, severe and emergency both give critical.
constexpr std::array<Level, 10> kConvertBack = {
    Level::trace,
    Level::debug,
    Level::info,
    Level::trace,
    Level::warning,
    Level::error,
    Level::critical,
    Level::error,
    Level::critical,
    Level::trace,
};

} // namespace

BackendLevel FileLogHandler::convert(Level level) noexcept {
    auto index = static_cast<std::size_t>(level);
    return index < kConvert.size() ? kConvert[index] : BackendLevel::severe;
}

Level FileLogHandler::convertBack(BackendLevel level) noexcept {
    auto index = static_cast<std::size_t>(level);
    return index < kConvertBack.size() ? kConvertBack[index] : Level::trace;
}

FileLogHandler::FileLogHandler(
    std::string label,
    std::shared_ptr<platform::logging::BackendLogger> backendLogger,
    platform::logging::WallClock clock)
    : label_(std::move(label)), backendLogger_(std::move(backendLogger)), clock_(std::move(clock)) {
    // The handler takes its level from the back end, then writes it back so that the two agree:
    // alert becomes error here and then error in the back end. The back-end logger must not be
    // null.
    logLevel_.store(convertBack(backendLogger_->outputLevel()));
    backendLogger_->setOutputLevel(convert(logLevel_.load()));
}

Level FileLogHandler::logLevel() const {
    return logLevel_.load(std::memory_order_relaxed);
}

void FileLogHandler::setLogLevel(Level level) {
    logLevel_.store(level, std::memory_order_relaxed);
    backendLogger_->setOutputLevel(convert(level));
}

platform::logging::Metadata FileLogHandler::metadata() const {
    std::lock_guard lock(mutex_);
    return metadata_;
}

void FileLogHandler::setMetadata(platform::logging::Metadata metadata) {
    std::lock_guard lock(mutex_);
    metadata_ = std::move(metadata);
}

std::optional<platform::logging::MetadataValue> FileLogHandler::metadataValue(const std::string &key) const {
    std::lock_guard lock(mutex_);
    auto found = metadata_.find(key);
    if (found == metadata_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void FileLogHandler::setMetadataValue(const std::string &key, std::optional<platform::logging::MetadataValue> value) {
    std::lock_guard lock(mutex_);
    // An empty optional removes the key.
    if (value) {
        metadata_[key] = std::move(*value);
    } else {
        metadata_.erase(key);
    }
}

void FileLogHandler::log(const platform::logging::LogRecord &record) {
    platform::logging::BackendRecord entry;
    entry.level = convert(record.level);
    // Checked before any text or metadata is copied, so a dropped record costs little.
    if (!backendLogger_->isEnabledFor(entry.level)) {
        return;
    }
    entry.message.assign(record.message);
    entry.function.assign(record.location.function);
    entry.file.assign(record.location.file);
    entry.line = static_cast<std::int64_t>(record.location.line);
    // Metadata carried by the record replaces the handler's own; the two are not merged.
    entry.userInfo = record.metadata != nullptr ? *record.metadata : metadata();
    // Without a clock the date stays unset, and BackendLogger::log() fills in the system time.
    if (clock_) {
        entry.date = clock_();
    }
    backendLogger_->log(std::move(entry));
}

} // namespace platform::logging
