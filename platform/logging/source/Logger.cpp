/*
 * Turns a log call into a LogRecord and passes it to the logger's handler. Both log overloads ask
 * admits first and then share write. Metadata is kept by the handler, which is why a const logger
 * can still change it.
 */
#include "platform/logging/Logger.h"

#include "platform/logging/LoggingSystem.h"

namespace platform::logging {

// The handler is made from label_, as the parameter has been moved from by then; label_ must
// therefore be declared before handler_ in the class.
Logger::Logger(std::string label) : label_(std::move(label)), handler_(LoggingSystem::makeHandler(label_)) {}

Logger::Logger(std::string label, std::shared_ptr<LogHandler> handler)
    : label_(std::move(label)), handler_(std::move(handler)) {
    // A null handler is replaced here because the other methods dereference handler_ unchecked.
    if (!handler_) {
        handler_ = LoggingSystem::makeHandler(label_);
    }
}

std::optional<MetadataValue> Logger::metadataValue(const std::string &key) const {
    return handler_->metadataValue(key);
}

void Logger::setMetadataValue(const std::string &key, std::optional<MetadataValue> value) const {
    handler_->setMetadataValue(key, std::move(value));
}

void Logger::log(Level level, std::string_view message, SourceLocation location) const {
    if (admits(level)) {
        write(level, message, nullptr, location);
    }
}

void Logger::log(Level level, std::string_view message, const Metadata &metadata, SourceLocation location) const {
    if (admits(level)) {
        write(level, message, &metadata, location);
    }
}

void Logger::write(Level level, std::string_view message, const Metadata *metadata, SourceLocation location) const {
    LogRecord record;
    record.level = level;
    record.label = label_;
    record.message = message;
    record.metadata = metadata;
    record.source = label_;
    record.location = location;
    handler_->log(record);
}

} // namespace platform::logging
