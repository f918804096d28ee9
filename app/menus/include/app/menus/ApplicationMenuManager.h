#pragma once

#include "app/interfaces/IApplicationMenuManager.h"
#include "app/menus/AppMenu.h"

#include "platform/logging/Logger.h"

#include <any>
#include <atomic>
#include <memory>
#include <unordered_map>

namespace platform::ui {
class Menu;
class MenuItem;
} // namespace platform::ui

namespace services {
class IJsonConverterService;
class IQuorvelSettingsService;
} // namespace services

namespace app {

class CurrentUserContext;
class IMenuActionHandler;
class ITarnikViewerOrchestrator;

// Owns the application's menu bar: it merges the built-in menu documents with the catalog's applications and the
// session's display resolutions, puts the labels into the user's language and replaces the whole main menu with
// the result on every change. The application's own items reach the action handler; the standard ones
// (hide, quit, minimise, ...) the application's and windows' standard commands. The flags may be set from any
// thread (the rebuild hops to the main thread); the documents, the item data and the menu are the main thread's.
class ApplicationMenuManager final : public IApplicationMenuManager,
                                     public std::enable_shared_from_this<ApplicationMenuManager> {
public:
    ApplicationMenuManager(
        std::shared_ptr<services::IJsonConverterService> jsonConverterService,
        std::shared_ptr<IMenuActionHandler> menuActionHandler,
        std::shared_ptr<CurrentUserContext> currentUserContext,
        std::shared_ptr<services::IQuorvelSettingsService> settingsService,
        std::shared_ptr<ITarnikViewerOrchestrator> tarnikViewerOrchestrator,
        platform::logging::Logger logger);

    using IApplicationMenuManager::menuItemData;

    [[nodiscard]] std::shared_ptr<AppMenu> applicationMenu() override;
    void setClientManager(std::shared_ptr<IQuorvelClientManager> clientManager) override;
    void renderMenus() override;
    void setViewerMenuItemsEnabled(bool to) override;
    void updateCatalogMenu(const std::vector<services::CatalogApplicationEntity> &applications) override;
    void setRenderViewerMenu(bool render) override;
    void showViewerMenu() override { setRenderViewerMenu(true); }
    void showApplicationMenu() override { setRenderViewerMenu(false); }
    bool setMenuItemState(const std::string &id, std::int64_t tag, platform::ui::MenuItem::State state) override;
    [[nodiscard]] std::any menuItemData(const MenuItemKey &key) override;
    bool setMenuItemData(std::any value, const MenuItemKey &key) override;

    // The two built-in documents with the state of this moment. The application's throws the decoding failure;
    // the session's is none while it is not rendered or when it does not decode (logged).
    [[nodiscard]] AppMenu createApplicationMenuData();
    [[nodiscard]] std::shared_ptr<AppMenu> createViewerMenuData();
    // The merged, localised document the bar is built from; stores the data behind the run-time items.
    [[nodiscard]] std::shared_ptr<AppMenu> buildApplicationMenu();

    // What an application item's action does: the item's identifier and tag to the action handler.
    void handleMenuItem(const platform::ui::MenuItem &sender);

private:
    void render();
    void addMenuItem(const std::shared_ptr<AppMenuItem> &item, platform::ui::Menu &menu);
    [[nodiscard]] std::shared_ptr<platform::ui::MenuItem> createMenuItem(const AppMenuItem &from);
    void setMenuAction(platform::ui::MenuItem &item, const AppMenuItem &data);
    void addDisplayResolutions(const AppMenu &viewerMenu);

    platform::logging::Logger logger;
    std::atomic<bool> renderViewerMenu = false;
    std::atomic<bool> viewerMenuEnabled = false;
    const std::shared_ptr<services::IJsonConverterService> jsonConverterService;
    const std::shared_ptr<IMenuActionHandler> menuActionHandler;
    const std::shared_ptr<CurrentUserContext> currentUserContext;
    const std::shared_ptr<services::IQuorvelSettingsService> settingsService;
    const std::shared_ptr<ITarnikViewerOrchestrator> tarnikViewerOrchestrator;
    std::shared_ptr<AppMenu> _applicationMenu;
    std::shared_ptr<AppMenu> _catalogMenuData;
    std::unordered_map<MenuItemKey, std::any> _menuItemTagDataMap;
};

} // namespace app
