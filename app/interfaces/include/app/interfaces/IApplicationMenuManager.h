#pragma once

#include "app/interfaces/MenuItemKey.h"

#include "platform/ui/MenuItem.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace services {
class CatalogApplicationEntity;
}

namespace app {

class AppMenu;
class IQuorvelClientManager;

// The application's menu bar: it is rebuilt from the menu documents and the state below on every change, on the
// main thread. The calls that change what the bar shows hand the rebuild to the main thread themselves, so any
// thread may make them; the item data and setMenuItemState() are the main thread's. The calls past the first four
// do nothing unless the manager has them, so that a fake needs only those it watches.
class IApplicationMenuManager {
public:
    virtual ~IApplicationMenuManager() = default;
    // The streaming session's items merged into the application's, then a rebuild.
    virtual void showViewerMenu() = 0;
    // The application's items alone, then a rebuild.
    virtual void showApplicationMenu() = 0;
    virtual void renderMenus() = 0;
    // The streaming session's items on or off (off while the viewer is busy), then a rebuild.
    virtual void setViewerMenuItemsEnabled(bool to) = 0;

    // showViewerMenu() or showApplicationMenu().
    virtual void setRenderViewerMenu(bool render) { render ? showViewerMenu() : showApplicationMenu(); }
    // The document of the last rebuild; none before the first.
    [[nodiscard]] virtual std::shared_ptr<AppMenu> applicationMenu() { return nullptr; }
    // Hands the client manager on to the menus' action handler, then rebuilds.
    virtual void setClientManager(std::shared_ptr<IQuorvelClientManager>) {}
    // The catalog's applications as the Applications menu, then a rebuild.
    virtual void updateCatalogMenu(const std::vector<services::CatalogApplicationEntity> &) {}
    // Sets the check state of the shown item with this identifier and tag until the next rebuild; whether there
    // was one.
    virtual bool setMenuItemState(const std::string &, std::int64_t, platform::ui::MenuItem::State) { return false; }
    // The value stored under |key|, whatever its type; an empty value when none is.
    [[nodiscard]] virtual std::any menuItemData(const MenuItemKey &) { return {}; }
    // Stores |value| under |key| in place of an earlier one; shown from the next rebuild on. Whether it was kept.
    virtual bool setMenuItemData(std::any, const MenuItemKey &) { return false; }

    // The value under |key| when it is a T; none otherwise.
    template <class T> [[nodiscard]] std::optional<T> menuItemData(const MenuItemKey &key) {
        std::any value = menuItemData(key);
        if (const T *typed = std::any_cast<T>(&value)) {
            return *typed;
        }
        return std::nullopt;
    }
};

} // namespace app
