#include "support/MenuFixtures.h"

#include "app/menus/MenuIds.h"

#include "services/models/CatalogApplicationEntity.h"

#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace {

using namespace app;
using namespace app::testsupport;
using platform::logging::Level;
using State = ui::MenuItem::State;

services::CatalogApplicationEntity application(std::string id, std::string name, bool icon) {
    services::CatalogApplicationEntity entity(name + "-app", name, "", std::move(id), "", "", false);
    if (icon) {
        entity.setIconImage(
            std::make_shared<const ui::Image>(2, 1, std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    }
    return entity;
}

class MenuBarManagerTest : public MenusTest {
protected:
    std::shared_ptr<ApplicationMenuManager> menus = makeManager();

    void inSession(std::vector<std::shared_ptr<const viewer::ViewerDisplayResolution>> offered) {
        configure(*context, {});
        orchestrator->resolutionsViewer->resolutions = std::move(offered);
        menus->setViewerMenuItemsEnabled(true);
        menus->showViewerMenu();
    }
    static ui::Menu &submenu(std::string_view id) {
        auto item = shown(id);
        EXPECT_NE(item, nullptr) << id;
        EXPECT_NE(item->submenu, nullptr) << id;
        return *item->submenu;
    }
    static std::vector<std::string> checked(const ui::Menu &menu) {
        std::vector<std::string> out;
        for (const auto &item : menu.items) {
            if (item->state == State::on) {
                out.push_back(item->identifier);
            }
        }
        return out;
    }
    std::vector<std::shared_ptr<const viewer::ViewerDisplayResolution>> offered = {
        viewer::ViewerDisplayResolution::AdaptiveDisplayResolution(),
        resolution(1, 1280, 720),
        resolution(2, 1920, 1080)};
};

TEST_F(MenuBarManagerTest, OutsideASessionTheBarHoldsTheApplicationMenusWithTheirLabels) {
    menus->renderMenus();
    EXPECT_EQ(
        ids(*ui::Application::shared().mainMenu()),
        (std::vector<std::string>{"app", "file", "view", "catalog", "window", "help"}));
    EXPECT_EQ(
        ids(submenu(MenuIds::app)),
        (std::vector<std::string>{
            "app-about", "-", "client-option", "-", "app-hide", "app-hide-others", "app-show-all", "-", "app-quit"}));
    EXPECT_EQ(shown(MenuIds::app)->title, "Quorvel") << "the label table's text";
    EXPECT_EQ(shown(MenuIds::appAbout)->title, "About Quorvel");
    EXPECT_EQ(submenu(MenuIds::app).title, "Quorvel");
    // Menus without children are items with the application's action like any other.
    for (auto id : {MenuIds::view, MenuIds::catalog}) {
        auto item = shown(id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->submenu, nullptr) << id;
        EXPECT_TRUE(static_cast<bool>(item->action)) << id;
    }
    ASSERT_NE(menus->applicationMenu(), nullptr);
    EXPECT_EQ(menus->applicationMenu()->findMenuItem(MenuIds::appQuit)->displayName(), "Quit Quorvel");
}

TEST_F(MenuBarManagerTest, CatalogEntriesCarryTheirPositionDataAndIcon) {
    menus->updateCatalogMenu({application("notepad", "Notepad", true), application("paint", "Paint", false)});
    const ui::Menu &catalog = submenu(MenuIds::catalog);
    ASSERT_EQ(ids(catalog), (std::vector<std::string>{"catalog_notepad", "catalog_paint"}));
    EXPECT_EQ(catalog.items[0]->tag, 0);
    EXPECT_EQ(catalog.items[1]->tag, 1);
    EXPECT_EQ(catalog.items[0]->title, "Notepad");
    ASSERT_NE(catalog.items[0]->image, nullptr);
    EXPECT_EQ(catalog.items[0]->image->rgba().size(), 8u);
    EXPECT_EQ(catalog.items[0]->imageSize, (ui::Size{20, 20}));
    EXPECT_EQ(catalog.items[1]->image, nullptr);
    auto data = menus->menuItemData<services::CatalogApplicationEntity>(MenuItemKey{"catalog_paint", 1});
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->appName(), "Paint-app");
    EXPECT_FALSE(menus->menuItemData<services::CatalogApplicationEntity>(MenuItemKey{"catalog_paint", 0}))
        << "the key is id and tag";
    EXPECT_FALSE(menus->menuItemData<int>(MenuItemKey{"catalog_paint", 1})) << "another type is none";

    catalog.items[1]->perform();
    EXPECT_EQ(handler->actions, (std::vector<std::string>{"catalog_paint#1"}));
}

TEST_F(MenuBarManagerTest, SessionResolutionsListFixedOnesFirstAndCheckTheChosenOne) {
    struct Case {
        const char *name;
        std::shared_ptr<const viewer::ViewerDisplayResolution> chosen;
        bool multiMonitor;
        std::vector<std::string> items;
        std::vector<std::string> checked;
    };
    const Case cases[] = {
        {"adaptive chosen",
         nullptr,
         false,
         {"display-resolution-custom-1", "display-resolution-custom-2", "display-resolution-auto-adapt"},
         {"display-resolution-auto-adapt"}},
        {"a listed fixed one chosen",
         resolution(2, 1920, 1080),
         false,
         {"display-resolution-custom-1", "display-resolution-custom-2", "display-resolution-auto-adapt"},
         {"display-resolution-custom-2"}},
        {"a fixed one no longer listed",
         resolution(9, 800, 600),
         false,
         {"display-resolution-custom-1", "display-resolution-custom-2", "display-resolution-auto-adapt"},
         {}},
        {"multi-monitor mode",
         resolution(2, 1920, 1080),
         true,
         {"display-resolution-auto-adapt"},
         {"display-resolution-auto-adapt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        context->setSelectedDisplayResolution(c.chosen);
        orchestrator->multiMonitor = c.multiMonitor;
        inSession(offered);
        const ui::Menu &resolutions = submenu(MenuIds::viewDisplayResolution);
        EXPECT_EQ(ids(resolutions), c.items);
        EXPECT_EQ(checked(resolutions), c.checked);
    }

    orchestrator->multiMonitor = false;
    menus->renderMenus();
    auto fixed = shown("display-resolution-custom-2");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->title, "1920 x 1080");
    EXPECT_EQ(fixed->tag, 2);
    fixed->perform();
    EXPECT_EQ(handler->actions.back(), "display-resolution-custom-2#2");
    auto data = menus->menuItemData<std::shared_ptr<const viewer::ViewerDisplayResolution>>(
        MenuItemKey{"display-resolution-custom-2", 2});
    ASSERT_TRUE(data && *data);
    EXPECT_EQ((*data)->name(), "1920 x 1080");
    EXPECT_TRUE(menus->menuItemData(MenuItemKey{"display-resolution-auto-adapt", 0}).has_value());
}

TEST_F(MenuBarManagerTest, SessionItemsMergeIntoTheApplicationMenusInOrder) {
    inSession(offered);
    EXPECT_EQ(
        ids(submenu(MenuIds::app)),
        (std::vector<std::string>{
            "app-about",
            "-",
            "client-option",
            "-",
            "app-preferences",
            "-",
            "-",
            "performance",
            "-",
            "app-hide",
            "app-hide-others",
            "app-show-all",
            "-",
            "disconnect",
            "end-session",
            "log-out",
            "-",
            "app-quit"}));
    EXPECT_EQ(
        ids(*ui::Application::shared().mainMenu()),
        (std::vector<std::string>{"app", "file", "view", "catalog", "window", "help"}));
    EXPECT_EQ(ids(submenu(MenuIds::help)), (std::vector<std::string>{"feedback", "troubleshooting", "help-app"}));
    EXPECT_TRUE(shown(MenuIds::logOut)->hidden);
    EXPECT_EQ(shown(MenuIds::viewToggleToolbar)->state, State::on);

    menus->showApplicationMenu();
    EXPECT_EQ(shown(MenuIds::disconnect), nullptr) << "the session's items go with the session";
    EXPECT_EQ(ids(submenu(MenuIds::help)), (std::vector<std::string>{"troubleshooting", "help-app"}));
}

TEST_F(MenuBarManagerTest, BusyViewerDisablesSessionItemsOnlyAndDisabledItemsHaveNoAction) {
    menus->updateCatalogMenu({application("notepad", "Notepad", false)});
    inSession(offered);
    menus->setViewerMenuItemsEnabled(false);
    EXPECT_TRUE(log->contains(Level::debug, "setViewerMenuItemsEnabled(to: false)"));
    for (auto id : {MenuIds::appAbout, MenuIds::clientOption, MenuIds::appHide, MenuIds::appQuit}) {
        EXPECT_TRUE(shown(id)->enabled) << id;
    }
    EXPECT_TRUE(shown("catalog_notepad")->enabled);
    for (auto id : {MenuIds::appPrefrences, MenuIds::viewToggleToolbar, MenuIds::viewDisplayResolutionAutoAdapt}) {
        auto item = shown(id);
        EXPECT_FALSE(item->enabled) << id;
        EXPECT_FALSE(static_cast<bool>(item->action)) << id << ": nothing validates it back on";
    }
    EXPECT_FALSE(shown("display-resolution-custom-1")->enabled);
}

TEST_F(MenuBarManagerTest, StandardItemsCarryTheStandardCommandsAndKeys) {
    menus->showViewerMenu();
    struct Case {
        std::string_view id;
        const char *key;
        std::uint32_t modifiers;
    };
    const Case cases[] = {
        {MenuIds::appPrefrences, ",", ui::modifierCommand},
        {MenuIds::appHide, "h", ui::modifierCommand},
        {MenuIds::appHideOthers, "h", ui::modifierCommand | ui::modifierOption},
        {MenuIds::appShowAll, "", ui::modifierCommand},
        {MenuIds::appQuit, "q", ui::modifierCommand},
        {MenuIds::windowMinimize, "m", ui::modifierCommand},
        {MenuIds::windowBringAllToFront, "", ui::modifierCommand},
        {MenuIds::appAbout, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.id));
        auto item = shown(c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->keyEquivalent, c.key);
        if (*c.key != '\0') {
            EXPECT_EQ(item->keyEquivalentModifierMask, c.modifiers);
        }
    }

    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndOrderFront();
    shown(MenuIds::windowMinimize)->perform();
    EXPECT_TRUE(window->isMiniaturized());
    window->deminiaturize();
    shown(MenuIds::appHide)->perform();
    EXPECT_TRUE(window->isMiniaturized()) << "hiding miniaturises the application's windows";
    shown(MenuIds::appShowAll)->perform();
    EXPECT_FALSE(window->isMiniaturized());
    shown(MenuIds::appQuit)->perform();
    EXPECT_EQ(ui::Application::shared().terminationRequests(), 1);
    EXPECT_TRUE(handler->actions.empty()) << "standard items never reach the handler";

    shown(MenuIds::appAbout)->perform();
    EXPECT_EQ(handler->actions, (std::vector<std::string>{"app-about#0"}));
    EXPECT_TRUE(log->contains(Level::debug, "Menu action handler for id:app-about called"));
    EXPECT_TRUE(log->contains(Level::trace, "Customer action handler for menuId: app-about attached"));
}

TEST_F(MenuBarManagerTest, ItemStateHoldsUntilTheNextRebuildAndNeedsIdAndTag) {
    inSession(offered);
    EXPECT_FALSE(menus->setMenuItemState("display-resolution-custom-1", 2, State::on)) << "another tag";
    EXPECT_FALSE(menus->setMenuItemState("no-such-item", 0, State::on));
    EXPECT_TRUE(menus->setMenuItemState("display-resolution-custom-1", 1, State::on));
    EXPECT_EQ(shown("display-resolution-custom-1")->state, State::on);
    EXPECT_TRUE(menus->setMenuItemState(std::string(MenuIds::viewToggleToolbar), 0, State::off));
    EXPECT_EQ(shown(MenuIds::viewToggleToolbar)->state, State::off);

    menus->renderMenus();
    EXPECT_EQ(shown("display-resolution-custom-1")->state, State::off) << "the documents decide again";
    EXPECT_EQ(shown(MenuIds::viewToggleToolbar)->state, State::on);
}

TEST_F(MenuBarManagerTest, WithoutAMainMenuTheDocumentIsStillBuiltAndTheHandOverStillHappens) {
    ui::Application::shared().setMainMenu(nullptr);
    auto clientManager = std::make_shared<::testsupport::NeutralClientManager>();
    menus->setClientManager(clientManager);
    EXPECT_EQ(handler->handOvers, 1);
    ASSERT_NE(menus->applicationMenu(), nullptr);
    EXPECT_NE(menus->applicationMenu()->findMenuItem(MenuIds::appAbout), nullptr);
    EXPECT_FALSE(menus->setMenuItemState(std::string(MenuIds::appAbout), 0, State::on));

    EXPECT_TRUE(menus->setMenuItemData(std::string("kept"), MenuItemKey{"x", 4}));
    EXPECT_EQ(menus->menuItemData<std::string>(MenuItemKey{"x", 4}), "kept");
    EXPECT_TRUE(menus->setMenuItemData(5, MenuItemKey{"x", 4}));
    EXPECT_EQ(menus->menuItemData<int>(MenuItemKey{"x", 4}), 5) << "replaced";
    EXPECT_FALSE(menus->menuItemData(MenuItemKey{"x", 5}).has_value());
}

TEST_F(MenuBarManagerTest, AnItemWithoutIdentifierIsIgnoredWhenChosen) {
    ui::MenuItem anonymous("Nothing");
    anonymous.tag = 3;
    menus->handleMenuItem(anonymous);
    EXPECT_TRUE(handler->actions.empty());
}

TEST(MenuItemKey, EqualByBothFieldsAndWrittenAsIdDashTag) {
    EXPECT_EQ((MenuItemKey{"a", 1}), (MenuItemKey{"a", 1}));
    EXPECT_NE((MenuItemKey{"a", 1}), (MenuItemKey{"a", 2}));
    EXPECT_NE((MenuItemKey{"a", 1}), (MenuItemKey{"A", 1}));
    EXPECT_EQ((MenuItemKey{"catalog_x", -3}).description(), "catalog_x--3");
    EXPECT_NE(std::hash<MenuItemKey>{}({"a", 1}), std::hash<MenuItemKey>{}({"a", 2}));
}

} // namespace
