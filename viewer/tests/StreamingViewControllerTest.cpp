/*
 * Checks that StreamingViewController passes its requests to the streaming view, answers
 * harmlessly when there is none, moves transition requests to the main thread and holds back
 * Escape in full screen. The view comes from a builder registered by name, so the fixture swaps in
 * one that makes recording fakes. The viewer manager has to be set before the view loads, because
 * it is handed over at that moment. Nib registrations and the application object are shared by the
 * process, so the fixture puts both back after each test.
 */
#include "viewer/streaming/StreamingViewController.h"
#include "viewer/ViewerNibs.h"
#include "viewer/streaming/StreamingViewImpl.h"

#include "support/FakeStreamingView.h"
#include "support/FakeViewerManager.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace viewer;
using platform::logging::Level;
namespace ui = platform::ui;

constexpr std::uint16_t escape = 53;

ui::KeyEvent keyDown(std::uint16_t code) {
    ui::KeyEvent e;
    e.keyCode = code;
    return e;
}

class StreamingViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The builder captures the fixture, so it must not stay registered beyond the test. Every
        // view that loads replaces lastView, which therefore means the newest one when a test
        // makes two controllers.
        nib::registerViewNib("StreamingView", [this] {
            lastView = std::make_shared<viewer::testsupport::FakeStreamingView>();
            return lastView;
        });
    }
    void TearDown() override {
        // The layout's own builder again, for the tests that follow in this process.
        nib::registerViewNib("StreamingView", [] { return StreamingViewImpl::create({{0, 0}, {800, 600}}); });
        // Clears what a test left in the shared application, so the next one does not start with
        // it.
        ui::Application::shared().resetForTesting();
    }

    // A controller whose view sits in its own window.
    std::shared_ptr<StreamingViewController> inWindow(std::shared_ptr<ui::Window> &window) {
        auto controller = std::make_shared<StreamingViewController>(logger);
        // Must come before the controller goes into the window, which loads the view and hands the
        // manager over.
        controller->setViewerManager(manager);
        window = std::make_shared<ui::Window>(ui::Rect{{0, 0}, {800, 600}});
        window->setContentViewController(controller);
        return controller;
    }

    std::shared_ptr<::testsupport::RecordingHandler> log;
    // Fills log through its reference parameter, so log has to be declared first; declared later,
    // its own initialisation would set it back to null.
    platform::logging::Logger logger = ::testsupport::recordingLogger(log);
    std::shared_ptr<viewer::testsupport::FakeViewerManager> manager =
        std::make_shared<viewer::testsupport::FakeViewerManager>();
    std::shared_ptr<viewer::testsupport::FakeStreamingView> lastView;
};

TEST_F(StreamingViewControllerTest, ForwardsEveryRequestToTheStreamingView) {
    std::shared_ptr<ui::Window> window;
    auto controller = inWindow(window);
    // Fatal because the rest of the test reads the fake through this pointer.
    ASSERT_TRUE(lastView);
    EXPECT_EQ(lastView->viewerManager, manager) << "handed over when the view loaded";

    EXPECT_EQ(controller->getStreamingView(), lastView->display);
    EXPECT_TRUE(controller->isStreamingViewVisible());
    EXPECT_TRUE(controller->setStreamingViewSize(true, 640, 480));
    EXPECT_EQ(controller->getStreamingViewFrame(), (ui::Rect{{0, 0}, {640, 480}}));
    EXPECT_EQ(controller->getDisplayBuffer(), &lastView->buffer);
    controller->updateStreamingViewFrame({{0, 0}, {1280, 720}}, 2.0);
    controller->drawFrame();
    controller->updateCursor(nullptr, 32, 32, 4, 5);
    controller->setCursor(nullptr);
    controller->showTransitionMessage(true, "Connecting...", true);
    controller->updateTransitionMessage("Resizing...", false);
    // The whole list is compared, so an extra or reordered call fails too. It starts with
    // setViewerManager from loading, and the getters leave no trace in it.
    EXPECT_EQ(
        lastView->calls,
        (std::vector<std::string>{
            "setViewerManager",
            "setStreamingViewSize 1 640x480",
            "updateStreamingViewFrame 1280 2.000000",
            "drawFrame",
            "updateCursor 32 32 4 5",
            "setCursor",
            "showTransitionMessage 1 Connecting... 1",
            "updateTransitionMessage Resizing... 0"}));
    // It was visible near the start of the test; showing the transition message is what changed
    // the answer.
    EXPECT_FALSE(controller->isStreamingViewVisible()) << "the transition panel covers the display";
    EXPECT_EQ(lastView->transition->txtTransitionStatus->stringValue(), "Resizing...");
}

TEST_F(StreamingViewControllerTest, WithoutAStreamingViewEveryRequestAnswersNeutrally) {
    // An empty builder leaves the controller without a streaming view. Each call below must then
    // do nothing or return an empty value: null, false or an empty rectangle.
    nib::registerViewNib("StreamingView", nullptr);
    auto controller = std::make_shared<StreamingViewController>(logger);
    EXPECT_EQ(controller->getStreamingView(), nullptr);
    EXPECT_FALSE(controller->isStreamingViewVisible());
    EXPECT_EQ(controller->getStreamingViewFrame(), ui::Rect{});
    EXPECT_FALSE(controller->setStreamingViewSize(false, 10, 10));
    EXPECT_EQ(controller->getDisplayBuffer(), nullptr);
    controller->updateStreamingViewFrame({{0, 0}, {1, 1}}, 1);
    controller->drawFrame();
    controller->updateCursor(nullptr, 1, 1, 0, 0);
    controller->setCursor(nullptr);
    controller->showTransitionMessage(true, "x", true);
    controller->updateTransitionMessage("x", true);
    EXPECT_TRUE(controller->isViewLoaded()) << "a plain view stands in";
}

TEST_F(StreamingViewControllerTest, TransitionRequestsFromAWorkerRunOnTheMainThread) {
    std::shared_ptr<ui::Window> window;
    auto controller = inWindow(window);
    // Drops the setViewerManager call made on loading and its thread, so the count of two below
    // means the worker's two requests.
    lastView->calls.clear();
    lastView->threads.clear();
    std::thread worker([&] {
        controller->showTransitionMessage(true, "Connecting...", true);
        controller->updateTransitionMessage("Almost there", true);
    });
    // The main loop does not run during the join, so a request that waited for the main thread
    // would hang here.
    worker.join();
    EXPECT_TRUE(lastView->calls.empty()) << "the worker returns before the view changes";
    // Runs the main loop until both queued requests have arrived.
    ASSERT_TRUE(platform::async::runMainUntil([&] { return lastView->calls.size() == 2; }));
    EXPECT_EQ(lastView->calls.front(), "showTransitionMessage 1 Connecting... 1");
    for (auto id : lastView->threads) {
        // The test body runs on the main thread, so its own id is the expected one for each
        // recorded call.
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    EXPECT_FALSE(lastView->transition->isHidden());

    // A request still queued when the controller goes reaches nothing.
    std::thread late([&] { controller->showTransitionMessage(false, "", false); });
    late.join();
    // The window shares ownership of the controller, so it has to let go before the reset below
    // can destroy it. The queued request must not keep it alive either.
    window->setContentViewController(nullptr);
    auto view = lastView;
    controller.reset();
    (void)platform::async::runMainUntil([] { return false; }, std::chrono::milliseconds(50));
    // Still the two calls from the first worker, although the main loop ran for a while after the
    // controller went.
    EXPECT_EQ(view->calls.size(), 2u);
}

TEST_F(StreamingViewControllerTest, SetViewerManagerAfterTheViewLoadedDoesNotReachIt) {
    auto controller = std::make_shared<StreamingViewController>(logger);
    (void)controller->view();
    // The view was loaded on the line before, so the hand-over has already taken place; the
    // controller keeps the manager but does not pass it on.
    controller->setViewerManager(manager);
    EXPECT_EQ(lastView->viewerManager, nullptr);
    EXPECT_EQ(controller->viewerManger(), manager);
}

// Uses two windows, each with its own controller and monitor, so a monitor that reacted to the
// other window's keys would show up.
TEST_F(StreamingViewControllerTest, EscapeIsKeptOnlyFromItsOwnFullScreenWindow) {
    std::shared_ptr<ui::Window> own;
    auto controller = inWindow(own);
    std::shared_ptr<ui::Window> other;
    auto otherController = inWindow(other);
    // The keyboard handler's monitor, installed after the controllers'.
    std::vector<std::uint16_t> keyboardHandler;
    auto handlerMonitor =
        ui::Application::shared().addLocalKeyMonitor(ui::keyEventMaskKeyDown, [&](const ui::KeyEvent &e, ui::Window &) {
            // Records the key and returns true, which leaves the event to the platform: the last
            // Escape below still ends full screen with this monitor installed.
            keyboardHandler.push_back(e.keyCode);
            return true;
        });

    struct Case {
        const char *name;
        bool ownFullScreen;
        bool otherFullScreen;
        bool toOwn;
        std::uint16_t key;
        bool ownStaysFullScreen;
        bool otherStaysFullScreen;
        // How many controllers held the key back. In the second case the other window's own
        // controller does it, so the count is 1; a result of 2 would mean both had reacted.
        int suppressed;
    };
    const Case cases[] = {
        {"escape to its own full-screen window", true, false, true, escape, true, false, 1},
        {"escape to another full-screen window", true, true, false, escape, true, true, 1},
        {"escape to another window while its own is full screen", true, false, false, escape, true, false, 0},
        {"escape to its own window, windowed", false, false, true, escape, false, false, 0},
        {"another key in full screen", true, false, true, 12, true, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        keyboardHandler.clear();
        // The windows carry their state from case to case, so they are toggled only on a
        // difference. For the second case the first window is already full screen and only the
        // other changes.
        if (own->isFullScreen() != c.ownFullScreen) {
            own->toggleFullScreen();
        }
        if (other->isFullScreen() != c.otherFullScreen) {
            other->toggleFullScreen();
        }
        (c.toOwn ? own : other)->sendKeyEvent(keyDown(c.key));
        EXPECT_EQ(own->isFullScreen(), c.ownStaysFullScreen);
        EXPECT_EQ(other->isFullScreen(), c.otherStaysFullScreen);
        EXPECT_EQ(log->count(Level::debug, "Suppressed using esc key to leave the fullscreen mode"), c.suppressed);
        EXPECT_EQ(keyboardHandler, std::vector<std::uint16_t>{c.key}) << "the keyboard handler sees every key";
    }

    // Once the controller is gone its monitor is too, and Escape works as the platform has it.
    EXPECT_TRUE(controller->isEscapeMonitorInstalled());
    // Counted while the handler's monitor and both controllers' are installed, so one fewer
    // afterwards means only this controller's went.
    auto before = ui::Application::shared().localKeyMonitorCount();
    // The window holds the controller too; resetting the local pointer alone would leave the
    // monitor in place.
    own->setContentViewController(nullptr);
    controller.reset();
    EXPECT_EQ(ui::Application::shared().localKeyMonitorCount(), before - 1);
    // Makes the check independent of the state in which the last case left the window.
    if (!own->isFullScreen()) {
        own->toggleFullScreen();
    }
    own->sendKeyEvent(keyDown(escape));
    EXPECT_FALSE(own->isFullScreen());
}

} // namespace
