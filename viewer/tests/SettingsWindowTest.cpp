/*
 * Exercises the settings window through a SettingsRig: which sidebar entries exist, which pane is
 * on show, how the window is sized and which links the panes open. A test sets up session state,
 * configures the window, clicks sidebar buttons, then compares the selected tag with the current
 * content controller, because the two can point at different entries. Configuring has to come
 * before showing, as an unconfigured window refuses to show. Small noting panes replace the real
 * ones where the question is which pane a refresh reaches. The main bundle, the effective
 * appearance and the application's back end are shared by the process rather than owned by a rig.
 */
#include "viewer/settings/UserSettingsWindowController.h"

#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerResources.h"
#include "viewer/settings/AccessibilitySettingsViewController.h"
#include "viewer/settings/AudioVideoViewController.h"
#include "viewer/settings/DisplaySettingsViewController.h"
#include "viewer/settings/GeneralSettingsViewController.h"
#include "viewer/settings/IAudioVideoViewController.h"
#include "viewer/settings/IDisplaySettingsViewController.h"
#include "viewer/settings/IGeneralSettingsViewController.h"
#include "viewer/settings/IKeyboardSelectionViewController.h"
#include "viewer/settings/KeyboardSelectionViewController.h"
#include "viewer/settings/RegionalSettingsViewController.h"
#include "viewer/settings/SidebarViewController.h"

#include "support/FakeViewerManager.h"
#include "support/SettingsPeers.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
using platform::logging::Level;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;

// Panes that note each refresh they are asked for in a shared journal, one per refreshing interface.
class NotingPane : public ui::ViewController {
public:
    // The journal is borrowed, so no refresh may reach the pane once that vector is gone. Several
    // panes share one journal, which lets a test see the order of refreshes and the absence of
    // others.
    NotingPane(std::string name, Strings *journal) : name_(std::move(name)), journal_(journal) {}

protected:
    // The pane's name goes first, so two panes of the same class stay apart: "general
    // refreshIfVisible" and "accessibility refreshIfVisible" both come from NotingGeneralPane.
    void note(const char *refresh) { journal_->push_back(name_ + " " + refresh); }

private:
    std::string name_;
    Strings *journal_;
};

class NotingGeneralPane final : public NotingPane, public IGeneralSettingsViewController {
public:
    using NotingPane::NotingPane;
    void refreshIfVisible() override { note("refreshIfVisible"); }
};

// The display interface has a refresh method of its own name, so the journal line differs from
// those of the other panes by more than the pane's name.
class NotingDisplayPane final : public NotingPane, public IDisplaySettingsViewController {
public:
    using NotingPane::NotingPane;
    void refreshCurrentDisplayResolution() override { note("refreshCurrentDisplayResolution"); }
};

class NotingAudioVideoPane final : public NotingPane, public IAudioVideoViewController {
public:
    using NotingPane::NotingPane;
    void refreshIfVisible() override { note("refreshIfVisible"); }
};

class NotingKeyboardPane final : public NotingPane, public IKeyboardSelectionViewController {
public:
    using NotingPane::NotingPane;
    void refreshIfVisible() override { note("refreshIfVisible"); }
};

// A pane under none of the refreshing interfaces.
class PlainPane final : public ui::ViewController, public IConfigurableViewerController {};

// Gives each test a new rig, and looks up buttons and panes by tag so that the tests do not depend
// on positions.
class SettingsWindowTest : public ::testing::Test {
protected:
    // Runs after the rig member has been constructed, so the resource bundle is in place for what
    // the test body loads but not for the rig's own constructor.
    void SetUp() override {
        platform::foundation::Bundle::setMain(platform::foundation::Bundle::atPath(QUORVEL_VIEWER_RESOURCES_PARENT));
    }
    // Also runs when an ASSERT ends a test early, so a test that stopped while the appearance was
    // dark does not hand dark colours to the next one.
    void TearDown() override { ui::effectiveAppearance().set(ui::Appearance::light); }

    SidebarViewController &sidebar() { return *rig.settings().sidebarViewController(); }
    // Searches the current list on each call, because a change of appearance replaces the button
    // objects. A tag without an entry gives null, and the tests use the result without checking,
    // so ask only for tags that were configured.
    std::shared_ptr<ui::Button> button(SidebarButtonTag tag) {
        for (const auto &b : sidebar().buttons()) {
            if (b->tag() == static_cast<int>(tag)) {
                return b;
            }
        }
        return nullptr;
    }
    // The pane views in the content area.
    std::vector<std::shared_ptr<ui::View>> contentViews() {
        // The empty vector is spelled out with its type because both branches of the conditional
        // must agree on one.
        auto area = sidebar().contentArea();
        return area ? area->view()->subviews() : std::vector<std::shared_ptr<ui::View>>{};
    }
    // Null has two meanings here: no entry carries the tag, or its pane is not a Pane. The search
    // stops at the first entry with the tag, so a later one with the same tag is not tried.
    template <class Pane> std::shared_ptr<Pane> paneOf(SidebarButtonTag tag) {
        for (const auto &entry : sidebar().configurations()) {
            if (entry.tag() == tag) {
                return std::dynamic_pointer_cast<Pane>(entry.viewController());
            }
        }
        return nullptr;
    }

    SettingsRig rig;
};

// Runs three sessions through a rig each. The last shows that a session without a configuration
// counts as allowed: its flag is false, yet the language entry stays visible.
TEST_F(SettingsWindowTest, TheEntriesAreTheSixPanesWithTranslatedTitlesAndTheLanguageEntryFollowsThePermission) {
    struct Case {
        const char *name;
        bool withConfiguration;
        bool regionalAllowed;
        bool languageHidden;
    };
    for (const auto &c : std::vector<Case>{
             {"allowed", true, true, false},
             {"not allowed", true, false, true},
             {"no configuration", false, false, false},
         }) {
        SCOPED_TRACE(c.name);
        // A rig of its own keeps the list of translation keys to this case, so it can be compared
        // as a whole below.
        SettingsRig each;
        each.config->viewerUserSessionConfiguration.isRegionalSettingsAllowed = c.regionalAllowed;
        // The session is adopted before the settings are configured, so its permission is already
        // known when the entries are set up. In the third case null is passed, and the flag set
        // just above goes unused.
        each.viewer->adoptSessionForTesting(each.adapter, c.withConfiguration ? each.config : nullptr, true);
        each.configureSettings();
        const auto buttons = each.settings().sidebarViewController()->buttons();
        // Fatal on a mismatch, since the checks that follow pair positions with tags and names.
        ASSERT_EQ(buttons.size(), 6u);
        Strings titles;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            // Tags run from 0 in sidebar order, which is why bare numbers elsewhere can be read as
            // entries: 2 is the language entry and 4 the keyboard entry.
            EXPECT_EQ(buttons[i]->tag(), static_cast<int>(i));
            // In the "not allowed" case this expects true for i = 2 and false for the other five,
            // so hiding must not spill over to a neighbour.
            EXPECT_EQ(buttons[i]->isHidden(), c.languageHidden && i == 2) << i;
            titles.push_back(buttons[i]->title());
        }
        // The two leading blanks belong to the button title and stand before the translated text,
        // not inside the key that is looked up.
        EXPECT_EQ(
            titles,
            (Strings{
                "  translated:General",
                "  translated:Display",
                "  translated:Language & Region",
                "  translated:Audio & Video",
                "  translated:Keyboard",
                "  translated:Accessibility"}));
        EXPECT_EQ(
            each.delegate->translationKeys,
            (Strings{
                "UserSettings_General",
                "UserSettings_Display",
                "UserSettings_Language",
                "UserSettings_AudioVideo",
                "UserSettings_Keyboard",
                "UserSettings_Accessibility",
                "UserSettingsTitle"}))
            << "the six entries' titles, then the window's";
        // The hidden button keeps its place in the column; the general pane is on show.
        EXPECT_EQ(each.settings().sidebarViewController()->stackView()->arrangedSubviews().size(), 6u);
        // No button was clicked in this case, so tag 0 is the selection that configuring makes by
        // itself.
        EXPECT_EQ(each.settings().sidebarViewController()->selectedButtonTag(), 0);
    }
}

// With no delegate there is nobody to translate or supply entries, so the window falls back to the
// plain title "Settings" while its layout still exists.
TEST_F(SettingsWindowTest, WithoutADelegateTheSidebarHasNoButtonsAndTheContentAreaStaysEmpty) {
    SettingsRig bare(false);
    bare.configureSettings();
    EXPECT_EQ(bare.settings().window()->title(), "Settings");
    EXPECT_TRUE(bare.settings().sidebarViewController()->buttons().empty());
    auto area = bare.settings().sidebarViewController()->contentArea();
    // The content area itself must be there even with no pane to put in it; the next check goes
    // through this pointer.
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->view()->subviews().empty());
    EXPECT_EQ(bare.settings().sidebarViewController()->currentContentViewController(), nullptr);
}

TEST_F(SettingsWindowTest, TheWindowIsNotResizableAndShowsOnlyOnceConfiguredAtTheAskedSize) {
    auto window = rig.settings().window();
    // Fatal because the window is used through this pointer for the rest of the test, before and
    // after configuring.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->identifier(), "UserSettingsWindow");
    // The style mask is a set of bits, so each style is tested on its own with a bitwise and.
    EXPECT_FALSE(window->styleMask() & ui::windowStyleResizable);
    EXPECT_TRUE(window->styleMask() & ui::windowStyleClosable);

    // Before configure: false, nothing changes.
    EXPECT_FALSE(rig.settings().show({705, 520}));
    EXPECT_FALSE(window->isVisible());
    // The window still has its initial 800 by 600, so the refused call did not apply the requested
    // 705 by 520 before giving up.
    EXPECT_EQ(window->contentSize(), (ui::Size{800, 600}));
    EXPECT_FALSE(rig.layout->called("centerWindowOnMainWindow"));

    rig.configureSettings();
    EXPECT_EQ(window->title(), "translated:Settings") << "its title bar shows none; the desktop lists it by it";
    ASSERT_TRUE(rig.settings().show({705, 520}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->contentSize(), (ui::Size{705, 520}));
    EXPECT_TRUE(rig.layout->called("centerWindowOnMainWindow"));

    // Closing keeps the entries and the selection for the next showing.
    button(SidebarButtonTag::keyboard)->performClick();
    // Kept to compare identity after reopening: the same controller object must come back, not a
    // new keyboard pane.
    auto keyboard = sidebar().currentContentViewController();
    rig.settings().closeWindow();
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(rig.settings().show({705, 520}));
    EXPECT_EQ(sidebar().currentContentViewController(), keyboard);
    EXPECT_EQ(sidebar().selectedButtonTag(), 4);
}

// Drags the divider past both limits and reads the resulting width, so the limits are checked in
// effect as well as in the item's settings.
TEST_F(SettingsWindowTest, TheSidebarStaysBetween150And300PointsAndCannotCollapse) {
    rig.configureSettings();
    const auto &items = sidebar().splitViewItems();
    ASSERT_EQ(items.size(), 2u);
    // Item 0 is the sidebar and item 1 the content area; the limits are set on the sidebar side.
    EXPECT_EQ(items[0]->minimumThickness, 150);
    EXPECT_EQ(items[0]->maximumThickness, 300);
    EXPECT_FALSE(items[0]->canCollapse);
    auto split = sidebar().splitView();
    ASSERT_NE(split, nullptr);
    // The starting width of 180 lies strictly between the limits, so the two drags below each have
    // to move the divider before it is stopped.
    EXPECT_EQ(sidebar().sidebarVC()->view()->frame().size.width, 180);
    // A drag to 40 is held at 150, and the later drag to 640 is held at 300.
    split->userDragDivider(0, 40);
    EXPECT_EQ(sidebar().sidebarVC()->view()->frame().size.width, 150);
    split->userDragDivider(0, 640);
    EXPECT_EQ(sidebar().sidebarVC()->view()->frame().size.width, 300);
}

// The button and the pane are found by different routes: the clicked button gives the selected
// tag, while its title picks the entry. Titles therefore have to differ by more than case and
// surrounding blanks for each pane to be reachable.
TEST_F(SettingsWindowTest, AClickSelectsTheFirstEntryWhoseTitleMatchesIgnoringCaseAndBlanks) {
    auto first = std::make_shared<PlainPane>();
    auto second = std::make_shared<PlainPane>();
    // Configures the window directly with two hand-made entries in place of the rig's usual six.
    rig.settings().configure(
        rig.viewer,
        {SidebarButtonConfiguration(SidebarButtonTag::general, "Display", first, false),
         SidebarButtonConfiguration(SidebarButtonTag::display, " DISPLAY\n", second, false)});
    // The title " DISPLAY\n" trims and folds to the same text as "Display", and the general entry
    // comes first in the list. So the selected tag becomes 1 while the pane shown is that of tag
    // 0.
    button(SidebarButtonTag::display)->performClick();
    EXPECT_EQ(sidebar().selectedButtonTag(), 1);
    EXPECT_EQ(sidebar().currentContentViewController(), first);
    // Only the clicked button is styled as selected.
    EXPECT_EQ(button(SidebarButtonTag::display)->backgroundColor(), SidebarViewController::buttonFillColor());
    EXPECT_EQ(button(SidebarButtonTag::general)->backgroundColor(), SidebarViewController::bgColor());
    EXPECT_EQ(contentViews(), (std::vector<std::shared_ptr<ui::View>>{first->view()}));
}

// Hiding affects the button alone. Selection, styling and the pane in the content area stay as
// they were, so a user looking at the pane does not lose it when the permission goes.
TEST_F(SettingsWindowTest, HidingTheLanguageEntryWhileItIsSelectedKeepsItsPaneOnShow) {
    // Set before configuring so that the language button starts out visible and can be clicked.
    rig.config->viewerUserSessionConfiguration.isRegionalSettingsAllowed = true;
    rig.configureSettings();
    ASSERT_TRUE(rig.settings().show({705, 520}));
    button(SidebarButtonTag::language)->performClick();
    auto regional = paneOf<RegionalSettingsViewController>(SidebarButtonTag::language);
    // Fatal because a failed lookup would leave regional null, and its view is used further down.
    ASSERT_EQ(sidebar().currentContentViewController(), regional);

    // True means hide here. The call on the viewer further down has the opposite sense: there true
    // means enabled, and the entry comes back.
    rig.settings().refreshRegionalSettings(true);
    EXPECT_TRUE(button(SidebarButtonTag::language)->isHidden());
    // The hidden button is still in the list, so the count stays six and the tags of later entries
    // do not move.
    EXPECT_EQ(sidebar().buttons().size(), 6u);
    EXPECT_EQ(sidebar().selectedButtonTag(), 2);
    EXPECT_EQ(sidebar().currentContentViewController(), regional);
    EXPECT_EQ(contentViews(), (std::vector<std::shared_ptr<ui::View>>{regional->view()}));
    EXPECT_EQ(button(SidebarButtonTag::language)->backgroundColor(), SidebarViewController::buttonFillColor());

    // Through the viewer, as the session's permission comes back.
    rig.viewer->updateRegionalSettingsEnabled(true);
    EXPECT_FALSE(button(SidebarButtonTag::language)->isHidden());
    EXPECT_EQ(sidebar().currentContentViewController(), regional);
}

// Keeps the window open on the keyboard pane while the appearance goes from light to dark and
// back, checking that only the buttons are replaced.
TEST_F(SettingsWindowTest, SwitchingToDarkRebuildsTheButtonsInDarkColoursAndKeepsThePane) {
    rig.configureSettings();
    ASSERT_TRUE(rig.settings().show({705, 520}));
    button(SidebarButtonTag::keyboard)->performClick();
    auto keyboard = sidebar().currentContentViewController();
    // A copy of the list, not a reference, so the old buttons can still be compared after the
    // sidebar has replaced its own.
    const auto before = sidebar().buttons();

    // The rebuild happens inside this call: the new buttons are read on the next line without the
    // main loop running in between.
    ui::effectiveAppearance().set(ui::Appearance::dark);
    const auto after = sidebar().buttons();
    ASSERT_EQ(after.size(), 6u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_NE(after[i], before[i]) << "button " << i << " is rebuilt";
    }
    EXPECT_EQ(sidebar().selectedButtonTag(), 4);
    EXPECT_EQ(sidebar().currentContentViewController(), keyboard);
    // Exactly one view means the rebuild neither dropped the pane nor added it a second time.
    EXPECT_EQ(contentViews().size(), 1u);
    // The colours are asked for by explicit appearance, so the expected values do not depend on
    // the appearance in effect.
    const auto darkFill = viewerNamedColor("SidebarBorderFillColor", ui::Appearance::dark);
    const auto darkBackground = viewerNamedColor("ToolbarBgColor", ui::Appearance::dark);
    ASSERT_TRUE(darkFill && darkBackground);
    // Guards the checks below: if the dark and light backgrounds were equal, a sidebar that
    // ignored the change could still pass.
    EXPECT_NE(darkBackground, viewerNamedColor("ToolbarBgColor", ui::Appearance::light));
    EXPECT_EQ(sidebar().sidebarVC()->view()->backgroundColor(), darkBackground);
    // In dark appearance the selected button is black on the fill colour and the others white on
    // the background, so both states are checked.
    EXPECT_EQ(button(SidebarButtonTag::keyboard)->backgroundColor(), darkFill);
    EXPECT_EQ(button(SidebarButtonTag::keyboard)->contentTintColor(), ui::Color::black());
    EXPECT_EQ(button(SidebarButtonTag::general)->backgroundColor(), darkBackground);
    EXPECT_EQ(button(SidebarButtonTag::general)->contentTintColor(), ui::Color::white());

    ui::effectiveAppearance().set(ui::Appearance::light);
    // General is not selected, so its tint shows the change back: white a moment ago, black in
    // light appearance.
    EXPECT_EQ(button(SidebarButtonTag::general)->contentTintColor(), ui::Color::black());
    EXPECT_EQ(sidebar().currentContentViewController(), keyboard);
}

// Every entry has a noting pane, and two of them sit under a tag that is not their interface's
// usual one. A refresh has to pick its pane by tag; picking by interface alone would also reach
// those two.
TEST_F(SettingsWindowTest, EachRefreshReachesOnlyItsOwnPane) {
    Strings journal;
    std::vector<SidebarButtonConfiguration> entries;
    entries.emplace_back(
        SidebarButtonTag::general, "General", std::make_shared<NotingGeneralPane>("general", &journal), false);
    entries.emplace_back(
        SidebarButtonTag::display, "Display", std::make_shared<NotingDisplayPane>("display", &journal), false);
    // Panes of other entries under the refreshing interfaces are not asked.
    entries.emplace_back(
        SidebarButtonTag::language, "Language", std::make_shared<NotingKeyboardPane>("language", &journal), false);
    entries.emplace_back(
        SidebarButtonTag::audioVideo,
        "Audio & Video",
        std::make_shared<NotingAudioVideoPane>("audioVideo", &journal),
        false);
    entries.emplace_back(
        SidebarButtonTag::keyboard, "Keyboard", std::make_shared<NotingKeyboardPane>("keyboard", &journal), false);
    // This pane could answer a general refresh. If it did, the first case would find
    // "accessibility refreshIfVisible" in the journal as well and fail.
    entries.emplace_back(
        SidebarButtonTag::accessibility,
        "Accessibility",
        std::make_shared<NotingGeneralPane>("accessibility", &journal),
        false);
    rig.settings().configure(rig.viewer, std::move(entries));
    struct Case {
        const char *name;
        // Takes the interface rather than the concrete class, so the refreshes are called the way
        // a holder of the interface would call them.
        std::function<void(IUserSettingsWindowController &)> refresh;
        Strings reached;
    };
    for (const auto &c : std::vector<Case>{
             {"general", [](auto &w) { w.refreshGeneralSettings(); }, {"general refreshIfVisible"}},
             {"display", [](auto &w) { w.refreshDisplaySettings(); }, {"display refreshCurrentDisplayResolution"}},
             {"audio and video", [](auto &w) { w.refreshAudioVideoSettings(); }, {"audioVideo refreshIfVisible"}},
             {"keyboard", [](auto &w) { w.refreshKeyboardSettings(); }, {"keyboard refreshIfVisible"}},
         }) {
        SCOPED_TRACE(c.name);
        // Drops the lines of the previous case and anything noted while configuring, so the
        // comparison covers this one refresh.
        journal.clear();
        c.refresh(rig.settings());
        EXPECT_EQ(journal, c.reached);
    }

    // Entries whose panes refresh nothing, and a list without the entries, are left alone.
    rig.settings().configure(
        rig.viewer,
        {SidebarButtonConfiguration(SidebarButtonTag::display, "Display", std::make_shared<PlainPane>(), false)});
    rig.settings().refreshDisplaySettings();
    // The new list has no keyboard entry, so this must return without finding a pane; the display
    // refresh before it finds an entry whose pane has no refresh to call.
    rig.settings().refreshKeyboardSettings();
    rig.settings().refreshRegionalSettings(true);
    // With no language entry to hide, the request must not fall on the one button that is there.
    EXPECT_FALSE(button(SidebarButtonTag::display)->isHidden());
}

// Follows one rule through three panes: a refresh counts only while the pane is selected in a
// visible window, and appearing reads the current state. Each step changes the state first, then
// checks whether the control followed.
TEST_F(SettingsWindowTest, APaneOutOfSightIgnoresItsRefreshAndCatchesUpWhenItAppears) {
    rig.useAV({.devices = {{"3", "Fake Camera"}}, .audioInEnabled = false});
    rig.configureSettings();
    ASSERT_TRUE(rig.settings().show({705, 520}));
    auto av = paneOf<AudioVideoViewController>(SidebarButtonTag::audioVideo);
    auto keyboard = paneOf<KeyboardSelectionViewController>(SidebarButtonTag::keyboard);
    auto display = paneOf<DisplaySettingsViewController>(SidebarButtonTag::display);
    // Each of the three panes is shown once, so its controls exist before they are read. The order
    // matters: audio and video comes last and is the pane on show when the window closes.
    for (auto tag : {SidebarButtonTag::keyboard, SidebarButtonTag::display, SidebarButtonTag::audioVideo}) {
        button(tag)->performClick();
    }
    ASSERT_FALSE(av->microphoneSwitch->isOn());
    ASSERT_FALSE(keyboard->relativeMouseSwitch->isOn());

    // The window closed: the pane on show ignores its refresh.
    rig.settings().closeWindow();
    rig.useAV({.devices = {{"3", "Fake Camera"}}, .audioInEnabled = true});
    rig.settings().refreshAudioVideoSettings();
    // The pane did not even ask for the state, so the refresh stopped before reading anything, not
    // merely before updating the switch.
    EXPECT_TRUE(rig.av->calls().empty());
    // The state already says enabled while the switch still says off; this gap is what the next
    // showing has to close.
    EXPECT_FALSE(av->microphoneSwitch->isOn());
    // Shown again, it reads the state as it appears.
    ASSERT_TRUE(rig.settings().show({705, 520}));
    EXPECT_TRUE(av->microphoneSwitch->isOn());
    // On show in a visible window, it follows every refresh.
    rig.useAV({.devices = {{"3", "Fake Camera"}}, .audioInEnabled = false});
    rig.settings().refreshAudioVideoSettings();
    EXPECT_FALSE(av->microphoneSwitch->isOn());

    // A pane of another entry ignores its refresh until it is selected.
    rig.adapter->relativeMouseActive = true;
    // The window is visible now but audio and video is selected, so visibility of the window alone
    // is not enough for the keyboard pane.
    rig.settings().refreshKeyboardSettings();
    EXPECT_FALSE(keyboard->relativeMouseSwitch->isOn());
    button(SidebarButtonTag::keyboard)->performClick();
    EXPECT_TRUE(keyboard->relativeMouseSwitch->isOn());

    // Set while the keyboard pane is on show, so the display pane is out of sight for the refresh
    // that follows.
    rig.layout->current =
        std::make_shared<ViewerDisplayResolution>("1280 x 720", 3, ViewerDisplayResolution::Size{1280, 720});
    rig.settings().refreshDisplaySettings();
    // Selecting the pane makes it current before the popup is read. The adaptive resolution
    // further down needs no click, since the display pane is then on show and the refresh is
    // enough.
    button(SidebarButtonTag::display)->performClick();
    EXPECT_EQ(display->displayResolutionPopup->titleOfSelectedItem(), "1280 x 720");
    rig.layout->current = ViewerDisplayResolution::AdaptiveDisplayResolution();
    rig.settings().refreshDisplaySettings();
    EXPECT_EQ(display->displayResolutionPopup->titleOfSelectedItem(), "Adapt automatically");
}

// Has two halves: the first looks at what the real factory makes, the second shows the rig's own
// window through the viewer.
TEST_F(SettingsWindowTest, TheViewerConfiguresItsSettingsWindowAndShowsItAtTheSettingsSize) {
    // The viewer's own factory makes the real window and entries; the viewer's first start configures it once.
    WindowControllerFactory factory;
    // The cast proves the concrete class behind the created controller; a substitute
    // implementation would give null.
    auto window = std::dynamic_pointer_cast<UserSettingsWindowController>(factory.createUserSettingsWindowController());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->show({705, 520}));
    const auto entries = factory.createSettingsSidebarConfigurations(rig.viewer);
    ASSERT_EQ(entries.size(), 6u);
    // The positions follow the tags 0 to 5, so this checks that each tag gets the matching kind of
    // pane.
    EXPECT_NE(std::dynamic_pointer_cast<GeneralSettingsViewController>(entries[0].viewController()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<DisplaySettingsViewController>(entries[1].viewController()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<RegionalSettingsViewController>(entries[2].viewController()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<AudioVideoViewController>(entries[3].viewController()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<KeyboardSelectionViewController>(entries[4].viewController()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<AccessibilitySettingsViewController>(entries[5].viewController()), nullptr);
    // Without a viewer the factory answers with an empty list, not with entries whose panes lack
    // one.
    EXPECT_TRUE(factory.createSettingsSidebarConfigurations(nullptr).empty());

    rig.configureSettings();
    const auto shown = rig.viewer->showUserSettingsUI();
    EXPECT_TRUE(shown.success);
    EXPECT_TRUE(rig.settings().window()->isVisible());
    // The test passes no size here, so 705 by 520 has to come from the viewer's own call.
    EXPECT_EQ(rig.settings().window()->contentSize(), (ui::Size{705, 520}));
    EXPECT_TRUE(rig.log->contains(Level::info, "User settings window shown"));
}

// -- the general and accessibility panes ------------------------------------------------------------------------

// A back end that records what it is asked to open.
class OpeningBackend final : public ui::Backend {
public:
    // The vector is borrowed and has to outlive every call to openUrl.
    explicit OpeningBackend(Strings *opened) : opened_(opened) {}
    std::unique_ptr<ui::WindowPeer> makeWindowPeer(ui::Window &) override { return nullptr; }
    int runModalAlert(ui::Alert &) override { return 0; }
    void terminate() override {}
    void modalSessionChanged(ui::Window *) override {}
    bool openUrl(std::string_view url) override {
        // Copies the text, since a string view is only good for as long as its caller keeps the
        // characters.
        opened_->emplace_back(url);
        // Reports failure for every link, which lets the test check that a refusal is not logged
        // as a warning.
        return false;
    }

private:
    Strings *opened_;
};

TEST_F(SettingsWindowTest, TheLinkButtonsOpenTheSystemSettingsPagesInOrder) {
    Strings opened;
    ui::Application::shared().setBackend(std::make_unique<OpeningBackend>(&opened));
    // Both panes log through the same logger, so the counts below cover the two together.
    auto general = rig.host(std::make_shared<GeneralSettingsViewController>(rig.viewer, rig.paneLogger));
    auto accessibility = rig.host(std::make_shared<AccessibilitySettingsViewController>(rig.viewer, rig.paneLogger));
    struct Case {
        const char *name;
        std::shared_ptr<ui::Button> button;
        Strings urls;
    };
    // The last case expects two links from one click. The lists are compared in order, so opening
    // the specific page before the general one would fail.
    for (const auto &c : std::vector<Case>{
             {"appearance", general->btnAppearance, {"x-apple.systempreferences:com.apple.preference.appearance"}},
             {"keyboard access",
              accessibility->btnKeyboardAccess,
              {"x-apple.systempreferences:com.apple.preference.universalaccess?Keyboard"}},
             {"screen reader",
              accessibility->btnVoiceOver,
              {"x-apple.systempreferences:com.apple.preference.universalaccess?VoiceOver"}},
             {"other options",
              accessibility->btnAccessibilitySettings,
              {"x-apple.systempreferences://", "x-apple.systempreferences:com.apple.preference.universalaccess"}},
         }) {
        SCOPED_TRACE(c.name);
        // Leaves only the links of the coming click; the pane log is not cleared, so its count
        // below runs over all four cases.
        opened.clear();
        ASSERT_NE(c.button, nullptr);
        c.button->performClick();
        EXPECT_EQ(opened, c.urls);
    }
    // The desktop's refusal is not the user's concern; every control reads its own text aloud.
    EXPECT_TRUE(rig.paneLog->messages(Level::warning).empty());
    EXPECT_EQ(rig.paneLog->count(Level::trace, "Open system settings for accessibility"), 4);
    // Compared with the title itself, not with a fixed text, so the check holds whatever the
    // wording or translation is.
    EXPECT_EQ(accessibility->btnVoiceOver->accessibilityLabel(), accessibility->btnVoiceOver->title());
    EXPECT_EQ(
        accessibility->lblOtherAccessibilityDescription->accessibilityLabel(),
        accessibility->lblOtherAccessibilityDescription->stringValue());
    EXPECT_EQ(general->lblAppearance->accessibilityLabel(), general->lblAppearance->stringValue());
    EXPECT_FALSE(general->btnAppearance->accessibilityLabel().empty());
    // Nothing to refresh on the general pane.
    general->refreshIfVisible();
}

} // namespace
