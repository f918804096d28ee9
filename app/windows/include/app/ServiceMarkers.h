#pragma once

namespace services {
class IQuorvelSessionService;
}

namespace app {

// The session service, which the window-controller factory only hands on to the client options window.
using IQuorvelSessionService = services::IQuorvelSessionService;

// The shared user and session context; pages and windows only hold it here.
class CurrentUserContext;

} // namespace app
