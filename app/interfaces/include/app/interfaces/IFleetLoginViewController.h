#pragma once

namespace app {

// The in-session logon page, shown in the modal window.
class IFleetLoginViewController {
public:
    virtual ~IFleetLoginViewController() = default;
};

} // namespace app
