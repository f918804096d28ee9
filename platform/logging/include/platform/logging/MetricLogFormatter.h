#pragma once

#include "platform/logging/LogManager.h"
#include "platform/logging/RecordFormatter.h"

namespace platform::logging {

// Replaces the composed line by the record's bare message: a metric line is the message alone.
class LogManager::MetricLogFormatter final : public platform::logging::RecordFormatter {
public:
    [[nodiscard]] std::string
    format(const platform::logging::BackendRecord &record, std::string composed) const override;
    [[nodiscard]] std::string_view description() const override { return "MetricLogFormatter"; }
};

} // namespace platform::logging
