#pragma once

#include "platform/logging/LogHandler.h"

#include <atomic>
#include <memory>
#include <vector>

namespace platform::logging {

// Passes each record to several handlers, each of which admits it by its own level. Its level is the lowest
// of theirs; setting it sets all of them. Metadata set here is set on every handler; reading it reads the
// first handler's (handlers set up through the multiplexer agree).
class MultiplexLogHandler final : public LogHandler {
public:
    explicit MultiplexLogHandler(std::vector<std::shared_ptr<LogHandler>> handlers);

    [[nodiscard]] Level logLevel() const override;
    void setLogLevel(Level level) override;
    [[nodiscard]] Metadata metadata() const override;
    void setMetadata(Metadata metadata) override;
    [[nodiscard]] std::optional<MetadataValue> metadataValue(const std::string &key) const override;
    void setMetadataValue(const std::string &key, std::optional<MetadataValue> value) override;
    void log(const LogRecord &record) override;

    [[nodiscard]] const std::vector<std::shared_ptr<LogHandler>> &handlers() const noexcept { return handlers_; }

private:
    std::vector<std::shared_ptr<LogHandler>> handlers_;
};

} // namespace platform::logging
