#include "support/MenuFixtures.h"

#include "app/menus/MenuIds.h"

namespace {

using namespace app;
using namespace app::testsupport;
using platform::logging::Level;

class MenuTemplatesTest : public MenusTest {
protected:
    std::shared_ptr<ApplicationMenuManager> menus = makeManager();

    std::shared_ptr<AppMenu> viewerMenu() {
        menus->setRenderViewerMenu(true);
        return menus->createViewerMenuData();
    }
    static bool hidden(const AppMenu &menu, std::string_view id) {
        auto item = menu.findMenuItem(id);
        EXPECT_NE(item, nullptr) << id;
        return item && item->isHidden.value_or(false);
    }
    static bool enabled(const AppMenu &menu, std::string_view id) {
        auto item = menu.findMenuItem(id);
        EXPECT_NE(item, nullptr) << id;
        return item && item->isEnabled.value_or(true);
    }
};

TEST_F(MenuTemplatesTest, SessionKindsShowTheirOwnEndingSwitchingAndSendingItems) {
    struct Case {
        const char *name;
        Session session;
        // end-session, log-out, switch-user, send-ctrl-alt-delete, switch-app, feedback
        bool endSession, logOut, switchUser, ctrlAltDelete, switchApp, feedback;
    };
    const Case cases[] = {
        {"user pool", {false, false, "WINDOWS", true}, false, true, false, false, true, true},
        {"plain session", {false, false, "WINDOWS", false}, true, false, false, false, true, true},
        {"builder, not user pool, on RHEL 8", {true, false, "RHEL8", false}, false, false, true, false, false, false},
        {"image builder on VL2", {true, false, " veltrix_linux2\n", false}, false, false, false, false, false, false},
        {"image builder without platform", {true, false, std::nullopt, false}, false, false, true, false, false, false},
        {"image builder on Windows", {true, false, "WINDOWS", false}, false, false, true, true, false, false},
        {"app block builder on Windows", {false, true, "WINDOWS", false}, false, false, false, true, false, false},
        {"app block builder on RHEL 8", {false, true, "RHEL8", false}, false, false, false, false, false, false},
        {"builder flags absent", {std::nullopt, std::nullopt, "WINDOWS", false}, true, false, false, false, true, true},
        {"builder in a user-pool session", {true, false, "WINDOWS", true}, false, true, true, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        configure(*context, c.session);
        auto menu = viewerMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(!hidden(*menu, MenuIds::endSession), c.endSession);
        EXPECT_EQ(!hidden(*menu, MenuIds::logOut), c.logOut);
        EXPECT_EQ(!hidden(*menu, MenuIds::switchUser), c.switchUser);
        EXPECT_EQ(!hidden(*menu, MenuIds::sendCtrlAltDelete), c.ctrlAltDelete);
        EXPECT_EQ(!hidden(*menu, MenuIds::switchApp), c.switchApp);
        EXPECT_EQ(!hidden(*menu, MenuIds::feedback), c.feedback);
        EXPECT_FALSE(hidden(*menu, MenuIds::disconnect));
    }
}

TEST_F(MenuTemplatesTest, FullScreenScreensAndResolutionDecideTheFullScreenItems) {
    struct Case {
        const char *name;
        bool fullScreen;
        bool twoScreens;
        bool fixedResolution;
        // shown: enter, exit, selected monitors, all monitors; then whether the two multi-monitor items are enabled
        bool enter, exit, selected, all, multiEnabled;
    };
    const Case cases[] = {
        {"full screen", true, true, false, false, true, false, false, true},
        {"window, one screen", false, false, false, true, false, false, false, true},
        {"window, two screens", false, true, false, true, false, true, true, true},
        {"window, two screens, fixed resolution", false, true, true, true, false, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui::Application::shared().resetForTesting();
        if (c.twoScreens) {
            twoScreens();
        }
        orchestrator->fullScreen = c.fullScreen;
        context->setSelectedDisplayResolution(c.fixedResolution ? resolution(3, 1920, 1080) : nullptr);
        menus->setViewerMenuItemsEnabled(true);
        auto menu = viewerMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(!hidden(*menu, MenuIds::viewEnterFullscreen), c.enter);
        EXPECT_EQ(!hidden(*menu, MenuIds::viewExitFullscreen), c.exit);
        EXPECT_EQ(!hidden(*menu, MenuIds::viewEnterFullscreenSelectedMonitors), c.selected);
        EXPECT_EQ(!hidden(*menu, MenuIds::viewEnterFullscreenAllMonitors), c.all);
        EXPECT_EQ(enabled(*menu, MenuIds::viewEnterFullscreenSelectedMonitors), c.multiEnabled);
        EXPECT_EQ(enabled(*menu, MenuIds::viewEnterFullscreenAllMonitors), c.multiEnabled);
        EXPECT_TRUE(enabled(*menu, MenuIds::viewEnterFullscreen));
    }
}

TEST_F(MenuTemplatesTest, WhileTheViewerIsBusyOnlyItemsWithAnEnabledFlagAreDisabled) {
    configure(*context, {});
    context->setShowStreamingWindowToolbar(false);
    menus->setViewerMenuItemsEnabled(false);
    auto menu = viewerMenu();
    ASSERT_NE(menu, nullptr);
    for (auto id :
         {MenuIds::appPrefrences,
          MenuIds::fileOpenFileBrowser,
          MenuIds::switchUser,
          MenuIds::sendCtrlAltDelete,
          MenuIds::viewToggleToolbar,
          MenuIds::viewDisplayResolutionAutoAdapt,
          MenuIds::viewEnterFullscreen,
          MenuIds::viewExitFullscreen,
          MenuIds::viewEnterFullscreenSelectedMonitors,
          MenuIds::viewEnterFullscreenAllMonitors,
          MenuIds::switchApp}) {
        EXPECT_FALSE(enabled(*menu, id)) << id;
    }
    for (auto id :
         {MenuIds::performance, MenuIds::disconnect, MenuIds::endSession, MenuIds::logOut, MenuIds::feedback}) {
        auto item = menu->findMenuItem(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->isEnabled, std::nullopt) << id << " carries no enabled flag";
    }
    EXPECT_EQ(menu->findMenuItem(MenuIds::viewToggleToolbar)->isChecked, false) << "the toolbar is hidden";
    EXPECT_EQ(menu->findMenuItem(MenuIds::catalog), nullptr);
}

TEST_F(MenuTemplatesTest, NotRenderedGivesNoSessionItemsAndNoErrorAndTheFileItemFollowsTheBuilderFlags) {
    EXPECT_EQ(menus->createViewerMenuData(), nullptr);
    EXPECT_TRUE(log->messages(Level::error).empty());

    struct Case {
        const char *name;
        Session session;
        bool hidden;
    };
    const Case cases[] = {
        {"no session", {}, false},
        {"image builder", {true, false, std::nullopt, false}, true},
        {"app block builder", {false, true, std::nullopt, false}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        configure(*context, c.session);
        AppMenu menu = menus->createApplicationMenuData();
        EXPECT_EQ(hidden(menu, MenuIds::fileOpenApplicationManager), c.hidden);
        std::vector<std::string> top;
        for (const auto &item : menu.items) {
            top.push_back(item->id + "@" + std::to_string(item->getOrder()));
        }
        EXPECT_EQ(top, (std::vector<std::string>{"app@1", "file@2", "view@3", "catalog@4", "window@5", "help@6"}));
        EXPECT_EQ(menu.findMenuItem(MenuIds::catalog)->items, std::nullopt) << "filled at run time";
        EXPECT_EQ(menu.findMenuItem(MenuIds::view)->items, AppMenuItemList{});
    }
}

} // namespace
