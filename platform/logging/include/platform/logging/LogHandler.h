#pragma once

#include "platform/logging/Level.h"
#include "platform/logging/LogRecord.h"
#include "platform/logging/MetadataValue.h"

#include <optional>
#include <string>

namespace platform::logging {

// Where a logger's records go. Implementations are called from any thread and must be thread-safe.
// A logger calls log() only for records whose level the handler's logLevel() admits.
class LogHandler {
public:
    virtual ~LogHandler() = default;

    [[nodiscard]] virtual Level logLevel() const = 0;
    virtual void setLogLevel(Level level) = 0;

    [[nodiscard]] virtual Metadata metadata() const = 0;
    virtual void setMetadata(Metadata metadata) = 0;
    [[nodiscard]] virtual std::optional<MetadataValue> metadataValue(const std::string &key) const = 0;
    // Setting no value removes the key.
    virtual void setMetadataValue(const std::string &key, std::optional<MetadataValue> value) = 0;

    virtual void log(const LogRecord &record) = 0;
};

} // namespace platform::logging
