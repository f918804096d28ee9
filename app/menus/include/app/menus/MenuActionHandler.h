#pragma once

#include "app/menus/IMenuActionHandler.h"

#include "platform/async/Task.h"
#include "platform/logging/Logger.h"

#include <memory>

namespace app {

// Maps a chosen menu item onto the client manager, its window manager or the settings service. It asks for no
// confirmation and does not check whether a session streams: what is shown and enabled is the menu bar's
// concern. The client manager is held weakly (it holds the menus, which hold this handler); once it is gone the
// handler acts as before the hand-over. Main thread only.
class MenuActionHandler final : public IMenuActionHandler, public std::enable_shared_from_this<MenuActionHandler> {
public:
    explicit MenuActionHandler(platform::logging::Logger logger);

    void handleAction(const MenuAction &action) override;
    void setClientManager(
        std::shared_ptr<IQuorvelClientManager> clientManager,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService) override;

    // The switch-user request and its outcome in the log.
    platform::async::Task<void> handleSwitchUserAction(std::shared_ptr<IQuorvelClientManager> clientManager);

private:
    void
    launchCatalogApplication(const std::shared_ptr<IQuorvelClientManager> &clientManager, const MenuAction &action);
    void changeDisplayResolution(const std::shared_ptr<IQuorvelClientManager> &clientManager, const MenuAction &action);

    platform::logging::Logger logger;
    std::shared_ptr<services::IQuorvelSettingsService> settingsService;
    std::weak_ptr<IQuorvelClientManager> quorvelClientManager;
};

} // namespace app
