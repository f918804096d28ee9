/*
 * Formats a record as its bare message and excludes records whose first non-whitespace character
 * is not an opening brace: "  {1}" is kept, while "x {1}" and a blank message are excluded.
 */
#include "platform/logging/MetricLogFilter.h"
#include "platform/logging/MetricLogFormatter.h"

#include <cctype>

namespace platform::logging {

std::string LogManager::MetricLogFormatter::format(const platform::logging::BackendRecord &record, std::string) const {
    return record.message;
}

bool LogManager::MetricLogFilter::exclude(const platform::logging::BackendRecord &record, const std::string &) const {
    for (char c : record.message) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            return c != '{';
        }
    }
    return true; // nothing but whitespace
}

} // namespace platform::logging
