// The settings window in a session with the simulator's instance: the real viewer manager, layout manager, windows
// and protocol adapter, and the Mivo library with its devices.
#include "viewer/DisplayLayoutManager.h"
#include "viewer/settings/AudioVideoViewController.h"
#include "viewer/settings/DisplaySettingsViewController.h"
#include "viewer/settings/KeyboardSelectionViewController.h"
#include "viewer/settings/SidebarViewController.h"
#include "viewer/settings/UserSettingsWindowController.h"

#include "support/SettingsPeers.h"
#include "support/SimulatorViewerSession.h"

#include "PulseDaemon.h"

#include "protocols/MivoProtocolAdapter.h"
#include "protocols/ProtocolAdapterFactory.h"

#include "platform/mivo/Client.h"
#include "platform/mivo/Keyboard.h"
#include "platform/mivo/Webcam.h"
#include "platform/mivo/WebcamSource.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Switch.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
namespace ui = platform::ui;
using platform::foundation::Value;
using Strings = std::vector<std::string>;

// The viewer's own factory, keeping the settings window it made.
class KeepingWindowFactory final : public IWindowControllerFactory {
public:
    // Null until the viewer first asks for its settings window. The test and the viewer then share
    // the same object, which lets openPane and the fixture's destructor reach the window that the
    // viewer opened.
    std::shared_ptr<UserSettingsWindowController> settings;

    std::shared_ptr<IStreamingWindowController> createStreamingWindowController(
        std::optional<ui::Point> origin,
        bool isMainWindow,
        const std::shared_ptr<IViewerManager> &viewerManager,
        ui::Size contentSize) override {
        return real_.createStreamingWindowController(origin, isMainWindow, viewerManager, contentSize);
    }
    std::shared_ptr<IFileStorageManagerWindowController> createFileStorageManagerWindowController() override {
        return real_.createFileStorageManagerWindowController();
    }
    std::shared_ptr<IUserSettingsWindowController> createUserSettingsWindowController() override {
        // The cast restores the concrete type, whose sidebar and window the tests need. A window
        // of another type would leave both the kept pointer and the returned one null.
        settings = std::dynamic_pointer_cast<UserSettingsWindowController>(real_.createUserSettingsWindowController());
        return settings;
    }
    std::vector<SidebarButtonConfiguration>
    createSettingsSidebarConfigurations(const std::shared_ptr<IViewerManager> &viewerManager) override {
        return real_.createSettingsSidebarConfigurations(viewerManager);
    }
    std::shared_ptr<IStreamingPerformanceWindowController> createStreamingPerformanceWindowController() override {
        return real_.createStreamingPerformanceWindowController();
    }
    std::shared_ptr<ISelectedMonitorsWindowController> createSelectedMonitorsWindowController() override {
        return real_.createSelectedMonitorsWindowController();
    }
    std::shared_ptr<IFileStorageManagerViewController> createFileStorageManagerViewController(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<INotificationManager> &notificationManager) override {
        return real_.createFileStorageManagerViewController(viewerManager, notificationManager);
    }

private:
    // Makes every window, so the tests run the viewer's own windows and this class merely
    // remembers one of them.
    WindowControllerFactory real_;
};

// One camera of the test's own; it is only listed, never opened.
class ListedCamera final : public platform::mivo::WebcamSource {
public:
    std::vector<platform::mivo::WebcamDevice> devices() override { return {{3, "Fake Camera", "fake:3"}}; }
    std::unique_ptr<platform::mivo::WebcamCapture> open(const platform::mivo::WebcamDevice &, PictureHandler) override {
        return nullptr;
    }
};

// Returned by value, so a caller loops over its own snapshot while the instance may go on logging.
// The log must hold an "events" array, because the result is dereferenced unchecked.
Value::Array instanceEvents() {
    return *instanceLog().find("events")->ifArray();
}

// The same kind of snapshot, taken from the "events" list nested under "devices". Microphone
// switchings are found here and not in the instance's main list.
Value::Array deviceEvents() {
    return *instanceLog().find("devices")->find("events")->ifArray();
}

// The requested head sizes of the instance's layouts, in order, as "width x height".
Strings layoutSizes() {
    Strings sizes;
    for (const auto &event : instanceEvents()) {
        if (*event.find("event")->ifString() != "layout") {
            continue;
        }
        const auto &heads = *event.find("requested")->ifArray();
        // A layout without heads adds nothing, so heads[0] below is valid and the result can be
        // shorter than the number of layout events.
        if (!heads.empty()) {
            // Only the first head counts. A width of 1280 and a height of 720 give "1280 x 720",
            // spelled exactly like the title in the resolution popup, so the two can be compared
            // as strings.
            sizes.push_back(
                std::to_string(*heads[0].find("width")->ifInteger()) + " x " +
                std::to_string(*heads[0].find("height")->ifInteger()));
        }
    }
    return sizes;
}

// The microphone's switchings at the instance, in order (1 on, 0 off).
std::vector<std::int64_t> microphoneEvents() {
    std::vector<std::int64_t> out;
    for (const auto &event : deviceEvents()) {
        // Other device events are skipped. Since the list covers the whole log, switching on and
        // then off yields {1, 0}, not just the latest state.
        if (*event.find("event")->ifString() == "microphone") {
            out.push_back(*event.find("on")->ifInteger());
        }
    }
    return out;
}

// Gives each test a new viewer on top of the process-wide simulator and application. The
// constructor puts that shared state into a known condition and the destructor undoes it, so tests
// do not depend on the order they run in.
class SettingsWindowSessionTest : public ::testing::Test {
protected:
    SettingsWindowSessionTest() {
        simulator().reset();
        // One fixed 1920 x 1080 screen, with a second rectangle 30 units shorter, is set before
        // the viewer exists, so the windows do not depend on the real display.
        ui::Application::shared().setScreens(
            {std::make_shared<ui::Screen>("Main", ui::Rect{{0, 0}, {1920, 1080}}, ui::Rect{{0, 0}, {1920, 1050}}, 1)});
        // The factory and the delegate already exist here, because member initializers run before
        // the constructor's body. Popups, alerts, notifications and metrics are fakes.
        viewer = ViewerManager::create(
            std::make_shared<protocols::ProtocolAdapterFactory>(),
            factory,
            std::make_shared<FakePopupWindowController>(),
            std::make_shared<FakeSessionAlertWindowController>(),
            std::make_shared<DisplayLayoutManager>(::testsupport::recordingLogger(layoutLog)),
            std::make_shared<FakeNotificationManager>(),
            std::make_shared<NoSessionMetrics>(),
            ::testsupport::recordingLogger(log));
        // Set before any start, because startStreaming waits for callbacks that this delegate
        // records.
        viewer->setTarnikViewerDelegate(delegate);
    }
    // The order matters: the settings window closes first, then the viewer stops, and the instance
    // gets time to drop its connections before the viewer is released. PULSE_SERVER is removed
    // because the environment would otherwise carry over into the next test of this process.
    ~SettingsWindowSessionTest() override {
        if (factory->settings) {
            factory->settings->closeWindow();
        }
        (void)viewer->stop(false);
        (void)runUntil([] { return *instanceLog().find("connections")->ifInteger() == 0; });
        // The result of the wait above is dropped, so teardown goes on even if a connection is
        // still counted.
        viewer.reset();
        ::unsetenv("PULSE_SERVER");
        ui::Application::shared().resetForTesting();
    }

    // Returns void because the ASSERT_ macros need it. A failed one leaves only this helper, not
    // the test that called it.
    void startStreaming() {
        const auto result = platform::async::syncWait(
            viewer->start(SimulatorViewerSession::client(), ViewerConfiguration::createDefault(), false));
        // A successful start is not enough: streaming and the display channel are reported
        // separately, so both callbacks are awaited before a test touches the session.
        ASSERT_TRUE(result.success);
        ASSERT_TRUE(
            runUntil([&] { return delegate->has("onStreamingStarted") && delegate->has("onDisplayChannelReady"); }));
    }
    // Null when the viewer's current adapter is not the Mivo one, or when there is none. Tests
    // call it after startStreaming and check it before use.
    [[nodiscard]] std::shared_ptr<platform::mivo::Client> library() const {
        auto adapter = std::dynamic_pointer_cast<protocols::MivoProtocolAdapter>(viewer->getProtocolAdapter());
        return adapter ? adapter->mivoClient() : nullptr;
    }
    // Opens the settings window as the viewer's menu does and selects the entry with |tag|; its pane.
    template <class Pane> std::shared_ptr<Pane> openPane(SidebarButtonTag tag) {
        // The checks here are EXPECT_ because ASSERT_ cannot be used in a function that returns a
        // value. The caller must therefore check the returned pane.
        EXPECT_TRUE(viewer->showUserSettingsUI().success);
        // The pointer is tested first because the factory may not have made the window yet.
        EXPECT_TRUE(runUntil([&] { return factory->settings && factory->settings->window()->isVisible(); }));
        // A child of the streaming window, one level above it.
        auto streaming = viewer->getStreamingWindow();
        EXPECT_NE(streaming, nullptr);
        EXPECT_EQ(factory->settings->window()->parentWindow(), streaming.get());
        // The -1 only avoids dereferencing a missing streaming window, which the check above has
        // already reported.
        EXPECT_EQ(factory->settings->window()->level(), streaming ? streaming->level() + 1 : -1);
        auto sidebar = factory->settings->sidebarViewController();
        for (const auto &button : sidebar->buttons()) {
            // Clicking the button takes the same route as a user. If no button carries the tag,
            // nothing is clicked and the pane already on show is what gets cast below.
            if (button->tag() == static_cast<int>(tag)) {
                button->performClick();
            }
        }
        // Null if the pane on show is not of the type asked for, for instance when the tag and the
        // template argument do not belong together.
        return std::dynamic_pointer_cast<Pane>(sidebar->currentContentViewController());
    }

    std::shared_ptr<::testsupport::RecordingHandler> log;
    std::shared_ptr<::testsupport::RecordingHandler> layoutLog;
    // Shared with the viewer, which creates its windows through it.
    std::shared_ptr<KeepingWindowFactory> factory = std::make_shared<KeepingWindowFactory>();
    std::shared_ptr<SettingsRecordingDelegate> delegate = std::make_shared<SettingsRecordingDelegate>();
    std::shared_ptr<ViewerManager> viewer;
};

TEST_F(SettingsWindowSessionTest, AResolutionPickedInTheDisplayPaneBecomesTheInstancesLayout) {
    startStreaming();
    auto display = openPane<DisplaySettingsViewController>(SidebarButtonTag::display);
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->displayResolutionPopup->titleOfSelectedItem(), "Adapt automatically");
    const auto &items = display->displayResolutionPopup->items();
    const auto at = std::find_if(items.begin(), items.end(), [](const auto &i) { return i->title == "1280 x 720"; });
    ASSERT_NE(at, items.end());
    // Counted before the choice, so the layouts asked for at connecting are not taken for its
    // result.
    const auto before = layoutSizes().size();
    // The popup selects by index, which is the distance from the first item: the third entry gives
    // 2.
    display->displayResolutionPopup->userSelect(static_cast<int>(at - items.begin()));

    // The instance may record the second of the layouts asked for at connecting only now.
    ASSERT_TRUE(runUntil([&] {
        // Both conditions are needed. If one layout was counted and a late one from connecting
        // arrives, the count grows to 2 but the last size is still the old one, so the wait goes
        // on until 1280 x 720 comes in.
        const auto sizes = layoutSizes();
        return sizes.size() > before && sizes.back() == "1280 x 720";
    })) << ::testing::PrintToString(layoutSizes());
    // The whole list is compared, so a second report of the same choice would fail too.
    EXPECT_EQ(delegate->reported(), (Strings{"displayResolution 1280 x 720"}));
    // Once the layout is in, the pane shows it as the current resolution.
    ASSERT_TRUE(runUntil([&] { return viewer->getCurrentDisplayResolution()->name() == "1280 x 720"; }));
    // The pane is asked to read the resolution again, so the title checked next comes from the
    // viewer's state after the new layout.
    display->refreshCurrentDisplayResolution();
    EXPECT_EQ(display->displayResolutionPopup->titleOfSelectedItem(), "1280 x 720");
}

TEST_F(SettingsWindowSessionTest, TheKeyboardPanesCommandChoiceReachesTheLibrarysKeyboard) {
    startStreaming();
    auto keyboard = openPane<KeyboardSelectionViewController>(SidebarButtonTag::keyboard);
    ASSERT_NE(keyboard, nullptr);
    ASSERT_NE(library(), nullptr);
    struct Case {
        std::string choice;
        int mode;
    };
    // "Control" must give mode 0 and a report of true, "Windows key" mode 1 and false. The reports
    // are compared at the end in this same order.
    for (const auto &c : std::vector<Case>{{"Control", 0}, {"Windows key", 1}}) {
        SCOPED_TRACE(c.choice);
        const auto &items = keyboard->popupCommandKey->items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            // A title that is not in the popup selects nothing, and the list of reports at the end
            // then comes out too short.
            if (items[i]->title == c.choice) {
                keyboard->popupCommandKey->userSelect(static_cast<int>(i));
            }
        }
        // Read without waiting, so the choice has to reach the library's keyboard within the
        // selection call itself.
        EXPECT_EQ(library()->keyboard().commandKeyMode(), c.mode);
    }
    EXPECT_EQ(
        delegate->reported(), (Strings{"keyboardCommandKeyAsControlKey true", "keyboardCommandKeyAsControlKey false"}));
}

TEST_F(SettingsWindowSessionTest, WithASoundServerTheMicrophoneSwitchTurnsTheInstancesMicrophoneOnAndOff) {
    auto &daemon = devicetest::PulseDaemon::shared();
    // Without a daemon there is nothing to record from, so the test is skipped with the reason
    // instead of failing.
    if (!daemon.running()) {
        GTEST_SKIP() << "no PulseAudio daemon could be started here: " << daemon.why();
    }
    ::setenv("PULSE_SERVER", daemon.server().c_str(), 1);
    // Started only after PULSE_SERVER is set, because the PulseAudio client takes its server from
    // the environment when it connects.
    startStreaming();
    auto av = openPane<AudioVideoViewController>(SidebarButtonTag::audioVideo);
    ASSERT_NE(av, nullptr);
    // The library's recording status arrives after streaming began; the pane on show follows it.
    ASSERT_TRUE(runUntil([&] { return av->microphoneSwitch->isEnabled(); }));
    EXPECT_FALSE(av->microphoneSwitch->isOn());

    struct Step {
        bool on;
        // The complete history expected after the step, not just its own event, since
        // microphoneEvents reads the log from the start.
        std::vector<std::int64_t> events;
    };
    // The first click must leave {1} and the second {1, 0}. A switching sent twice would give {1,
    // 1} and never match.
    for (const auto &s : std::vector<Step>{{true, {1}}, {false, {1, 0}}}) {
        SCOPED_TRACE(s.on ? "on" : "off");
        av->microphoneSwitch->performClick();
        EXPECT_TRUE(runUntil([&] { return microphoneEvents() == s.events; })) << microphoneEvents().size();
        // The library has the instance's answer before the next flip.
        EXPECT_TRUE(
            runUntil([&] { return viewer->isMicrophoneActive() == s.on && av->microphoneSwitch->isOn() == s.on; }));
    }
    EXPECT_EQ(delegate->reported(), (Strings{"microphoneEnabled true", "microphoneEnabled false"}));
}

TEST_F(SettingsWindowSessionTest, WithoutASoundServerTheMicrophoneSwitchIsDisabled) {
    ::testsupport::TempFolder nowhere;
    ::setenv("PULSE_SERVER", ("unix:" + (nowhere.path() / "none").string()).c_str(), 1);
    // The server path names a socket inside a new temporary folder where nothing listens, so a
    // sound server running on the machine is not picked up.
    startStreaming();
    auto av = openPane<AudioVideoViewController>(SidebarButtonTag::audioVideo);
    ASSERT_NE(av, nullptr);
    // The instance's statuses have come in once the webcam is usable; the microphone still is not.
    ASSERT_TRUE(runUntil([&] { return viewer->isWebcamAvailable(); }));
    // Makes the pane take in the statuses that have just arrived, so the switch is not judged by
    // what it showed on opening.
    av->refreshIfVisible();
    EXPECT_FALSE(av->microphoneSwitch->isEnabled());
    EXPECT_FALSE(av->microphoneSwitch->isOn());
}

TEST_F(SettingsWindowSessionTest, TheWebcamPopupListsTheLibrarysCameras) {
    startStreaming();
    ASSERT_NE(library(), nullptr);
    // Possible only after streaming has started, because the library is reached through the
    // session's adapter, and done before the pane opens so that its list comes from this source.
    library()->webcam().setSource(std::make_shared<ListedCamera>());
    ASSERT_TRUE(runUntil([&] { return viewer->isWebcamAvailable(); }));
    auto av = openPane<AudioVideoViewController>(SidebarButtonTag::audioVideo);
    ASSERT_NE(av, nullptr);
    Strings names;
    for (const auto &item : av->videoDevicesPopupButton->items()) {
        names.push_back(item->title);
    }
    // An exact match, so cameras attached to the machine must not show up beside the listed one.
    EXPECT_EQ(names, (Strings{"Fake Camera"}));
    EXPECT_EQ(av->videoDevicesPopupButton->titleOfSelectedItem(), "Fake Camera");
    // Fatal on purpose: the next line indexes the first device.
    ASSERT_EQ(av->webcamDevices().size(), 1u);
    // The source gives the number 3, while the viewer's device carries its id as text.
    EXPECT_EQ(av->webcamDevices()[0]->id(), "3");
}

TEST_F(SettingsWindowSessionTest, TheWebcamPopupListsTheMachinesCaptureDevices) {
    // Asks V4L2 directly, apart from the viewer, to get the list that the popup is measured
    // against. No source is set in this test, so the library uses its own.
    const auto present = platform::mivo::WebcamSource::v4l2()->devices();
    if (present.empty()) {
        GTEST_SKIP() << "no V4L2 capture device on this machine (no /dev/video* answering as a capture device)";
    }
    startStreaming();
    ASSERT_TRUE(runUntil([&] { return viewer->isWebcamAvailable(); }));
    auto av = openPane<AudioVideoViewController>(SidebarButtonTag::audioVideo);
    ASSERT_NE(av, nullptr);
    Strings expected;
    for (const auto &device : present) {
        expected.push_back(device.name);
    }
    Strings names;
    for (const auto &item : av->videoDevicesPopupButton->items()) {
        names.push_back(item->title);
    }
    // Order and repeats count: two cameras with the same name must appear as two entries.
    EXPECT_EQ(names, expected);
}

} // namespace
