#pragma once

namespace app {

// Services that the window-controller factory only hands on to the windows of other subsystems, until their
// own interfaces exist.
class IQuorvelSessionService {
public:
    virtual ~IQuorvelSessionService() = default;
};

// The shared user and session context; pages and windows only hold it here.
class CurrentUserContext;

} // namespace app
