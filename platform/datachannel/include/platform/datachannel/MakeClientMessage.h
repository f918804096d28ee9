#pragma once

#include "platform/datachannel/ClientMessage.h"
#include "platform/datachannel/ClientMessagePayload.h"

#include <string>
#include <utility>

namespace platform::datachannel {

// A client message of the kind |request|'s type belongs to, carrying |request| as its only payload.
template <class Request> [[nodiscard]] ClientMessage makeClientMessage(std::string requestId, Request request) {
    using Payload = ClientMessagePayload<Request>;
    ClientMessage message;
    message.messageType = Payload::kind;
    message.requestId = std::move(requestId);
    message.*Payload::member = std::move(request);
    return message;
}

} // namespace platform::datachannel
