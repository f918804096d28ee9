#pragma once

#include "platform/logging/BackendRecord.h"

#include <string>
#include <string_view>

namespace platform::logging {

// Rewrites the composed line of a record before a destination writes it. Formatters run in the order they
// were attached, each on the previous one's result.
class RecordFormatter {
public:
    virtual ~RecordFormatter() = default;
    [[nodiscard]] virtual std::string format(const BackendRecord &record, std::string composed) const = 0;
    [[nodiscard]] virtual std::string_view description() const = 0;
};

} // namespace platform::logging
