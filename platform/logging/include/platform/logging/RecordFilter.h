#pragma once

#include "platform/logging/BackendRecord.h"

#include <string>
#include <string_view>

namespace platform::logging {

// Decides, after formatting, whether a destination drops a record.
class RecordFilter {
public:
    virtual ~RecordFilter() = default;
    // True drops the record.
    [[nodiscard]] virtual bool exclude(const BackendRecord &record, const std::string &composed) const = 0;
    [[nodiscard]] virtual std::string_view description() const = 0;
};

} // namespace platform::logging
