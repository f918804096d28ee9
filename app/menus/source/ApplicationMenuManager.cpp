/*
 * Rebuilds the main menu from menu documents. The flag setters and the catalog update store their
 * new state first and then have the menu rebuilt on the main thread, where the documents are
 * merged, localised, sorted and turned into new platform items. A map from identifier and tag to
 * data ties the steps together: the catalog update and the resolution step fill it, item creation
 * reads it for icons, and menuItemData() opens it to callers. A chosen item travels back as
 * identifier and tag to the action handler, while standard commands go straight to the application
 * or its key window.
 */
#include "app/menus/ApplicationMenuManager.h"

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/menus/IMenuActionHandler.h"
#include "app/menus/MenuAction.h"
#include "app/menus/MenuIds.h"

#include "platform/foundation/StringExtensions.h"
#include "services/models/CatalogApplicationEntity.h"
#include "viewer/TarnikViewer.h"
#include "viewer/ViewerDisplayResolution.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace app {

namespace {

namespace ui = platform::ui;

constexpr std::uint32_t commandKey = ui::modifierCommand;

// Siblings by order, absent counting as 0; equal orders keep their document order.
AppMenuItemList sortedByOrder(const AppMenuItemList &items) {
    // Sorting a copy leaves the document's own list as it was. Orders 2, absent, 1 come out as
    // absent, 1, 2.
    AppMenuItemList sorted = items;
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a->getOrder() < b->getOrder(); });
    return sorted;
}

// Writes the translation into the label and leaves the name, which is the lookup key, untouched.
// Repeated runs therefore start from the same key, which matters because the catalog's items are
// shared objects that pass through here on every rebuild. An item without a name keeps its label,
// but its children are still visited.
void localize(const AppMenuItemList &items) {
    for (const auto &item : items) {
        if (item->name) {
            item->updateDiaplayName(TranslationLabels::localizedString(*item->name, *item->name));
        }
        if (item->items) {
            localize(*item->items);
        }
    }
}

// The application's and windows' standard command behind a standard item, with its key equivalent.
struct StandardCommand {
    std::string_view id;
    // A plain function pointer is enough because the entries' lambdas capture nothing, and it lets
    // the table be a compile-time constant.
    void (*perform)();
    // Empty: none; the item's own key equivalent wins where |ownKey| says so.
    std::string_view key;
    // When false, a key equivalent given in the document is ignored.
    bool ownKey;
    std::uint32_t modifiers;
};

// setMenuAction() searches this table for each identifier in MenuIds::appleMenuIds. An identifier
// added there needs an entry here as well, or its item gets no action.
constexpr StandardCommand kStandardCommands[] = {
    {MenuIds::appHide, [] { ui::Application::shared().hide(); }, "h", true, commandKey},
    {MenuIds::appHideOthers,
     [] { ui::Application::shared().hideOtherApplications(); },
     "h",
     true,
     ui::modifierOption | commandKey},
    {MenuIds::appShowAll, [] { ui::Application::shared().unhideAllApplications(); }, "", false, commandKey},
    {MenuIds::appQuit, [] { ui::Application::shared().terminate(); }, "q", false, commandKey},
    {MenuIds::windowMinimize,
     [] {
         // Without a key window the command does nothing.
         if (auto window = ui::Application::shared().keyWindow()) {
             window->miniaturize();
         }
     },
     "m",
     false,
     commandKey},
    {MenuIds::windowBringAllToFront, [] { ui::Application::shared().arrangeInFront(); }, "", false, commandKey},
};

} // namespace

// No menu is built here: a rebuild goes through weak_from_this(), which stays empty until a
// shared_ptr owns the object.
ApplicationMenuManager::ApplicationMenuManager(
    std::shared_ptr<services::IJsonConverterService> jsonConverterService,
    std::shared_ptr<IMenuActionHandler> menuActionHandler,
    std::shared_ptr<CurrentUserContext> currentUserContext,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService,
    std::shared_ptr<ITarnikViewerOrchestrator> tarnikViewerOrchestrator,
    platform::logging::Logger logger)
    : logger(std::move(logger)), jsonConverterService(std::move(jsonConverterService)),
      menuActionHandler(std::move(menuActionHandler)), currentUserContext(std::move(currentUserContext)),
      settingsService(std::move(settingsService)), tarnikViewerOrchestrator(std::move(tarnikViewerOrchestrator)) {}

std::shared_ptr<AppMenu> ApplicationMenuManager::applicationMenu() {
    return _applicationMenu;
}

void ApplicationMenuManager::setClientManager(std::shared_ptr<IQuorvelClientManager> clientManager) {
    // The handler receives the client manager before the rebuild is requested, together with the
    // settings service this object was made with.
    menuActionHandler->setClientManager(std::move(clientManager), settingsService);
    renderMenus();
}

void ApplicationMenuManager::renderMenus() {
    // The weak reference lets a rebuild that is still waiting lapse once the manager is gone,
    // instead of keeping it alive.
    runOnMainThread([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->render();
        }
    });
}

void ApplicationMenuManager::setViewerMenuItemsEnabled(bool to) {
    logger.debug(std::string("setViewerMenuItemsEnabled(to: ") + (to ? "true" : "false") + ")");
    // Set before the rebuild is requested, so that the rebuild sees the new value when
    // addDisplayResolutions() enables or disables its entries.
    viewerMenuEnabled = to;
    renderMenus();
}

// The list is copied into the task, so the caller's vector need not outlive the call. An item's
// tag is its position: the second application, with id "x", becomes "catalog_x" with tag 1, and
// its data lies under that same pair. The data must be stored before render(), because
// createMenuItem() looks it up for the icon.
void ApplicationMenuManager::updateCatalogMenu(const std::vector<services::CatalogApplicationEntity> &applications) {
    // The entries and their data are the main thread's, as the rebuild that reads them.
    runOnMainThread([weak = weak_from_this(), applications] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto catalog = std::make_shared<AppMenu>();
        std::int64_t position = 0;
        for (const auto &application : applications) {
            auto item = std::make_shared<AppMenuItem>("catalog_" + application.appId(), application.displayName());
            item->parentId = std::string(MenuIds::catalog);
            item->tag = position;
            catalog->items.push_back(item);
            self->_menuItemTagDataMap.insert_or_assign(MenuItemKey{item->id, position}, application);
            ++position;
        }
        self->_catalogMenuData = std::move(catalog);
        self->render();
    });
}

void ApplicationMenuManager::setRenderViewerMenu(bool render) {
    renderViewerMenu = render;
    renderMenus();
}

// Returns a copy of the stored value; an unknown key gives an empty std::any.
std::any ApplicationMenuManager::menuItemData(const MenuItemKey &key) {
    auto found = _menuItemTagDataMap.find(key);
    return found != _menuItemTagDataMap.end() ? found->second : std::any();
}

// Replaces a value already held under the key. No rebuild is requested, so an icon that comes with
// new data is not shown before the next one.
bool ApplicationMenuManager::setMenuItemData(std::any value, const MenuItemKey &key) {
    _menuItemTagDataMap.insert_or_assign(key, std::move(value));
    return true;
}

// Works on the menu being shown, not on the document behind it, so the state lasts until the next
// render(), which makes new items from isChecked. Identifier and tag must both match, and the
// first match wins. False means there is no main menu or no such item.
bool ApplicationMenuManager::setMenuItemState(const std::string &id, std::int64_t tag, ui::MenuItem::State state) {
    auto mainMenu = ui::Application::shared().mainMenu();
    if (!mainMenu) {
        return false;
    }
    // Depth first in menu order: an item, then its submenu, then its next sibling.
    std::function<std::shared_ptr<ui::MenuItem>(const ui::Menu &)> search =
        [&](const ui::Menu &menu) -> std::shared_ptr<ui::MenuItem> {
        for (const auto &item : menu.items) {
            if (item->identifier == id && item->tag == tag) {
                return item;
            }
            if (item->submenu) {
                if (auto found = search(*item->submenu)) {
                    return found;
                }
            }
        }
        return nullptr;
    };
    auto found = search(*mainMenu);
    if (!found) {
        return false;
    }
    found->state = state;
    ui::Application::shared().mainMenuDidChange();
    return true;
}

// The order of the steps matters: the catalog and session menus are merged first, then the
// resolutions are filled in, and localisation comes last so that the added items get their labels
// too.
std::shared_ptr<AppMenu> ApplicationMenuManager::buildApplicationMenu() {
    auto result = std::make_shared<AppMenu>();
    try {
        result->items = createApplicationMenuData().items;
    } catch (const std::exception &) {
        // The bar goes on without the application's menus.
    }
    // The catalog item's own children are replaced, not extended, so it stays empty until
    // updateCatalogMenu() has supplied entries. When the application's document failed there is no
    // such item and the step is skipped.
    if (auto catalog = result->findMenuItem(MenuIds::catalog)) {
        catalog->items = AppMenuItemList();
        if (_catalogMenuData) {
            catalog->items->insert(
                catalog->items->end(), _catalogMenuData->items.begin(), _catalogMenuData->items.end());
        }
    }
    if (auto viewerMenu = createViewerMenuData()) {
        for (const auto &top : viewerMenu->items) {
            // A session menu whose identifier is already present gives only its children, appended
            // after the existing ones: a "view" with two children joined to a "view" with three
            // makes five. One without a match is added whole.
            auto found = result->findMenuItem(top->id);
            if (!found) {
                result->items.push_back(top);
            } else if (top->hasSubMenu() && found->items) {
                found->items->insert(found->items->end(), top->items->begin(), top->items->end());
            }
        }
        // The merge copied pointers, not items, so changes made to a submenu inside the session's
        // document still show in the result.
        addDisplayResolutions(*viewerMenu);
    }
    localize(result->items);
    return result;
}

// Refills the display resolution submenu: the document's adaptive entry stays, followed by one
// entry for each fixed resolution the viewer supports. With no choice in the user context,
// adaptive counts as chosen.
void ApplicationMenuManager::addDisplayResolutions(const AppMenu &viewerMenu) {
    auto chosen = currentUserContext->selectedDisplayResolution();
    if (!chosen) {
        chosen = viewer::ViewerDisplayResolution::AdaptiveDisplayResolution();
    }
    const bool multiMonitor = tarnikViewerOrchestrator && tarnikViewerOrchestrator->isMultiMonitorMode();
    auto menu = viewerMenu.findMenuItem(MenuIds::viewDisplayResolution);
    if (!menu) {
        return;
    }
    if (!menu->items) {
        menu->items = AppMenuItemList();
    }
    std::erase_if(*menu->items, [](const auto &item) { return item->id != MenuIds::viewDisplayResolutionAutoAdapt; });
    if (multiMonitor) {
        // One resolution serves every monitor: only the adaptive one.
        if (!menu->items->empty()) {
            // After the erase above only adaptive entries can be left, so the front one is the
            // entry to check.
            menu->items->front()->isChecked = true;
        }
        return;
    }
    std::vector<std::shared_ptr<const viewer::ViewerDisplayResolution>> supported;
    if (tarnikViewerOrchestrator) {
        if (auto viewer = tarnikViewerOrchestrator->tarnikViewer()) {
            supported = viewer->getSupportedDisplayResolutions();
        }
    }
    for (const auto &resolution : supported) {
        if (!resolution) {
            continue;
        }
        if (!resolution->isAdaptive()) {
            // A resolution with tag 7 becomes "display-resolution-custom-7" with tag 7, and the
            // two together are the key of its data.
            auto item = std::make_shared<AppMenuItem>(
                std::string(MenuIds::viewDisplayResolutionCustom) + "-" + std::to_string(resolution->tag()),
                resolution->name());
            item->parentId = std::string(MenuIds::viewDisplayResolutionCustom);
            item->tag = resolution->tag();
            item->isEnabled = viewerMenuEnabled.load();
            // The stored type is a shared_ptr to a const resolution; a reader's any_cast has to
            // name exactly that type.
            _menuItemTagDataMap.insert_or_assign(MenuItemKey{item->id, resolution->tag()}, resolution);
            menu->items->push_back(item);
            // Tags are compared only for a fixed choice, so an adaptive choice checks no custom
            // entry even if the tags are equal.
            if (!chosen->isAdaptive() && chosen->tag() == resolution->tag()) {
                item->isChecked = true;
            }
        } else if (auto adaptive = viewerMenu.findMenuItem(MenuIds::viewDisplayResolutionAutoAdapt)) {
            _menuItemTagDataMap.insert_or_assign(MenuItemKey{adaptive->id, resolution->tag()}, resolution);
            adaptive->isEnabled = viewerMenuEnabled.load();
            if (chosen->isAdaptive()) {
                adaptive->isChecked = true;
            }
        }
    }
}

void ApplicationMenuManager::render() {
    // Done before the main menu is looked up, so applicationMenu() returns the new document even
    // when there is no menu to fill.
    _applicationMenu = buildApplicationMenu();
    auto &application = ui::Application::shared();
    auto mainMenu = application.mainMenu();
    if (!mainMenu) {
        return;
    }
    // The Menu object stays and only its items are exchanged; the change is announced once, after
    // the last item is in place.
    mainMenu->items.clear();
    for (const auto &item : sortedByOrder(_applicationMenu->items)) {
        addMenuItem(item, *mainMenu);
    }
    application.mainMenuDidChange();
}

// Recursion mirrors the nesting of the document. Each level is sorted by itself, so an order ranks
// an item among its siblings only. An item whose child list is empty or absent becomes a plain
// item without a submenu.
void ApplicationMenuManager::addMenuItem(const std::shared_ptr<AppMenuItem> &item, ui::Menu &menu) {
    if (item->isSeparator()) {
        menu.addItem(ui::MenuItem::separator());
        return;
    }
    auto platformItem = createMenuItem(*item);
    menu.addItem(platformItem);
    if (item->hasSubMenu()) {
        auto submenu = std::make_shared<ui::Menu>(item->displayName());
        for (const auto &child : sortedByOrder(*item->items)) {
            addMenuItem(child, *submenu);
        }
        platformItem->submenu = std::move(submenu);
    }
}

std::shared_ptr<ui::MenuItem> ApplicationMenuManager::createMenuItem(const AppMenuItem &from) {
    auto item = std::make_shared<ui::MenuItem>(from.displayName());
    item->tag = from.tag.value_or(0);
    // A blank identifier is not passed on; handleMenuItem() does nothing for an item whose
    // identifier is empty.
    if (!platform::foundation::isEmptyOrWhitesapce(from.id)) {
        item->identifier = from.id;
    }
    item->enabled = from.isEnabled.value_or(true);
    item->hidden = from.isHidden.value_or(false);
    item->state = from.isChecked.value_or(false) ? ui::MenuItem::State::on : ui::MenuItem::State::off;
    // An item with children serves to open its submenu, so it gets no action. setMenuAction()
    // reads item.enabled, which must therefore be set before this call.
    if (!from.hasSubMenu() && !from.isSeparator()) {
        setMenuAction(*item, from);
    }
    // An absent tag counts as 0 here just as on the platform item, so the lookup uses the same
    // pair the shown item carries.
    auto data = _menuItemTagDataMap.find(MenuItemKey{from.id, from.tag.value_or(0)});
    if (data != _menuItemTagDataMap.end()) {
        // The pointer form of any_cast gives null for data of another type, such as a display
        // resolution, where the reference form would throw.
        if (const auto *application = std::any_cast<services::CatalogApplicationEntity>(&data->second);
            application != nullptr && application->iconImage()) {
            item->image = application->iconImage();
            item->imageSize = {20, 20};
        }
    }
    return item;
}

void ApplicationMenuManager::setMenuAction(ui::MenuItem &item, const AppMenuItem &data) {
    if (!MenuIds::isAppleMenu(data.id)) {
        // A disabled item gets no action, so that it stays disabled whatever validates the menu.
        if (item.enabled) {
            item.action = [weak = weak_from_this()](ui::MenuItem &sender) {
                if (auto self = weak.lock()) {
                    self->handleMenuItem(sender);
                }
            };
        }
        if (data.id == MenuIds::appPrefrences) {
            item.keyEquivalent = data.keyEquivalent.value_or(",");
            item.keyEquivalentModifierMask = commandKey;
        }
        logger.trace("Customer action handler for menuId: " + data.id + " attached");
        return;
    }
    for (const auto &command : kStandardCommands) {
        if (command.id == data.id) {
            auto perform = command.perform;
            item.action = [perform](ui::MenuItem &) { perform(); };
            // With "j" in the document, hide gets "j", while quit keeps "q" whatever the document
            // says.
            item.keyEquivalent =
                command.ownKey ? data.keyEquivalent.value_or(std::string(command.key)) : std::string(command.key);
            item.keyEquivalentModifierMask = command.modifiers;
            return;
        }
    }
}

void ApplicationMenuManager::handleMenuItem(const ui::MenuItem &sender) {
    if (sender.identifier.empty()) {
        return;
    }
    // The action holds its own copy of the identifier, so it stays valid if the command leads to a
    // rebuild that drops the sender.
    MenuAction action(sender.identifier, sender.tag);
    logger.debug("Menu action handler for id:" + action.id + " called");
    menuActionHandler->handleAction(action);
}

} // namespace app
