/*
 * Renders a header parsing failure as text: a fixed phrase chosen by the error's case, followed by
 * the header value that could not be read.
 */
#include "clientruntime/HeaderDeserializationError.h"

namespace clientruntime {

std::string HeaderDeserializationError::description() const {
    const char *text = "";
    switch (case_) {
        case Case::invalidTimestampHeaderList:
            text = "Invalid HTTP Header List with Timestamps: ";
            break;
        case Case::invalidTimestampHeader:
            text = "Invalid HTTP Header with Timestamp: ";
            break;
        case Case::invalidBooleanHeaderList:
        case Case::invalidNumbersHeaderList:
            text = "Invalid HTTP Header List with Booleans: ";
            break;
        case Case::invalidStringHeaderList:
            text = "Invalid HTTP Header List with Strings: ";
            break;
    }
    // The value is appended unchanged: "abc" with invalidTimestampHeader gives "Invalid HTTP
    // Header with Timestamp: abc".
    return text + headerValue_;
}

} // namespace clientruntime
