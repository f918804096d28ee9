#pragma once

namespace services {
class IQuorvelSessionService;
}

namespace app {

// The shared user and session context; pages and windows only hold it here.
class CurrentUserContext;

} // namespace app
