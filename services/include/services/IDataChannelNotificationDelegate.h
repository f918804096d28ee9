#pragma once

#include "platform/datachannel/ServerMessage.h"

namespace services {

// Takes the agent's messages that answer no request: applications added or removed, logon forms and results,
// status notices, certificate requests.
class IDataChannelNotificationDelegate {
public:
    virtual ~IDataChannelNotificationDelegate() = default;

    // Called on the thread that delivered the bytes, with the whole message.
    virtual void handleNotificationMessage(const platform::datachannel::ServerMessage &message) = 0;
};

} // namespace services
