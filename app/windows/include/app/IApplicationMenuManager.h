#pragma once

#include <memory>

namespace app {

class IQuorvelClientManager;

// The application menu manager, as the windows, pages and the viewer orchestrator hold it. Each operation hands
// its menu work to the main thread itself, so any thread may call it.
class IApplicationMenuManager {
public:
    virtual ~IApplicationMenuManager() = default;
    // Hands the client manager to the menu actions and renders the menus again; throws what that set-up throws.
    virtual void setClientManager(const std::shared_ptr<IQuorvelClientManager> &clientManager) = 0;
    // The streaming session's menus in place of the portal's.
    virtual void showViewerMenu() = 0;
    // The portal's menus in place of the streaming session's.
    virtual void showApplicationMenu() = 0;
    virtual void renderMenus() = 0;
    // The viewer's menu items on or off (off while the viewer is busy).
    virtual void setViewerMenuItemsEnabled(bool to) = 0;
};

} // namespace app
