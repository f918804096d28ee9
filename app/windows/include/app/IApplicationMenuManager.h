#pragma once

#include <vector>

namespace services {
class CatalogApplicationEntity;
}

namespace app {

// The application menu manager, as the windows, pages and the viewer orchestrator hold it. Each operation hands
// its menu work to the main thread itself, so any thread may call it.
class IApplicationMenuManager {
public:
    virtual ~IApplicationMenuManager() = default;
    // The streaming session's menus in place of the portal's.
    virtual void showViewerMenu() = 0;
    // The portal's menus in place of the streaming session's.
    virtual void showApplicationMenu() = 0;
    virtual void renderMenus() = 0;
    // The viewer's menu items on or off (off while the viewer is busy).
    virtual void setViewerMenuItemsEnabled(bool to) = 0;
    // Rebuilds the Applications submenu from |applications|, one entry per application; an empty list empties it.
    // Nothing until the menus are built.
    virtual void updateCatalogMenu(const std::vector<services::CatalogApplicationEntity> &applications) {
        (void)applications;
    }
};

} // namespace app
