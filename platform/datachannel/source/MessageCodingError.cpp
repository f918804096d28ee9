/*
 * Pairs the reason a message could not be read, used or written with a free-text detail;
 * description() puts a prefix chosen by the reason before that detail.
 */
#include "platform/datachannel/MessageCodingError.h"

#include <utility>

namespace platform::datachannel {

MessageCodingError::MessageCodingError(Reason reason, std::string detail, std::string payloadTypeName)
    : reason_(reason), detail_(std::move(detail)), payloadTypeName_(std::move(payloadTypeName)) {}

std::string MessageCodingError::description() const {
    switch (reason_) {
        case Reason::malformed:
            return "Malformed data-channel message: " + detail_;
        case Reason::tooLarge:
            return "Data-channel message too large: " + detail_;
        case Reason::missingKind:
        case Reason::unknownKind:
        case Reason::missingPayload:
            return "Unusable data-channel message: " + detail_;
        case Reason::encodeFailed:
            return "Data-channel message could not be written: " + detail_;
    }
    // Reached only when reason_ holds none of the listed values; the detail then stands without a
    // prefix.
    return detail_;
}

} // namespace platform::datachannel
