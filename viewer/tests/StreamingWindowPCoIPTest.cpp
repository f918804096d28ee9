// The streaming window, and the viewer's layout changes, under the PCoIP adapter over the real PCoIP library,
// connected to a scripted host.
#include "viewer/DisplayLayoutManager.h"
#include "viewer/ScreenList.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerManager.h"
#include "viewer/streaming/MTStreamingView.h"
#include "viewer/streaming/StreamingViewController.h"
#include "viewer/streaming/StreamingWindowController.h"

#include "support/FakeLayoutPeers.h"
#include "support/FakeTarnikViewerDelegate.h"
#include "support/FakeViewerWindows.h"
#include "support/PCoIPTestSupport.h"
#include "support/RecordingViewerManager.h"

#include "platform/logging/LogManager.h"

#include "protocols/PCoIPCursorManager.h"
#include "protocols/PCoIPProtocolAdapter.h"

#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"
#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/pcoip/testing/ScriptedHost.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

namespace viewer::streamingwindowpcoiptest {

using namespace protocols;
using namespace std::chrono_literals;
using platform::async::runMainUntil;
using platform::pcoip::testsupport::ScriptedConnector;
using platform::pcoip::testsupport::ScriptedHost;
using platform::remoting::ConnectionState;

// The viewer's layout side with real streaming windows.
class WindowsLayout final : public ProtocolDisplayLayoutChangeDelegate {
public:
    std::shared_ptr<DisplayLayout> toRequest;
    std::vector<std::shared_ptr<viewer::StreamingWindowController>> windows;
    std::atomic<int> updated{0};

    void onDisplayChannelReady() override {}
    std::shared_ptr<DisplayLayoutPair> getDisplayLayoutPair(bool) override {
        return std::make_shared<DisplayLayoutPair>(toRequest, false);
    }
    void onDisplayLayoutRequested() override {}
    std::vector<std::shared_ptr<ProtocolStreamingWindow>>
    onDisplayLayoutReceivedFromProtocol(const std::shared_ptr<DisplayLayout> &layout) override {
        received = layout;
        return {windows.begin(), windows.end()};
    }
    void onReceivedDisplayLayoutUpdated(bool succeed) override { updated += succeed ? 1 : 0; }
    std::shared_ptr<DisplayLayout> getReceivedDisplayLayout() override { return received; }
    void setCursorImage(const std::shared_ptr<platform::ui::Image> &, int, int, int, int) override {}
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &) override {}

private:
    std::shared_ptr<DisplayLayout> received;
};

bool showsPattern(viewer::MTStreamingView &view, std::uint32_t frame) {
    auto pixels = view.buffer()->lock();
    for (std::uint32_t y : {0u, pixels.height() / 2, pixels.height() - 1}) {
        for (std::uint32_t x : {0u, pixels.width() - 1}) {
            const auto want = ScriptedHost::patternPixel(0, frame, x, y);
            if (std::memcmp(pixels.data() + (std::size_t{y} * pixels.width() + x) * 4, want.data(), 4) != 0) {
                return false;
            }
        }
    }
    return true;
}

// The PCoIP library's connector and session clock are the process's: the test sets them, and they are put back at
// its end also when an assertion ends it early (a session clock left set would point at the test's own clock, gone).
// The application starts fresh and is left fresh.
class StreamingWindowWithPCoIP : public ::testing::Test {
protected:
    void SetUp() override { platform::ui::Application::shared().resetForTesting(); }
    void TearDown() override {
        platform::pcoip::setTransportConnector(nullptr);
        platform::pcoip::setSessionClock(nullptr);
        platform::ui::Application::shared().resetForTesting();
    }

    // An adapter as the factory makes it, for a host at instance.local, reporting its layouts to |layout|.
    std::shared_ptr<PCoIPProtocolAdapter> makeAdapter(
        const std::shared_ptr<ProtocolDisplayLayoutChangeDelegate> &layout,
        const std::shared_ptr<protocols::testsupport::FakeEventHandlersSetupDelegate> &setup) {
        auto gone = adapterGone;
        return std::shared_ptr<PCoIPProtocolAdapter>(
            new PCoIPProtocolAdapter(
                protocols::testsupport::pcoipConfiguration("instance.local", 4172, "session-1", "tag-1"),
                layout,
                std::weak_ptr<ProtocolAVStateChangeDelegate>(),
                std::weak_ptr<ProtocolKeyboardShortcutDelegate>(),
                std::weak_ptr<ProtocolNotificationHandlerDelegate>(),
                setup,
                std::make_shared<ProtocolStateMachine>(std::make_shared<protocols::testsupport::FakeStateDelegate>()),
                std::make_shared<PCoIPCursorManager>(),
                std::make_shared<protocols::testsupport::FakeMetricTracker>(),
                ProtocolShortcutsMap{},
                platform::logging::getLogger(),
                [](std::shared_ptr<ProtocolAdapter> a) {
                    return std::make_shared<protocols::testsupport::FakeKeyboardHandler>(std::move(a));
                },
                &counterClock),
            [gone](PCoIPProtocolAdapter *adapter) {
                delete adapter;
                gone->store(true);
            });
    }
    // Lets go of the adapter, which ends the library and its threads with it. The last owner can be a library thread
    // inside a callback: the test waits for the end, so that no thread of the library outlives it.
    void release(std::shared_ptr<PCoIPProtocolAdapter> &adapter) {
        adapter.reset();
        EXPECT_TRUE(runMainUntil([&] { return adapterGone->load(); }, 5s)) << "the adapter outlived the test";
    }

    std::shared_ptr<std::atomic<bool>> adapterGone = std::make_shared<std::atomic<bool>>(false);
    platform::async::ManualClock sessionClock;
    platform::async::ManualClock counterClock;
};

TEST_F(StreamingWindowWithPCoIP, TheAdapterWithdrawsTheBufferSetsTheGeometryRegistersTheAddressAndFramesAreDrawn) {
    auto connector = std::make_shared<ScriptedConnector>();
    platform::pcoip::setTransportConnector(connector);
    platform::pcoip::setSessionClock(&sessionClock);

    auto manager = std::make_shared<viewer::testsupport::RecordingViewerManager>();
    manager->protocolName = "PCoIP";
    auto views = std::make_shared<viewer::StreamingViewController>();
    views->setViewerManager(manager);
    auto window = std::make_shared<viewer::StreamingWindowController>();
    auto requested = std::make_shared<DisplayHead>("screen", 0, true, 0, 0, 320, 181, 96);
    window->configure(platform::ui::Point{0, 0}, {320, 181}, true, manager, views);
    window->setRequestedDisplayHead(requested);
    (void)window->window();
    auto layout = std::make_shared<WindowsLayout>();
    layout->toRequest = std::make_shared<DisplayLayout>(std::vector<std::shared_ptr<DisplayHead>>{requested});
    layout->windows = {window};

    auto setup = std::make_shared<protocols::testsupport::FakeEventHandlersSetupDelegate>();
    auto adapter = makeAdapter(layout, setup);

    platform::async::syncWait(adapter->openSessionAsync());
    ASSERT_TRUE(runMainUntil([&] { return layout->updated == 1; }, 5s));
    auto view = std::dynamic_pointer_cast<viewer::MTStreamingView>(window->getStreamingView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->agentPerceivedWindowDimension().size, (platform::ui::Size{320, 181}));
    EXPECT_EQ(view->rebuilds(), 1u);
    EXPECT_EQ(window->getDisplayBufferPointer(), view->getDataPointer());
    auto host = connector->host();
    ASSERT_TRUE(host);
    host->drawFrame(60);
    ASSERT_TRUE(host->waitForAck(1));
    ASSERT_TRUE(runMainUntil([&] { return view->draws() > 0; }, 5s));
    EXPECT_TRUE(showsPattern(*view, 1)) << "the library writes the address the window registered";

    // The connection coming back asks for the layout again: a new buffer, the old one withdrawn and freed before
    // the library could write into it again (the sanitizer would see that write).
    std::weak_ptr<platform::ui::FrameBuffer> first = view->buffer();
    host->send(ConnectionState{ConnectionState::State::reconnecting});
    host->send(ConnectionState{ConnectionState::State::connected});
    ASSERT_TRUE(runMainUntil([&] { return layout->updated == 2; }, 5s));
    EXPECT_EQ(view->rebuilds(), 2u);
    EXPECT_TRUE(first.expired());
    const auto draws = view->draws();
    host->drawFrame(60);
    ASSERT_TRUE(host->waitForAck(2));
    ASSERT_TRUE(runMainUntil([&] { return view->draws() > draws; }, 5s));
    EXPECT_TRUE(showsPattern(*view, 2));

    setup->handlers.clear();
    release(adapter);
}

// The viewer and its display layout manager as a session has them, with the layout's fake windows and a manual
// clock for the layout change.
class ViewerWithPCoIP : public StreamingWindowWithPCoIP {};

TEST_F(ViewerWithPCoIP, ALayoutTheLibraryRefusesEndsItsChangeKeepsTheLayoutAndTheNextRequestGoesOut) {
    namespace ui = platform::ui;
    ui::Application::shared().setScreens(
        {std::make_shared<ui::Screen>("Left", ui::Rect{{0, 0}, {1920, 1080}}, ui::Rect{{0, 0}, {1920, 1080}})});
    auto connector = std::make_shared<ScriptedConnector>();
    platform::pcoip::setTransportConnector(connector);
    platform::pcoip::setSessionClock(&sessionClock);

    platform::async::ManualClock layoutClock;
    std::shared_ptr<::testsupport::RecordingHandler> log;
    auto windows = std::make_shared<viewer::testsupport::FakeLayoutWindowFactory>();
    windows->screens = viewer::getAllScreenEntities();
    auto layout = std::make_shared<viewer::DisplayLayoutManager>();
    auto delegate = std::make_shared<viewer::testsupport::FakeTarnikViewerDelegate>();
    auto viewer = viewer::ViewerManager::create(
        nullptr,
        windows,
        std::make_shared<viewer::testsupport::FakePopupWindowController>(),
        std::make_shared<viewer::testsupport::FakeSessionAlertWindowController>(),
        layout,
        std::make_shared<viewer::testsupport::FakeNotificationManager>(),
        nullptr,
        ::testsupport::recordingLogger(log));
    viewer->setClock(layoutClock);
    viewer->setTarnikViewerDelegate(delegate);
    layout->createMainController(ui::Point{0, 0}, {1024, 768});
    auto setup = std::make_shared<protocols::testsupport::FakeEventHandlersSetupDelegate>();
    auto adapter = makeAdapter(viewer, setup);
    viewer->adoptSessionForTesting(adapter, viewer::ViewerConfiguration::createDefault(), true);
    // Also when an assertion ends the test early: the library's threads call into the adapter, and it into the viewer.
    struct Release {
        std::function<void()> release;
        ~Release() { release(); }
    } releasing{[&] {
        setup->handlers.clear();
        viewer->adoptSessionForTesting(nullptr, nullptr, false);
        release(adapter);
    }};
    auto busy = [&] {
        const auto calls = delegate->snapshot();
        auto last = std::find_if(
            calls.rbegin(), calls.rend(), [](const std::string &c) { return c.starts_with("onTarnikViewerBusy"); });
        return last != calls.rend() && *last == "onTarnikViewerBusy 1";
    };
    // A layout other than |before| arrives; its change ends a second later, and a second after that the transition
    // goes.
    auto answered = [&](const std::shared_ptr<DisplayLayout> &before) {
        return runMainUntil(
                   [&] {
                       auto now = layout->receivedDisplayLayout();
                       return now != nullptr && now != before;
                   },
                   5s) &&
               (layoutClock.advance(2s), !layout->isRequestDisplayLayoutInProgress());
    };

    platform::async::syncWait(adapter->openSessionAsync());
    ASSERT_TRUE(answered(nullptr)) << "the layout asked for on connecting";
    const auto shown = layout->receivedDisplayLayout();
    const auto resolution = layout->currentDisplayResolution();
    EXPECT_FALSE(busy());

    // The host goes; until the main thread hears of it the adapter still counts itself connected, and the library
    // refuses the request of a resolution chosen meanwhile.
    auto host = connector->host();
    host->close();
    ASSERT_TRUE(protocols::testsupport::waitUntilTheLibraryHasNoSession());
    auto wanted = std::make_shared<viewer::ViewerDisplayResolution>(
        "1280 x 720", 3, viewer::ViewerDisplayResolution::Size{1280, 720});
    ASSERT_TRUE(viewer->updateStreamingViewSize(wanted));
    EXPECT_TRUE(layout->isRequestDisplayLayoutInProgress());
    EXPECT_TRUE(busy());
    // Closed before the main thread hears of the drop, so that the same adapter can connect again below.
    adapter->closeSession();
    // Heard of the refusal, the viewer ends the change as after any failed update.
    ASSERT_TRUE(runMainUntil([&] { return layoutClock.pendingTimers() == 2; }, 5s))
        << "the viewer never heard of the refusal";
    layoutClock.advance(2s);
    EXPECT_FALSE(layout->isRequestDisplayLayoutInProgress());
    EXPECT_FALSE(busy()) << "the toolbar is enabled again";
    EXPECT_EQ(layout->receivedDisplayLayout(), shown) << "the remote side kept its layout, and the pointer its mapping";
    EXPECT_EQ(layout->currentDisplayResolution(), resolution) << "nothing changed";

    // Connected again, the next requests go out, each in a change of its own that its layout ends: the adapter's on
    // connecting, then the viewer's. The library ends the closed session first.
    ASSERT_TRUE(runMainUntil([&] { return adapter->state() == ProtocolState::disconnected; }, 5s));
    platform::async::syncWait(adapter->openSessionAsync());
    ASSERT_TRUE(answered(shown));
    ASSERT_NE(connector->host(), host);
    ASSERT_EQ(layout->receivedDisplayLayout()->heads.size(), 1u);
    EXPECT_EQ(layout->receivedDisplayLayout()->heads[0]->width, 1280u);
    EXPECT_EQ(layout->currentDisplayResolution(), wanted);
    auto larger = std::make_shared<viewer::ViewerDisplayResolution>(
        "1600 x 900", 4, viewer::ViewerDisplayResolution::Size{1600, 900});
    const auto connectedLayout = layout->receivedDisplayLayout();
    ASSERT_TRUE(viewer->updateStreamingViewSize(larger));
    ASSERT_TRUE(answered(connectedLayout));
    EXPECT_EQ(layout->receivedDisplayLayout()->heads[0]->width, 1600u);
    EXPECT_EQ(layout->currentDisplayResolution(), larger);
    EXPECT_EQ(connector->host()->echo("layout").size(), 2u);
    EXPECT_FALSE(busy());
    EXPECT_FALSE(log->contains(platform::logging::Level::warning, "A DisplayLayoutRequest is already in progress"));
}

} // namespace viewer::streamingwindowpcoiptest
