#pragma once

#include "platform/logging/LogManager.h"
#include "platform/logging/RecordFilter.h"

namespace platform::logging {

// Drops every record whose message, trimmed of whitespace and newlines at both ends, does not begin with "{".
class LogManager::MetricLogFilter final : public platform::logging::RecordFilter {
public:
    [[nodiscard]] bool
    exclude(const platform::logging::BackendRecord &record, const std::string &composed) const override;
    [[nodiscard]] std::string_view description() const override { return "MetricLogFilter"; }
};

} // namespace platform::logging
