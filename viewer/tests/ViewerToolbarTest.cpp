/*
 * Drives the viewer's toolbar with a fake controller and a fake delegate, and checks its items,
 * their state and the actions that come out. The controller supplies the feature flags and live
 * state, the toolbar turns them into items, and the delegate records what a click or menu choice
 * asks for. Most tests start from installed(), change the controller, then ask for a new item or a
 * refresh. The screen list lives in the shared Application, so the fixture sets it before a test
 * and resets it afterwards.
 */
#include "viewer/ViewerToolbar.h"

#include "support/FakeToolbarPeers.h"

#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;

// Replaces the shared application's screens with a row of equal ones, so a count of 3 gives S0, S1
// and S2 starting at x = 0, 1920 and 3840. The full-screen item is built from this count, so call
// it before that item is made.
void setScreenCount(int count) {
    std::vector<std::shared_ptr<ui::Screen>> screens;
    for (int i = 0; i < count; ++i) {
        const ui::Rect frame{{1920.0 * i, 0}, {1920, 1080}};
        screens.push_back(std::make_shared<ui::Screen>("S" + std::to_string(i), frame, frame, 1));
    }
    ui::Application::shared().setScreens(std::move(screens));
}

Strings identifiers(const ui::Toolbar &toolbar) {
    Strings out;
    for (const auto &item : toolbar.items()) {
        out.push_back(item->identifier());
    }
    return out;
}

// Flattens a pull-down's menu into strings that compare in one go. The menu is dereferenced, so
// the item must have one.
Strings menuTitles(const ui::ToolbarItem &item) {
    Strings out;
    for (const auto &entry : item.menu()->items) {
        out.push_back(entry->isSeparator ? "-" : entry->identifier + "|" + entry->title);
    }
    return out;
}

const std::string flex(ui::toolbarFlexibleSpaceItemIdentifier);
const std::string space(ui::toolbarSpaceItemIdentifier);

class ViewerToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        setScreenCount(1);
        delegate->controller = controller;
    }
    void TearDown() override { ui::Application::shared().resetForTesting(); }

    // A configured toolbar installed on a window, as the streaming window does it.
    std::shared_ptr<ViewerToolbar> installed() {
        auto toolbar = std::make_shared<ViewerToolbar>("MainToolbar");
        // The controller has to be known before the window takes the toolbar: without one,
        // itemForItemIdentifier() returns null for the microphone, webcam, full-screen and
        // notifications items.
        toolbar->configure(controller, delegate);
        window->setToolbar(toolbar);
        return toolbar;
    }

    std::shared_ptr<FakeToolbarController> controller = std::make_shared<FakeToolbarController>();
    std::shared_ptr<FakeToolbarDelegate> delegate = std::make_shared<FakeToolbarDelegate>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
};

TEST_F(ViewerToolbarTest, ItemListsFollowTheConfigurationAndTheRelativeMouseMode) {
    // Nine items with two fixed spaces between neighbours and a flexible space at either end: 9 +
    // 8 * 2 + 2 = 27 identifiers.
    const Strings normal = {
        flex,         "apps",        space,           space,    "switch-windows",
        space,        space,         "home-folders",  space,    space,
        "microphone", space,         space,           "webcam", space,
        space,        "preferences", space,           space,    "toggle-fullscreen",
        space,        space,         "notifications", space,    space,
        "profile",    flex,
    };
    ViewerToolbar fresh("MainToolbar");
    EXPECT_EQ(fresh.toolbarAllowedItemIdentifiers(), normal) << "the default configuration: no clipboard";
    EXPECT_EQ(fresh.toolbarDefaultItemIdentifiers(), normal);

    auto &features = controller->configuration->viewerFeatureConfiguration;
    // Resetting gives the flags their defaults, which may be true, so the loop then clears the
    // listed ones one by one. Notifications is not among them and stays in the later lists.
    features = {};
    for (bool *flag :
         {&features.appsFeature,
          &features.switchWindowsFeature,
          &features.homeFoldersFeature,
          &features.clipboardWindowFeature,
          &features.microphoneFeature,
          &features.webcamFeature,
          &features.preferencesFeature,
          &features.toggleFullscreenFeature,
          &features.userProfileFeature}) {
        *flag = false;
    }
    auto toolbar = installed();
    // The lists were made before the controller was known; item creation keeps out apps and switch windows.
    Strings shown = normal;
    // Just the two identifiers are dropped and their spaces stay, so four spaces now stand between
    // the first flexible space and home-folders. The other items remain although their flags are
    // off, because the list is still the earlier one.
    std::erase_if(shown, [](const std::string &i) { return i == "apps" || i == "switch-windows"; });
    EXPECT_EQ(identifiers(*toolbar), shown);
    // Relative mouse mode is already off, but the call still rebuilds the lists from the current
    // flags. Notifications keeps the two spaces that follow it, even with the profile item gone.
    toolbar->setRelativeMouseMode(false, "");
    EXPECT_EQ(toolbar->toolbarAllowedItemIdentifiers(), (Strings{flex, "notifications", space, space, flex}));
    EXPECT_EQ(identifiers(*toolbar), (Strings{flex, "notifications", space, space, flex}));

    toolbar->setRelativeMouseMode(true, "Press Ctrl+Alt to leave relative mouse mode");
    EXPECT_EQ(toolbar->toolbarAllowedItemIdentifiers(), (Strings{flex, "relative-mouse-mode", flex}));
    EXPECT_EQ(toolbar->toolbarDefaultItemIdentifiers(), toolbar->toolbarAllowedItemIdentifiers());
    ASSERT_EQ(identifiers(*toolbar), (Strings{flex, "relative-mouse-mode", flex}));
    const auto text = toolbar->items()[1];
    EXPECT_EQ(text->kind(), ui::ToolbarItem::Kind::text);
    EXPECT_EQ(text->title(), "Press Ctrl+Alt to leave relative mouse mode");
    EXPECT_FALSE(text->isBordered());

    // This replaces the configuration that features refers into, so features must not be used from
    // here on.
    controller->configuration = ViewerConfiguration::createDefault();
    toolbar->setRelativeMouseMode(false, "");
    EXPECT_EQ(identifiers(*toolbar), normal) << "back to the normal items, in order";
}

TEST_F(ViewerToolbarTest, ValidationFollowsTheMasterSwitchAndTheFlags) {
    auto toolbar = installed();
    for (const auto &item : toolbar->items()) {
        if (item->kind() == ui::ToolbarItem::Kind::button) {
            EXPECT_FALSE(toolbar->isItemEnabled(*item)) << item->identifier() << " while disabled";
        }
    }
    toolbar->setAllToolBarItemsEnabled(true);
    struct Case {
        std::string identifier;
        bool enabled;
    };
    // The flag is cleared after the items were made, so the preferences button is still in the
    // toolbar; validation reads the current flag and answers false.
    controller->configuration->viewerFeatureConfiguration.preferencesFeature = false;
    const std::vector<Case> cases = {
        {"notifications", true},
        {"apps", true},
        {"clipboard", false},
        {"preferences", false},
        {"learn-more", false},
        {"disconnect", true},
        {"no-such-action", false},
    };
    for (const auto &c : cases) {
        // An item with nothing but an identifier is enough, because validation goes by that and
        // not by membership of the toolbar. An unknown identifier gives false.
        ui::ToolbarItem item(c.identifier);
        EXPECT_EQ(toolbar->validateItem(item), c.enabled) << c.identifier;
    }
}

TEST_F(ViewerToolbarTest, EnablingRefreshesOnChangeAndSparesTheProfilePullDown) {
    // Set before installed(), so that the full-screen item is a pull-down too and can be told
    // apart from the exempt profile one.
    setScreenCount(2);
    auto toolbar = installed();
    auto fullScreen = toolbar->itemWithIdentifier("toggle-fullscreen");
    ASSERT_EQ(fullScreen->kind(), ui::ToolbarItem::Kind::pullDown);
    // The number of times the controller was asked about notifications serves as a refresh
    // counter: one refresh adds one. The difference is compared because installing may already
    // have asked.
    const int before = controller->notificationQuestions;
    toolbar->setAllToolBarItemsEnabled(false);
    EXPECT_EQ(controller->notificationQuestions, before) << "the same value does not refresh";

    toolbar->setAllToolBarItemsEnabled(true);
    EXPECT_EQ(controller->notificationQuestions, before + 1);
    toolbar->setAllToolBarItemsEnabled(false);
    EXPECT_FALSE(toolbar->itemWithIdentifier("toggle-fullscreen")->isEnabled());
    EXPECT_TRUE(toolbar->itemWithIdentifier("profile")->isEnabled());
}

TEST_F(ViewerToolbarTest, ToolTipsAndStatefulItems) {
    ViewerToolbar bare("MainToolbar");
    EXPECT_EQ(bare.getToolbarItemLabel(ViewerToolbarAction::switchWindows, false), "SwitchWindows");
    EXPECT_EQ(bare.getToolbarItemLabel(ViewerToolbarAction::endSession, true), "EndSession Active");
    EXPECT_EQ(bare.getToolbarItemLabel(ViewerToolbarAction::notifications, false), "notifications");
    for (auto action :
         {ViewerToolbarAction::microphone,
          ViewerToolbarAction::webcam,
          ViewerToolbarAction::toggleFullscreen,
          ViewerToolbarAction::notifications}) {
        EXPECT_EQ(bare.itemForItemIdentifier(std::string(rawValue(action)), true), nullptr)
            << rawValue(action) << " needs a controller";
    }

    struct Case {
        std::string name;
        bool available, active;
        std::string image, toolTip;
        bool hasAction;
    };
    // Availability outranks activity: the first case is active but unavailable, and still gets the
    // off image, no Active suffix and no action.
    const std::vector<Case> cases = {
        {"unavailable", false, true, "MicOff", "translated:Microphone", false},
        {"available, off", true, false, "MicOff", "translated:Microphone", true},
        {"available, on", true, true, "MicOn", "translated:Microphone translated:Active", true},
    };
    auto toolbar = installed();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller->microphoneAvailable = c.available;
        controller->microphoneActive = c.active;
        // Asking for the item builds it from the controller's present state. The notifications
        // item below is already installed and needs refresh() instead.
        auto item = toolbar->itemForItemIdentifier("microphone", true);
        EXPECT_EQ(item->imageName(), c.image);
        EXPECT_EQ(item->toolTip(), c.toolTip);
        EXPECT_EQ(item->hasAction(), c.hasAction);
    }
    controller->notifications = true;
    toolbar->refresh();
    EXPECT_EQ(toolbar->itemWithIdentifier("notifications")->imageName(), "NotificationsActive");
}

TEST_F(ViewerToolbarTest, TheFullScreenItemByScreenCountAndState) {
    struct Case {
        std::string name;
        int screens;
        bool fullScreen;
        bool selected, all, plain;
        ui::ToolbarItem::Kind kind;
        std::string image;
        Strings entries;
        std::string toolTip = "translated:EnterFullScreen";
    };
    // Full screen outranks the screen count: two screens in full screen still give the exit
    // button. Otherwise more than one screen gives a pull-down with one entry per set flag, down
    // to an empty menu when none is set.
    const std::vector<Case> cases = {
        {"one screen", 1, false, true, true, true, ui::ToolbarItem::Kind::button, "Fullscreen", {}},
        {"one screen, full",
         1,
         true,
         true,
         true,
         true,
         ui::ToolbarItem::Kind::button,
         "FullscreenExit",
         {},
         "translated:ExitFullScreen"},
        {"two screens, full",
         2,
         true,
         true,
         true,
         true,
         ui::ToolbarItem::Kind::button,
         "FullscreenExit",
         {},
         "translated:ExitFullScreen"},
        {"two screens",
         2,
         false,
         true,
         true,
         true,
         ui::ToolbarItem::Kind::pullDown,
         "Fullscreen",
         {"toggle-fullscreen|translated:EnterFullScreen",
          "toggle-fullscreen-selected-monitors|translated:EnterFullScreenSelectedMonitors",
          "toggle-fullscreen-all-monitors|translated:EnterFullScreenAllMonitors"}},
        {"three screens, selected only",
         3,
         false,
         true,
         false,
         false,
         ui::ToolbarItem::Kind::pullDown,
         "Fullscreen",
         {"toggle-fullscreen-selected-monitors|translated:EnterFullScreenSelectedMonitors"}},
        {"no flags", 2, false, false, false, false, ui::ToolbarItem::Kind::pullDown, "Fullscreen", {}},
    };
    auto toolbar = installed();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setScreenCount(c.screens);
        controller->state.fullscreen = c.fullScreen;
        auto &features = controller->configuration->viewerFeatureConfiguration;
        features.toggleFullscreenSelectedMonitorsFeature = c.selected;
        features.toggleFullscreenAllMonitorsFeature = c.all;
        features.toggleFullscreenFeature = c.plain;
        auto item = toolbar->itemForItemIdentifier("toggle-fullscreen", true);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->kind(), c.kind);
        EXPECT_EQ(item->imageName(), c.image);
        EXPECT_EQ(item->toolTip(), c.toolTip) << "the button says what it does";
        if (c.kind == ui::ToolbarItem::Kind::pullDown) {
            EXPECT_EQ(menuTitles(*item), c.entries);
        }
    }

    // A menu choice reaches the delegate, without a controller too.
    setScreenCount(2);
    controller->state.fullscreen = false;
    // The last case left the three full-screen flags off; a default configuration brings back the
    // all-monitors entry, which is dereferenced next.
    controller->configuration = ViewerConfiguration::createDefault();
    auto item = toolbar->itemForItemIdentifier("toggle-fullscreen", true);
    item->menu()->itemWithIdentifier("toggle-fullscreen-all-monitors")->perform();
    EXPECT_EQ(delegate->actions, std::vector{ViewerToolbarAction::toggleFullscreenAllMonitors});
}

TEST_F(ViewerToolbarTest, TheProfilePullDownShowsTheFirstUserNameShortened) {
    struct Case {
        std::string text, title;
    };
    // The limit is 20 characters: 20 pass unchanged, while 21 become the first nine, an ellipsis
    // and the last nine, 19 in all, dropping jkl.
    const std::vector<Case> cases = {
        {"abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
        {"abcdefghijklmnopqrstu", "abcdefghi\u2026mnopqrstu"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A new toolbar per case, because the first user name sticks and the second
        // updateUsername() call has no effect.
        ViewerToolbar toolbar("MainToolbar");
        toolbar.configure(controller, delegate);
        toolbar.updateUsername(c.text);
        toolbar.updateUsername("someone else");
        auto item = toolbar.itemForItemIdentifier("profile", true);
        EXPECT_EQ(item->title(), c.title);
        EXPECT_EQ(item->toolTip(), c.text);
        EXPECT_EQ(item->imageName(), "Profile");
    }

    auto &features = controller->configuration->viewerFeatureConfiguration;
    // With both of these off, learn-more is the one entry left, and the separator stays although
    // nothing follows it.
    features.disconnectFeature = features.endSessionFeature = false;
    features.learnMoreFeature = true;
    ViewerToolbar toolbar("MainToolbar");
    toolbar.configure(controller, delegate);
    EXPECT_EQ(
        menuTitles(*toolbar.itemForItemIdentifier("profile", true)), (Strings{"learn-more|translated:LearnMore", "-"}));
}

TEST_F(ViewerToolbarTest, ClicksReachTheDelegateAndTheMicrophoneImageFollows) {
    // Set before the item is made, since an unavailable microphone gets an item without an action
    // and the click would have nothing to call.
    controller->microphoneAvailable = true;
    auto toolbar = installed();
    toolbar->setAllToolBarItemsEnabled(true);
    toolbar->userClickItem("microphone");
    EXPECT_EQ(delegate->actions, std::vector{ViewerToolbarAction::microphone});
    auto item = toolbar->itemWithIdentifier("microphone");
    EXPECT_EQ(item->imageName(), "MicOn");
    EXPECT_EQ(item->toolTip(), "translated:Microphone") << "the tool tip waits for the next refresh";

    // An empty first argument takes the controller away and keeps the delegate, so the size stays
    // at 1 from the microphone click.
    toolbar->configure({}, delegate);
    toolbar->userClickItem("apps");
    EXPECT_EQ(delegate->actions.size(), 1u) << "no controller, no click";
}

} // namespace
