#pragma once

#include "platform/datachannel/ServerMessage.h"
#include "platform/datachannel/ServerMessageType.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::datachannel {

// What a receiver needs of a server message to dispatch it.
struct ServerMessageSummary {
    ServerMessageType kind{};
    // The type name of the payload of that kind ("LogonResultMessage").
    std::string_view payloadTypeName;
    // The request id the payload carries: always for an answer payload, when set for a
    // GetUserLogonCertificateMessage, never for the other notifications.
    std::optional<std::string> requestId;
};

// Throws MessageCodingError: missingKind, unknownKind, or missingPayload naming the payload's type.
[[nodiscard]] ServerMessageSummary summarize(const ServerMessage &message);

} // namespace platform::datachannel
