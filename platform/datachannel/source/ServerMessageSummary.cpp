/*
 * Reduces a decoded server message to its kind, the name of its payload type and, where there is
 * one, a request id. The checks build on each other: the kind must be set before its payload can
 * be looked up, and the payload must be known before its presence can be judged.
 */
#include "platform/datachannel/ServerMessageSummary.h"

#include "WireConversion.h"
#include "platform/datachannel/MessageCodingError.h"

#include <string>

namespace platform::datachannel {

ServerMessageSummary summarize(const ServerMessage &message) {
    using Reason = MessageCodingError::Reason;
    if (!message.messageType) {
        throw MessageCodingError(Reason::missingKind, "server message without kind");
    }
    auto payload = describePayload(message, *message.messageType);
    if (!payload) {
        throw MessageCodingError(
            Reason::unknownKind, "server message of unknown kind " + toString(*message.messageType));
    }
    if (!payload->present) {
        throw MessageCodingError(
            Reason::missingPayload,
            "server message of kind " + toString(*message.messageType) + " without its " +
                std::string(payload->typeName),
            std::string(payload->typeName));
    }
    ServerMessageSummary summary{*message.messageType, payload->typeName, std::nullopt};
    // A null pointer means no id to report, so requestId stays nullopt.
    if (payload->requestId != nullptr) {
        summary.requestId = *payload->requestId;
    }
    return summary;
}

} // namespace platform::datachannel
