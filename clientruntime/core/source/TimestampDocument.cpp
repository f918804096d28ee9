/*
 * Describes a timestamp by its date-time text, such as "1970-01-01T00:00:00Z" for the epoch.
 */
#include "clientruntime/TimestampDocument.h"

#include "clientruntime/TimestampFormatter.h"

namespace clientruntime {

std::string TimestampDocument::description() const {
    return "TimestampDocument(value: " + TimestampFormatter(TimestampFormat::dateTime).string(value_) + ")";
}

} // namespace clientruntime
