/*
 * Fans one logger out to several handlers. Setters and records go to the children in order, while
 * metadata is read from the first child alone, so the getters do not show where children differ.
 * The reported level is the lowest among the children, and log then checks each child's own level
 * again.
 */
#include "platform/logging/MultiplexLogHandler.h"

#include <algorithm>
#include <stdexcept>

namespace platform::logging {

MultiplexLogHandler::MultiplexLogHandler(std::vector<std::shared_ptr<LogHandler>> handlers)
    : handlers_(std::move(handlers)) {
    // Null entries go before the emptiness check, so a list of nothing but nulls throws too, and
    // front() is valid from here on.
    std::erase(handlers_, nullptr);
    if (handlers_.empty()) {
        throw std::invalid_argument("MultiplexLogHandler needs at least one handler");
    }
}

Level MultiplexLogHandler::logLevel() const {
    Level lowest = Level::critical;
    for (const auto &handler : handlers_) {
        lowest = std::min(lowest, handler->logLevel());
    }
    return lowest;
}

void MultiplexLogHandler::setLogLevel(Level level) {
    for (const auto &handler : handlers_) {
        handler->setLogLevel(level);
    }
}

Metadata MultiplexLogHandler::metadata() const {
    return handlers_.front()->metadata();
}

void MultiplexLogHandler::setMetadata(Metadata metadata) {
    for (const auto &handler : handlers_) {
        handler->setMetadata(metadata);
    }
}

std::optional<MetadataValue> MultiplexLogHandler::metadataValue(const std::string &key) const {
    return handlers_.front()->metadataValue(key);
}

void MultiplexLogHandler::setMetadataValue(const std::string &key, std::optional<MetadataValue> value) {
    for (const auto &handler : handlers_) {
        // Passed by copy, not moved, because the next child needs the value as well.
        handler->setMetadataValue(key, value);
    }
}

void MultiplexLogHandler::log(const LogRecord &record) {
    for (const auto &handler : handlers_) {
        if (record.level >= handler->logLevel()) {
            handler->log(record);
        }
    }
}

} // namespace platform::logging
