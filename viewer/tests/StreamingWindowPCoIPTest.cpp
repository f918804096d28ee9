// The streaming window under the PCoIP adapter over the real PCoIP library, connected to a scripted host.
#include "viewer/streaming/MTStreamingView.h"
#include "viewer/streaming/StreamingViewController.h"
#include "viewer/streaming/StreamingWindowController.h"

#include "support/PCoIPTestSupport.h"
#include "support/RecordingViewerManager.h"

#include "platform/logging/LogManager.h"

#include "protocols/PCoIPCursorManager.h"
#include "protocols/PCoIPProtocolAdapter.h"

#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"
#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/pcoip/testing/ScriptedHost.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <cstring>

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

    auto config = std::make_shared<PCoIPProtocolConfiguration>(
        "quorvel",
        "instance.local",
        "127.0.0.1",
        4172,
        "session-1",
        "tag-1",
        std::nullopt,
        "",
        platform::logging::Level::info,
        ProtocolProxyType::NoProxy,
        std::nullopt,
        std::nullopt,
        std::nullopt,
        std::nullopt);
    auto states = std::make_shared<protocols::testsupport::FakeStateDelegate>();
    auto setup = std::make_shared<protocols::testsupport::FakeEventHandlersSetupDelegate>();
    auto adapter = std::make_shared<PCoIPProtocolAdapter>(
        config,
        layout,
        std::weak_ptr<ProtocolAVStateChangeDelegate>(),
        std::weak_ptr<ProtocolKeyboardShortcutDelegate>(),
        std::weak_ptr<ProtocolNotificationHandlerDelegate>(),
        setup,
        std::make_shared<ProtocolStateMachine>(states),
        std::make_shared<PCoIPCursorManager>(),
        std::make_shared<protocols::testsupport::FakeMetricTracker>(),
        ProtocolShortcutsMap{},
        platform::logging::getLogger(),
        [](std::shared_ptr<ProtocolAdapter> a) {
            return std::make_shared<protocols::testsupport::FakeKeyboardHandler>(std::move(a));
        },
        &counterClock);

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
    adapter.reset();
}

} // namespace viewer::streamingwindowpcoiptest
