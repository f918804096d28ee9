#pragma once

#include <memory>

namespace services {
class IQuorvelSettingsService;
}

namespace app {

class IQuorvelClientManager;
class MenuAction;

// Carries out the command of a chosen menu item. Main thread only.
class IMenuActionHandler {
public:
    virtual ~IMenuActionHandler() = default;
    // Returns once the command has been called; the commands that wait for the data channel run in tasks of
    // their own.
    virtual void handleAction(const MenuAction &action) = 0;
    // Replaces what was handed over before.
    virtual void setClientManager(
        std::shared_ptr<IQuorvelClientManager> clientManager,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService) = 0;
};

} // namespace app
