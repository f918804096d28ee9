#pragma once

namespace app {

// The application menu manager, as the windows and pages hold it; its operations belong to the menus.
class IApplicationMenuManager {
public:
    virtual ~IApplicationMenuManager() = default;
};

} // namespace app
