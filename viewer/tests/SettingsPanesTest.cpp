/*
 * Hosts each settings pane on a rig of fakes, works its controls as a user would and checks what
 * comes out. A choice travels from the control through the viewer to the fake layout, adapter or
 * audio and video plug-in; the outcome is read from their recorded calls, the delegate's reports,
 * the notifications and the pane's log. The fakes must be set up before the pane is hosted,
 * because it reads its state while loading and appearing. Table tests build a new rig for each
 * row, so no recorded call carries over to the next.
 */
#include "viewer/settings/AudioVideoViewController.h"
#include "viewer/settings/DisplaySettingsViewController.h"
#include "viewer/settings/KeyboardSelectionViewController.h"
#include "viewer/settings/RegionalSettingsViewController.h"

#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerInfoJobItem.h"

#include "support/FakeViewerManager.h"
#include "support/SettingsPeers.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
using platform::logging::Level;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;
using Resolution = std::shared_ptr<const ViewerDisplayResolution>;

// Titles in menu order, so a comparison checks the order of the items as well as their presence.
Strings titles(const ui::PopUpButton &popup) {
    Strings out;
    for (const auto &item : popup.items()) {
        out.push_back(item->title);
    }
    return out;
}

// Tags in menu order, to be read side by side with titles(): equal positions belong to the same
// item.
std::vector<int> tags(const ui::PopUpButton &popup) {
    std::vector<int> out;
    for (const auto &item : popup.items()) {
        out.push_back(item->tag);
    }
    return out;
}

// The user choosing the item titled |title|.
void choose(ui::PopUpButton &popup, const std::string &title) {
    // The distance from the beginning is the index that userSelect takes. A title that is not in
    // the menu fails the assertion and leaves only this helper, so the calling test goes on
    // without a selection.
    const auto &items = popup.items();
    const auto at = std::find_if(items.begin(), items.end(), [&](const auto &item) { return item->title == title; });
    ASSERT_NE(at, items.end()) << title;
    popup.userSelect(static_cast<int>(at - items.begin()));
}

// Flattens each information job to "title: message", so that a whole list of notifications can be
// compared with plain strings.
Strings notificationsOf(const FakeNotificationManager &notifications) {
    Strings out;
    for (const auto &job : notifications.infoJobsNow()) {
        out.push_back(job->title() + ": " + job->message());
    }
    return out;
}

// The tag is taken as given and need not match the name or the size. The tests use this to build a
// stored resolution whose tag now belongs to another size.
Resolution sized(const std::string &name, std::int64_t tag, double width, double height) {
    return std::make_shared<const ViewerDisplayResolution>(name, tag, ViewerDisplayResolution::Size{width, height});
}

// Common ground of the pane tests: the resources and one rig. Tests that run through a table leave
// this rig alone and make their own for each row.
class SettingsPanesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main bundle is process-wide and has to point at the viewer's resources before a test
        // hosts a pane.
        platform::foundation::Bundle::setMain(platform::foundation::Bundle::atPath(QUORVEL_VIEWER_RESOURCES_PARENT));
    }

    SettingsRig rig;
};

// -- display ------------------------------------------------------------------------------------------------------

TEST_F(SettingsPanesTest, TheResolutionPopupListsTheFittingSizesAndSelectsTheCurrentOneByTag) {
    // One row gives the layout's state and the menu expected from it. The items and tags lists run
    // in parallel.
    struct Case {
        const char *name;
        bool multiMonitor;
        // No maximum leaves all eight entries. A maximum keeps the sizes that fit in both
        // directions, the limit itself included: 1920 x 1080 leaves five entries, while 1300 x 720
        // drops 1024 x 768 because 768 is more than 720.
        Resolution max;
        // Null stands for the adaptive entry with tag 0. Otherwise only the tag decides: a stored
        // 1024 x 768 with tag 2 selects 1280 x 720 once that size has tag 2, and a stored tag 3 in
        // a list that ends at 2 falls back to the adaptive entry.
        Resolution current;
        Strings items;
        std::vector<int> tags;
        std::string selected;
    };
    // The full menu in order; each entry's position is also its tag as long as nothing is filtered
    // out.
    const Strings all = {
        "Adapt automatically",
        "800 x 600",
        "1024 x 768",
        "1280 x 720",
        "1920 x 1080",
        "2560 x 1600",
        "3840 x 2160",
        "4096 x 2160"};
    for (const auto &c : std::vector<Case>{
             {"multi-monitor", true, nullptr, nullptr, {"Adapt automatically"}, {0}, "Adapt automatically"},
             {"no maximum, adaptive", false, nullptr, nullptr, all, {0, 1, 2, 3, 4, 5, 6, 7}, "Adapt automatically"},
             {"full HD maximum",
              false,
              sized("Max Resolution", 0, 1920, 1080),
              sized("1280 x 720", 3, 1280, 720),
              {"Adapt automatically", "800 x 600", "1024 x 768", "1280 x 720", "1920 x 1080"},
              {0, 1, 2, 3, 4},
              "1280 x 720"},
             // 1024 x 768 does not fit, so 1280 x 720 carries tag 2: the stored tag picks the item.
             {"a maximum that retags, the stored tag now another size's",
              false,
              sized("Max Resolution", 0, 1300, 720),
              sized("1024 x 768", 2, 1024, 768),
              {"Adapt automatically", "800 x 600", "1280 x 720"},
              {0, 1, 2},
              "1280 x 720"},
             {"a maximum that retags, the stored tag now none's",
              false,
              sized("Max Resolution", 0, 1300, 720),
              sized("1280 x 720", 3, 1280, 720),
              {"Adapt automatically", "800 x 600", "1280 x 720"},
              {0, 1, 2},
              "Adapt automatically"},
         }) {
        SCOPED_TRACE(c.name);
        SettingsRig each;
        // The layout is filled in before hosting, since the pane builds its menu from these values
        // and nothing refreshes it afterwards.
        each.layout->multiMonitor = c.multiMonitor;
        each.layout->max = c.max;
        each.layout->current = c.current;
        auto pane = each.host(std::make_shared<DisplaySettingsViewController>(each.viewer, each.paneLogger));
        EXPECT_EQ(titles(*pane->displayResolutionPopup), c.items);
        EXPECT_EQ(tags(*pane->displayResolutionPopup), c.tags);
        EXPECT_EQ(pane->displayResolutionPopup->titleOfSelectedItem(), c.selected);
    }
}

// Picks 1280 x 720 twice over, once accepted and once refused by the layout, and compares what
// reaches the delegate, the user, the log and the session's settings.
TEST_F(SettingsPanesTest, AChosenResolutionIsReportedOnlyWhenTheViewerTakesIt) {
    struct Case {
        const char *name;
        // The error the layout returns for the request; no value means the request is accepted.
        std::optional<std::string> refusal;
        Strings reported;
        Strings notifications;
        int errorLines;
    };
    for (const auto &c : std::vector<Case>{
             {"taken", std::nullopt, {"displayResolution 1280 x 720"}, {}, 0},
             {"refused",
              "no layout to request",
              {},
              {"translated:Error: translated:Failed to update display resolution."},
              1},
         }) {
        SCOPED_TRACE(c.name);
        SettingsRig each;
        each.layout->requestError = c.refusal;
        auto pane = each.host(std::make_shared<DisplaySettingsViewController>(each.viewer, each.paneLogger));
        // Drops what the pane logged while it loaded, so the counts below belong to the choice
        // alone.
        each.paneLog->clear();
        choose(*pane->displayResolutionPopup, "1280 x 720");
        EXPECT_EQ(each.delegate->reported(), c.reported);
        EXPECT_EQ(notificationsOf(*each.notifications), c.notifications);
        EXPECT_EQ(each.paneLog->messages(Level::error).size(), static_cast<std::size_t>(c.errorLines));
        // Index 3 is 1280 x 720, as no maximum is set: adaptive is 0, 800 x 600 is 1 and 1024 x
        // 768 is 2. Together with the total above, this shows that the refusal logs this line and
        // no other error.
        EXPECT_EQ(
            each.paneLog->count(
                Level::error, "Failed to update resolution to: " + pane->supportedDisplayProfiles()[3]->description()),
            c.errorLines);
        // The chosen item stays selected either way; the viewer was asked for that size.
        EXPECT_EQ(pane->displayResolutionPopup->titleOfSelectedItem(), "1280 x 720");
        // Has to be an assertion that ends the test, because the next line dereferences the
        // pointer.
        ASSERT_NE(each.layout->requested, nullptr);
        EXPECT_EQ(each.layout->requested->name(), "1280 x 720");
        // After a refusal the pane has no selected resolution, although the pop-up still shows the
        // item the user picked.
        EXPECT_EQ(pane->selectedResolution() != nullptr, !c.refusal);
        // The session's record keeps only what was taken.
        EXPECT_EQ(
            each.config->viewerUserSettings->DisplayResolution->name(),
            c.refusal ? std::string("Adapt automatically") : std::string("1280 x 720"));
    }
}

// The viewer asks for a refresh when a layout change ends, the first one of a reconnected session among them.
TEST_F(SettingsPanesTest, ARefreshWhileShownSelectsTheCurrentResolutionAndShowsTheStreamingModeAgain) {
    rig.adapter->bestQuality = std::nullopt; // the session reconnecting
    auto pane = rig.host(std::make_shared<DisplaySettingsViewController>(rig.viewer, rig.paneLogger));
    auto &quality = *pane->bestQualityRadioButton;
    auto &responsiveness = *pane->bestResponsivenessRadioButton;
    // With no known mode neither button may be on; showing one of them would claim a mode the
    // session has not confirmed.
    EXPECT_EQ(quality.state(), ui::ControlState::off);
    EXPECT_EQ(responsiveness.state(), ui::ControlState::off);

    rig.adapter->bestQuality = true;
    rig.layout->current = sized("1280 x 720", 3, 1280, 720);
    // Both values changed behind the pane's back, so one refresh has to bring in the resolution
    // and the streaming mode together.
    pane->refreshCurrentDisplayResolution();
    EXPECT_EQ(pane->displayResolutionPopup->titleOfSelectedItem(), "1280 x 720");
    EXPECT_EQ(quality.state(), ui::ControlState::on);
    EXPECT_EQ(responsiveness.state(), ui::ControlState::off);

    // Hidden, the pane waits for its next appearance.
    rig.hideHost();
    // Both values now differ from what is shown, so a refresh that wrongly ran while hidden would
    // change the pop-up as well as the button.
    rig.adapter->bestQuality = false;
    rig.layout->current = nullptr;
    pane->refreshCurrentDisplayResolution();
    EXPECT_EQ(pane->displayResolutionPopup->titleOfSelectedItem(), "1280 x 720");
    EXPECT_EQ(quality.state(), ui::ControlState::on);
}

// The delegate is told of every click, whatever the adapter answers; only the buttons and the
// notification show whether the mode was applied.
TEST_F(SettingsPanesTest, EachStreamingModeClickIsAppliedAndReportedEvenWhenRefusedOrRepeated) {
    struct Case {
        const char *name;
        // True is best quality, false is best responsiveness, and no value means the mode cannot
        // be read.
        std::optional<bool> inForce;
        bool accepted;
        // Without an adapter the click is still reported to the delegate, but there is no adapter
        // call and the user gets the same error as for a refusal.
        bool withAdapter;
        bool clickQuality; // else responsiveness
        // Two clicks on the same button must give two adapter calls and two reports: repeated
        // clicks are not filtered out.
        int clicks;
        Strings adapterCalls;
        Strings reported;
        Strings notifications;
        bool qualityOnAfter;
        // A failed quality click leaves responsiveness on. That holds in the row without an
        // adapter too, where both buttons were off before the click.
        bool responsivenessOnAfter;
    };
    for (const auto &c : std::vector<Case>{
             {"quality",
              false,
              true,
              true,
              true,
              1,
              {"setDisplayMode 1"},
              {"displayStreamingMode BestQuality"},
              {},
              true,
              false},
             {"responsiveness twice",
              true,
              true,
              true,
              false,
              2,
              {"setDisplayMode 0", "setDisplayMode 0"},
              {"displayStreamingMode BestResponsiveness", "displayStreamingMode BestResponsiveness"},
              {},
              false,
              true},
             {"the one already on",
              true,
              true,
              true,
              true,
              1,
              {"setDisplayMode 1"},
              {"displayStreamingMode BestQuality"},
              {},
              true,
              false},
             {"refused",
              false,
              false,
              true,
              true,
              1,
              {"setDisplayMode 1"},
              {"displayStreamingMode BestQuality"},
              {"ERROR: Failed to set display mode to best quality"},
              false,
              true},
             {"no adapter",
              std::nullopt,
              true,
              false,
              true,
              1,
              {},
              {"displayStreamingMode BestQuality"},
              {"ERROR: Failed to set display mode to best quality"},
              false,
              true},
         }) {
        SCOPED_TRACE(c.name);
        SettingsRig each;
        each.adapter->bestQuality = c.inForce;
        each.adapter->displayModeAccepted = c.accepted;
        if (!c.withAdapter) {
            // Replaces the session by one without an adapter but with the same configuration,
            // before the pane is built and asks for the mode.
            each.viewer->adoptSessionForTesting(nullptr, each.config, false);
        }
        auto pane = each.host(std::make_shared<DisplaySettingsViewController>(each.viewer, each.paneLogger));
        EXPECT_EQ(pane->bestQualityRadioButton->state() == ui::ControlState::on, c.inForce.value_or(false));
        // Comparing the optional with false is true only when it holds false. With no value the
        // comparison is false, so both buttons are expected to be off.
        EXPECT_EQ(pane->bestResponsivenessRadioButton->state() == ui::ControlState::on, c.inForce == false);
        if (!c.inForce) {
            EXPECT_TRUE(each.paneLog->contains(Level::error, "Error retreiving current streaming mode"));
        }
        // Forgets the calls made while the pane loaded, so that only those from the clicks are
        // compared.
        each.adapter->calls.clear();
        for (int i = 0; i < c.clicks; ++i) {
            (c.clickQuality ? pane->bestQualityRadioButton : pane->bestResponsivenessRadioButton)->performClick();
        }
        EXPECT_EQ(each.adapter->calls, c.adapterCalls);
        EXPECT_EQ(each.delegate->reported(), c.reported);
        EXPECT_EQ(notificationsOf(*each.notifications), c.notifications);
        EXPECT_EQ(pane->bestQualityRadioButton->state() == ui::ControlState::on, c.qualityOnAfter);
        EXPECT_EQ(pane->bestResponsivenessRadioButton->state() == ui::ControlState::on, c.responsivenessOnAfter);
    }
}

// Checks the switch as first shown and then after one flip, for the feature being off and for both
// stored modes with the feature on.
TEST_F(SettingsPanesTest, TheHighDpiSwitchIsOfferedByTheFeatureAndReappliesTheResolutionWhenItChangesTheMode) {
    struct Case {
        const char *name;
        bool feature;
        // With the feature off, a stored mode of true still shows as off inside a hidden box, and
        // flipping the switch requests no layout.
        bool stored;
        bool boxHidden;
        bool switchOn;
        bool reapplied; // after the user's flip
    };
    for (const auto &c : std::vector<Case>{
             {"feature off", false, true, true, false, false},
             {"feature on, mode off", true, false, false, false, true},
             {"feature on, mode on", true, true, false, true, true},
         }) {
        SCOPED_TRACE(c.name);
        SettingsRig each;
        each.config->viewerFeatureConfiguration.highDpiModeFeature = c.feature;
        each.viewer->setIsHighDpiModeEnabled(c.stored);
        auto pane = each.host(std::make_shared<DisplaySettingsViewController>(each.viewer, each.paneLogger));
        EXPECT_EQ(pane->highDpiModeBox->isHidden(), c.boxHidden);
        EXPECT_EQ(pane->highDpiModeSwitch->isOn(), c.switchOn);
        // Loading the pane may already have used the layout, and an earlier request would be
        // mistaken for the result of the flip.
        each.layout->clearCalls();
        pane->highDpiModeSwitch->performClick();
        // Compared with the row's flag in both directions, so a missing request fails as surely as
        // an unwanted one.
        EXPECT_EQ(each.layout->called("sendRequestNewLayout 0"), c.reapplied);
        EXPECT_TRUE(each.delegate->reported().empty()) << "the mode is not a stored setting";
    }
}

// The panes are given a different kind of viewer manager. They must log and stay inert instead of
// failing, both while loading and when the user picks an item.
TEST_F(SettingsPanesTest, PanesThatNeedTheViewersOwnManagerDoNothingWithAnotherOne) {
    auto other = std::make_shared<FakeViewerManager>();
    auto display = rig.host(std::make_shared<DisplaySettingsViewController>(other, rig.paneLogger));
    // The counts add up over the test, as the log is not cleared: 3 from the display pane, 2 more
    // from loading the keyboard pane, and 1 from the choice made in it.
    EXPECT_EQ(rig.paneLog->count(Level::error, "ViewerManager is nil"), 3);
    EXPECT_TRUE(display->displayResolutionPopup->items().empty());
    auto keyboard = rig.host(std::make_shared<KeyboardSelectionViewController>(other, rig.paneLogger));
    EXPECT_EQ(rig.paneLog->count(Level::error, "ViewerManager is nil"), 5);
    keyboard->popupCommandKey->userSelect(1);
    EXPECT_EQ(rig.paneLog->count(Level::error, "ViewerManager is nil"), 6);
}

// -- language and region ------------------------------------------------------------------------------------------

class RegionalPaneTest : public SettingsPanesTest {
protected:
    // The base class goes first, because hosting the pane needs the main bundle. The delegate's
    // lists and current values must also be there before the pane reads them.
    void SetUp() override {
        SettingsPanesTest::SetUp();
        // Deliberately out of order and with both "b" and "B", so the sorting and its treatment of
        // case can be seen.
        rig.delegate->supported = {{"b", "a", "B"}, {"Europe/Paris", "Asia/Tokyo", "America/New_York"}, {"US", "FR"}};
        // Each value is a pair whose second string has to match a listed item: "Europe/Paris" is
        // selected, not "Paris", and "US", not "us".
        rig.delegate->current = ViewerRegionalSettings{{"b", "b"}, {"Paris", "Europe/Paris"}, {"us", "US"}};
        pane = rig.host(std::make_shared<RegionalSettingsViewController>(rig.viewer, rig.paneLogger));
    }
    // Locale, time zone, input method: the same order in which the delegate writes down a save,
    // such as "a | Europe/Paris | US".
    [[nodiscard]] Strings shown() const {
        return {
            pane->popupLocaleBtn->titleOfSelectedItem(),
            pane->popupTimeZoneBtn->titleOfSelectedItem(),
            pane->popupInputMethodBtn->titleOfSelectedItem()};
    }
    // Not the opposite of disabled(): when only some pop-ups are enabled both are false, so each
    // check demands that all three agree.
    [[nodiscard]] bool enabled() const {
        return pane->popupLocaleBtn->isEnabled() && pane->popupTimeZoneBtn->isEnabled() &&
               pane->popupInputMethodBtn->isEnabled();
    }
    [[nodiscard]] bool disabled() const {
        return !pane->popupLocaleBtn->isEnabled() && !pane->popupTimeZoneBtn->isEnabled() &&
               !pane->popupInputMethodBtn->isEnabled();
    }
    // Answers the waiting save and lets the pane finish it.
    void finish(bool fails) {
        // The save has to have reached the delegate before it can be answered.
        ASSERT_TRUE(platform::async::runMainUntil([&] { return rig.delegate->saveWaiting(); }));
        // The outcome is set before the save is released, since releasing it is what delivers the
        // answer.
        rig.delegate->failSaves = fails;
        rig.delegate->finishSave();
        // The pane handles the answer on the main loop. The pop-ups coming back is the sign that
        // it has finished, so callers can compare values right after this.
        ASSERT_TRUE(platform::async::runMainUntil([&] { return enabled(); }));
    }

    std::shared_ptr<RegionalSettingsViewController> pane;
};

TEST_F(RegionalPaneTest, TheListsAreInCodePointOrderAndShowTheValuesInEffect) {
    // Capitals come before small letters: "B" is 0x42, "a" is 0x61 and "b" is 0x62. A locale-aware
    // sort could place them differently.
    EXPECT_EQ(titles(*pane->popupLocaleBtn), (Strings{"B", "a", "b"}));
    EXPECT_EQ(titles(*pane->popupTimeZoneBtn), (Strings{"America/New_York", "Asia/Tokyo", "Europe/Paris"}));
    EXPECT_EQ(titles(*pane->popupInputMethodBtn), (Strings{"FR", "US"}));
    EXPECT_EQ(shown(), (Strings{"b", "Europe/Paris", "US"}));
    // Picking the value in effect saves nothing.
    choose(*pane->popupLocaleBtn, "b");
    choose(*pane->popupTimeZoneBtn, "Europe/Paris");
    // Can be checked without waiting, because a choice that starts a save disables the pop-ups at
    // once, and here they are still enabled.
    EXPECT_TRUE(rig.delegate->saves.empty());
    EXPECT_TRUE(enabled());
}

TEST_F(RegionalPaneTest, ASaveDisablesThePopupsUntilItEndsAndASuccessMakesTheSavedValuesCurrent) {
    // Holds each save open until finish() answers it; otherwise the disabled state in between
    // could not be observed reliably.
    rig.delegate->holdSaves = true;
    choose(*pane->popupLocaleBtn, "a");
    EXPECT_TRUE(disabled());
    finish(false);
    EXPECT_EQ(rig.delegate->saves, (Strings{"a | Europe/Paris | US"}));
    EXPECT_EQ(shown(), (Strings{"a", "Europe/Paris", "US"}));
    // The saved value has replaced the initial "b" as the one that later choices are compared with
    // and that failures return to.
    EXPECT_EQ(pane->currentLocaleValue(), "a");

    // "a" is in effect now: picking it again saves nothing ...
    choose(*pane->popupLocaleBtn, "a");
    // Still the one save from before: no second one was started.
    EXPECT_EQ(rig.delegate->saves.size(), 1u);
    // ... and a later failure goes back to it, not to the first values.
    choose(*pane->popupTimeZoneBtn, "Asia/Tokyo");
    finish(true);
    EXPECT_EQ(rig.delegate->saves.back(), "a | Asia/Tokyo | US");
    // The time zone returns from "Asia/Tokyo" to "Europe/Paris", while the locale stays at "a"
    // from the first, successful save.
    EXPECT_EQ(shown(), (Strings{"a", "Europe/Paris", "US"}));
}

TEST_F(RegionalPaneTest, AFailedSaveTellsTheUserAndPutsAllThreeBack) {
    rig.delegate->holdSaves = true;
    // Two pop-ups changed without their actions, the third by the user: all three are saved together.
    pane->popupLocaleBtn->selectItemWithTitle("B");
    pane->popupInputMethodBtn->selectItemWithTitle("FR");
    choose(*pane->popupTimeZoneBtn, "Asia/Tokyo");
    EXPECT_TRUE(disabled());
    finish(true);
    EXPECT_EQ(rig.delegate->saves, (Strings{"B | Asia/Tokyo | FR"}));
    // The failure resets all three pop-ups to the values in effect, including the two the user did
    // not touch.
    EXPECT_EQ(shown(), (Strings{"b", "Europe/Paris", "US"}));
    EXPECT_EQ(
        notificationsOf(*rig.notifications), (Strings{"Error: Failed to update regional settings for the session."}));
    EXPECT_TRUE(
        rig.paneLog->containsPrefix(Level::warning, "Could not update the regional settings for the instance: "));
}

// -- audio and video ----------------------------------------------------------------------------------------------

// The plug-in's commands, without its queries.
Strings commands(const ScriptedAVPlugin &av) {
    // Keeps the order of the calls and their arguments, so "attachWebcam 3" comes through whole.
    Strings out;
    for (const auto &call : av.calls()) {
        for (const char *command : {"enableAudioIn", "disableAudioIn", "attachWebcam", "detachWebcam"}) {
            // True only when the call begins with the command. None of the four is the beginning
            // of another, so a call is added at most once.
            if (call.rfind(command, 0) == 0) {
                out.push_back(call);
            }
        }
    }
    return out;
}

// Each row performs one action and lists the plug-in commands and the delegate's reports it must
// cause, in order. An empty list demands that nothing happened.
TEST_F(SettingsPanesTest, AudioAndVideoChoicesAreAppliedAndReportedInOrder) {
    // Device id and name. The plug-in is commanded by id, as in "attachWebcam 3", while the
    // delegate is told the name, 'Fake Camera'.
    const std::vector<std::pair<std::string, std::string>> two = {{"3", "Fake Camera"}, {"9", "Other Camera"}};
    struct Case {
        const char *name;
        ScriptedAVPlugin::Script script;
        // The stored state of the remember switch before the pane loads, so that one click turns
        // it off in the last row and on in the others that use it.
        bool remembered;
        std::function<void(AudioVideoViewController &)> act;
        // Turning the webcam on attaches the first device of the list. With no device no command
        // is sent, and the webcam is reported as off with an empty name.
        Strings commands;
        // Turning remember on reports the flag first and then the live microphone, webcam and
        // device name, so the present state is what gets stored. Turning it off reports the flag
        // alone.
        Strings reported;
    };
    for (const auto &c : std::vector<Case>{
             {"microphone on",
              {.audioInEnabled = false},
              false,
              [](auto &p) { p.microphoneSwitch->performClick(); },
              {"enableAudioIn"},
              {"microphoneEnabled true"}},
             {"microphone off",
              {.audioInEnabled = true},
              false,
              [](auto &p) { p.microphoneSwitch->performClick(); },
              {"disableAudioIn"},
              {"microphoneEnabled false"}},
             {"webcam on with devices",
              {.devices = two},
              false,
              [](auto &p) { p.webcamSwitch->performClick(); },
              {"attachWebcam 3"},
              {"webcamEnabled true", "lastActiveWebcamName 'Fake Camera'"}},
             {"webcam on without devices",
              {},
              false,
              [](auto &p) { p.webcamSwitch->performClick(); },
              {},
              {"webcamEnabled false", "lastActiveWebcamName ''"}},
             {"webcam off",
              {.devices = two, .attachedName = "Other Camera"},
              false,
              [](auto &p) { p.webcamSwitch->performClick(); },
              {"detachWebcam"},
              {"webcamEnabled false", "lastActiveWebcamName ''"}},
             {"another device",
              {.devices = two},
              false,
              [](auto &p) { p.videoDevicesPopupButton->userSelect(1); },
              {"attachWebcam 9"},
              {"lastActiveWebcamName 'Other Camera'"}},
             {"remember on",
              {.audioInEnabled = true},
              false,
              [](auto &p) { p.switchRemeberAVSettings->performClick(); },
              {},
              {"rememberAVSettingsForEachSession true",
               "microphoneEnabled true",
               "webcamEnabled false",
               "lastActiveWebcamName ''"}},
             {"remember on with a webcam",
              {.devices = two, .attachedName = "Other Camera", .audioInEnabled = false},
              false,
              [](auto &p) { p.switchRemeberAVSettings->performClick(); },
              {},
              {"rememberAVSettingsForEachSession true",
               "microphoneEnabled false",
               "webcamEnabled true",
               "lastActiveWebcamName 'Other Camera'"}},
             {"remember off",
              {},
              true,
              [](auto &p) { p.switchRemeberAVSettings->performClick(); },
              {},
              {"rememberAVSettingsForEachSession false"}},
         }) {
        SCOPED_TRACE(c.name);
        SettingsRig each;
        each.useAV(c.script);
        each.config->viewerUserSettings->RememberAVSettingsForEachSession = c.remembered;
        auto pane = each.host(std::make_shared<AudioVideoViewController>(each.viewer, each.paneLogger));
        // The script is applied again once the pane has loaded, so that the action starts from the
        // row's state, whatever loading did with the plug-in.
        each.useAV(c.script);
        c.act(*pane);
        EXPECT_EQ(commands(*each.av), c.commands);
        EXPECT_EQ(each.delegate->reported(), c.reported);
    }
}

// Checks what the controls show straight after loading, without any click: availability, on or
// off, and the device list.
TEST_F(SettingsPanesTest, TheAudioAndVideoControlsShowTheLiveState) {
    struct Case {
        const char *name;
        // Without a streaming session both switches are disabled and the list is empty, even
        // though the script has two devices.
        bool streaming;
        ScriptedAVPlugin::Script script;
        // Enabled and on are independent: in the last row the microphone cannot be switched but
        // still shows as on. The device pop-up is enabled while no webcam is attached and disabled
        // while one is, so the device cannot be changed in use.
        bool microphoneEnabled, microphoneOn, webcamEnabled, webcamOn, popupEnabled;
        Strings devices;
        // The attached webcam if there is one, otherwise the first of the list; an empty list
        // gives an empty title.
        std::string selected;
    };
    const std::vector<std::pair<std::string, std::string>> two = {{"3", "Fake Camera"}, {"9", "Other Camera"}};
    for (const auto &c : std::vector<Case>{
             {"no session", false, {.devices = two}, false, false, false, false, true, {}, ""},
             {"two webcams, none attached",
              true,
              {.devices = two, .audioInEnabled = false},
              true,
              false,
              true,
              false,
              true,
              {"Fake Camera", "Other Camera"},
              "Fake Camera"},
             {"a webcam attached",
              true,
              {.devices = two, .attachedName = "Other Camera", .audioInAvailable = false},
              false,
              true,
              true,
              true,
              false,
              {"Fake Camera", "Other Camera"},
              "Other Camera"},
         }) {
        SCOPED_TRACE(c.name);
        SettingsRig each;
        each.useAV(c.script);
        // Must come before hosting, as the controls are set from this state while the pane loads.
        each.adapter->currentState =
            c.streaming ? protocols::ProtocolState::streaming : protocols::ProtocolState::connecting;
        auto pane = each.host(std::make_shared<AudioVideoViewController>(each.viewer, each.paneLogger));
        EXPECT_EQ(pane->microphoneSwitch->isEnabled(), c.microphoneEnabled);
        EXPECT_EQ(pane->microphoneSwitch->isOn(), c.microphoneOn);
        EXPECT_EQ(pane->webcamSwitch->isEnabled(), c.webcamEnabled);
        EXPECT_EQ(pane->webcamSwitch->isOn(), c.webcamOn);
        EXPECT_EQ(pane->videoDevicesPopupButton->isEnabled(), c.popupEnabled);
        EXPECT_EQ(titles(*pane->videoDevicesPopupButton), c.devices);
        EXPECT_EQ(pane->videoDevicesPopupButton->titleOfSelectedItem(), c.selected);
    }
}

// The feature outranks the stored flag: with the feature off, a stored true shows as off and the
// pane asks the viewer to clear it.
TEST_F(SettingsPanesTest, WithoutTheRememberFeatureTheSwitchIsOffAndThePaneAsksToClearTheFlag) {
    struct Case {
        const char *name;
        bool feature, stored, enabled, on;
        // How many times the pane asks the viewer to clear the flag. It is counted through the
        // line the viewer logs when it ignores a setting, hence the viewer's log here and not the
        // pane's.
        int clearingAsks;
    };
    for (const auto &c : std::vector<Case>{
             {"feature on, stored", true, true, true, true, 0},
             {"feature on, not stored", true, false, true, false, 0},
             {"feature off, stored", false, true, false, false, 2}, // view load and appearance
         }) {
        SCOPED_TRACE(c.name);
        SettingsRig each;
        each.config->viewerFeatureConfiguration.rememberUserSettingsFeature = c.feature;
        each.config->viewerUserSettings->RememberAVSettingsForEachSession = c.stored;
        auto pane = each.host(std::make_shared<AudioVideoViewController>(each.viewer, each.paneLogger));
        EXPECT_EQ(pane->switchRemeberAVSettings->isEnabled(), c.enabled);
        EXPECT_EQ(pane->switchRemeberAVSettings->isOn(), c.on);
        // The viewer drops every setting while the feature is off.
        EXPECT_EQ(
            each.log->count(
                Level::info, "Remember settings feature is disabled, so updateViewerUserSetting is ignored"),
            c.clearingAsks);
        // The switch has no text of its own, so a screen reader needs the text of the description
        // beside it.
        EXPECT_EQ(
            pane->switchRemeberAVSettings->accessibilityLabel(), pane->lblRemeberAVSettingsDescription->stringValue());
    }
}

// -- keyboard ------------------------------------------------------------------------------------------------------

TEST_F(SettingsPanesTest, KeyMappingsAreReportedOnlyOnceTheAdapterAppliedThem) {
    struct Case {
        const char *name;
        bool accepted;
        // Picks the pop-up for the row. The two work alike but have their own adapter call, report
        // and error text.
        bool command; // else the Option pop-up
        std::string choice;
        Strings adapterCalls;
        Strings reported;
        Strings notifications;
        // After a refusal this is the mode the adapter still has, not the item the user picked.
        std::string shownAfter;
    };
    for (const auto &c : std::vector<Case>{
             {"Command as Control",
              true,
              true,
              "Control",
              {"setCommandKeyMode 1"},
              {"keyboardCommandKeyAsControlKey true"},
              {},
              "Control"},
             {"Command as itself",
              true,
              true,
              "Windows key",
              {"setCommandKeyMode 0"},
              {"keyboardCommandKeyAsControlKey false"},
              {},
              "Windows key"},
             {"Option as Alt",
              true,
              false,
              "Alt",
              {"setOptionKeyMode 1"},
              {"keyboardOptionKeyAsAltKey true"},
              {},
              "Alt"},
             {"refused Command mapping",
              false,
              true,
              "Control",
              {"setCommandKeyMode 1"},
              {},
              {"ERROR: Failed to set keyboard command key selection to Control"},
              "Windows key"},
             {"refused Option mapping",
              false,
              false,
              "The characters it types",
              {"setOptionKeyMode 0"},
              {},
              {"ERROR: Failed to set keyboard option key selection to The characters it types"},
              "Alt"},
         }) {
        SCOPED_TRACE(c.name);
        SettingsRig each;
        each.adapter->keyModesAccepted = c.accepted;
        // True only in the refused Option row. That row starts from Alt, so choosing "The
        // characters it types" is a real change and falling back to "Alt" can be told from keeping
        // the choice.
        each.adapter->optionToAlt = !c.command && c.choice == "The characters it types";
        auto pane = each.host(std::make_shared<KeyboardSelectionViewController>(each.viewer, each.paneLogger));
        auto &popup = c.command ? *pane->popupCommandKey : *pane->popupOptionKey;
        // Removes the calls from loading the pane, so the one call left is the user's choice.
        each.adapter->calls.clear();
        choose(popup, c.choice);
        EXPECT_EQ(each.adapter->calls, c.adapterCalls);
        EXPECT_EQ(each.delegate->reported(), c.reported);
        EXPECT_EQ(notificationsOf(*each.notifications), c.notifications);
        EXPECT_EQ(popup.titleOfSelectedItem(), c.shownAfter);
        // A refusal is logged exactly once, and an accepted mapping logs no error.
        EXPECT_EQ(each.paneLog->messages(Level::error).size(), c.accepted ? 0u : 1u);
    }
}

// Covers the state the pane shows on loading, then the relative mouse switch through a series of
// clicks, and last the same pane after the adapter is gone.
TEST_F(SettingsPanesTest, ThePopupsShowTheAdaptersModesAndTheRelativeMouseSwitchShowsTheModeInForce) {
    // Only the Command mapping is changed, so the two pop-ups are seen to read their own modes:
    // one shows "Control", the other keeps its first item.
    rig.adapter->commandToControl = true;
    auto pane = rig.host(std::make_shared<KeyboardSelectionViewController>(rig.viewer, rig.paneLogger));
    EXPECT_EQ(pane->popupCommandKey->titleOfSelectedItem(), "Control");
    EXPECT_EQ(pane->popupOptionKey->titleOfSelectedItem(), "The characters it types");
    EXPECT_EQ(pane->relativeMouseSwitch->accessibilityLabel(), pane->lblEnableRelativeMouseTitle->stringValue());

    struct Step {
        const char *name;
        // Whether the adapter really changes its mode when triggered. If not, the switch must
        // return to the mode in force.
        bool toggles;
        bool onAfter;
    };
    // The steps share one rig and depend on their order: the refused click comes while the mode is
    // on, so the switch stays on, and the last click then turns it off.
    for (const auto &s : std::vector<Step>{
             {"on", true, true},
             {"refused", false, true},
             {"off", true, false},
         }) {
        SCOPED_TRACE(s.name);
        rig.adapter->relativeMouseToggles = s.toggles;
        rig.adapter->calls.clear();
        pane->relativeMouseSwitch->performClick();
        // The call has no argument for on or off: it only flips the mode, which is why the switch
        // has to be set from the adapter's state afterwards.
        EXPECT_EQ(rig.adapter->calls, (Strings{"triggerRelativeMouseMode"}));
        EXPECT_EQ(pane->relativeMouseSwitch->isOn(), s.onAfter);
    }
    EXPECT_TRUE(rig.delegate->reported().empty());
    // Only the refused step warns. The adapter gave no reason, so the text ends right after the
    // colon and space.
    EXPECT_EQ(rig.paneLog->messages(Level::warning), (Strings{"triggerRelativeMouseMode failed: "}));

    // Without an adapter: tag 0 items, the switch off, one warning per flip with the viewer's reason.
    rig.viewer->adoptSessionForTesting(nullptr, rig.config, false);
    // Called by hand so that the pane that is already loaded reads its state again, now without an
    // adapter. The Command pop-up moves from "Control" to "Windows key".
    pane->viewWillAppear();
    EXPECT_EQ(pane->popupCommandKey->titleOfSelectedItem(), "Windows key");
    EXPECT_FALSE(pane->relativeMouseSwitch->isOn());
    pane->relativeMouseSwitch->performClick();
    // The log was not cleared, so the earlier warning is still first; the new one names the
    // missing adapter as its reason.
    EXPECT_EQ(
        rig.paneLog->messages(Level::warning),
        (Strings{"triggerRelativeMouseMode failed: ", "triggerRelativeMouseMode failed: ProtocolAdapter is nil"}));
    EXPECT_FALSE(pane->relativeMouseSwitch->isOn());
}

} // namespace
