/*
 * Exercises two helper windows of a viewer, a live performance read-out and a monitor chooser,
 * through their controllers and against fake peers. A common fixture supplies a viewer manager
 * with a streaming window, a delegate and a recording logger, and each window has a derived
 * fixture that builds and configures its controller. Tests set values on the fake adapter or
 * replace the application's screens, drive the controller by clicks, focus changes or a hand-moved
 * clock, then check the labels, the tiles, the log and the calls the viewer recorded. The screen
 * list lives in one shared application object, so it has to be reset between tests.
 */
#include "viewer/SelectedMonitorsWindowController.h"
#include "viewer/WindowControllerFactory.h"
#include "viewer/streaming/StreamingPerformanceWindowController.h"

#include "support/FakeLayoutPeers.h"
#include "support/FakeTarnikViewerDelegate.h"

#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/ui/Application.h"
#include "platform/ui/Box.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace viewer::auxiliarywindowstest {

using namespace viewer::testsupport;
using platform::logging::Level;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

struct ScreenSpec {
    std::string name;
    ui::Rect frame;
};

// Replaces the whole screen list of the shared application. Each screen gets the same rectangle
// for both of its frame arguments and a scale of 1.0, so sizes in the tests are plain units.
void setScreens(const std::vector<ScreenSpec> &specs) {
    std::vector<std::shared_ptr<ui::Screen>> screens;
    for (const auto &s : specs) {
        screens.push_back(std::make_shared<ui::Screen>(s.name, s.frame, s.frame, 1.0));
    }
    ui::Application::shared().setScreens(std::move(screens));
}

class AuxiliaryWindowsTest : public ::testing::Test {
protected:
    // Puts the streaming window at the floating level, so a helper window has to be at floating
    // plus one to stand above it.
    void SetUp() override {
        viewer->delegate = delegate;
        viewer->streamingWindow = std::make_shared<ui::Window>();
        viewer->streamingWindow->setLevel(ui::windowLevelFloating);
    }
    // The application object outlives a single test, so screens set here would otherwise reach the
    // next one.
    void TearDown() override { ui::Application::shared().resetForTesting(); }

    // Has to be declared before logger. Members are initialised in declaration order, and
    // recordingLogger fills this pointer while logger is being built; declared later, it would be
    // set back to null afterwards.
    std::shared_ptr<::testsupport::RecordingHandler> log;
    platform::logging::Logger logger = ::testsupport::recordingLogger(log);
    std::shared_ptr<FakeTarnikViewerDelegate> delegate = std::make_shared<FakeTarnikViewerDelegate>();
    std::shared_ptr<LayoutViewerManager> viewer = std::make_shared<LayoutViewerManager>();
};

// ---- The performance window.

class PerformanceWindowTest : public AuxiliaryWindowsTest {
protected:
    // Returns a configured controller whose window is not yet shown. It works on the fixture's own
    // adapter, so a test can change the figures later through viewer->adapter.
    std::shared_ptr<StreamingPerformanceWindowController> make() {
        auto c = std::make_shared<StreamingPerformanceWindowController>(logger, clock);
        c->configure(viewer, viewer->adapter);
        return c;
    }
    // Time stands still until a test calls advance, which makes the tick checks exact and free of
    // real waiting.
    platform::async::ManualClock clock;
};

TEST_F(PerformanceWindowTest, ShowsTheTransportAndTheFiguresFromLoadingOn) {
    struct Case {
        std::string transport;
        std::optional<std::uint64_t> frameRate, latency;
        std::string shownTransport, shownRate, shownLatency;
    };
    // Absent figures show as 0 with their unit. The lower-case "quic" row pins that the match is
    // case-sensitive: it is not taken for QUIC and ends up with the WS / TCP text.
    const std::vector<Case> cases = {
        {"AUTO", 30, 120, "AUTO", "30 fps", "120 ms"},
        {"QUIC", std::nullopt, std::nullopt, "QUIC / UDP", "0 fps", "0 ms"},
        {"WS", 60, 5, "WS / TCP", "60 fps", "5 ms"},
        {"quic", 1, 1, "WS / TCP", "1 fps", "1 ms"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.transport);
        viewer->adapter->transport = c.transport;
        viewer->adapter->frameRate = c.frameRate;
        viewer->adapter->latency = c.latency;
        auto window = make();
        ASSERT_TRUE(window->showStreamingPerformanceWindow());
        EXPECT_EQ(window->transportState()->stringValue(), c.shownTransport) << "filled before the first tick";
        EXPECT_EQ(window->frameRate()->stringValue(), c.shownRate);
        EXPECT_EQ(window->networkLatency()->stringValue(), c.shownLatency);
        EXPECT_EQ(window->frameRate()->accessibilityLabel(), c.shownRate);
        EXPECT_EQ(window->window()->parentWindow(), viewer->streamingWindow.get());
        EXPECT_EQ(window->window()->level(), ui::windowLevelFloating + 1);
        window->closeStreamingPerformanceWindow();
    }
    // This is still the last recorded call after the final close, so closing asks nothing further
    // of the viewer manager.
    EXPECT_EQ(viewer->calls.back(), "centerWindowOnStreamingWindow false");
}

TEST_F(PerformanceWindowTest, RefreshesEverySecondOnOneTimerUntilClosed) {
    viewer->adapter->frameRate = 10;
    auto window = make();
    ASSERT_TRUE(window->showStreamingPerformanceWindow());
    // Showing twice without closing must not leave two timers running, or each second would bring
    // two refreshes.
    ASSERT_TRUE(window->showStreamingPerformanceWindow());
    EXPECT_EQ(clock.pendingTimers(), 1u) << "showing again restarts the one timer";

    viewer->adapter->frameRate = 25;
    // Stops one millisecond short of the interval: at 999 ms the old 10 fps still stands, and the
    // next millisecond brings the tick that reads 25.
    clock.advance(999ms);
    EXPECT_EQ(window->frameRate()->stringValue(), "10 fps");
    clock.advance(1ms);
    EXPECT_EQ(window->frameRate()->stringValue(), "25 fps");
    // A second tick proves that the timer repeats, and the count after it that repeating does not
    // pile up timers.
    viewer->adapter->frameRate = 26;
    clock.advance(1s);
    EXPECT_EQ(window->frameRate()->stringValue(), "26 fps");
    EXPECT_EQ(clock.pendingTimers(), 1u);

    window->btnClose()->performClick();
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_TRUE(log->contains(Level::info, "Streaming performance window closing"));
    // Five intervals pass with a new figure waiting, so a surviving timer would turn the label
    // into 99 fps.
    viewer->adapter->frameRate = 99;
    clock.advance(5s);
    EXPECT_EQ(window->frameRate()->stringValue(), "26 fps") << "no refresh after closing";
}

TEST_F(PerformanceWindowTest, ClosesWithoutATransportOrAnAdapter) {
    for (std::string transport : {"nil", "(nil)"}) {
        SCOPED_TRACE(transport);
        // The previous pass left a "nil" spelling in the shared adapter, so a usable transport is
        // put back before the next window is shown.
        viewer->adapter->transport = "AUTO";
        auto window = make();
        ASSERT_TRUE(window->showStreamingPerformanceWindow());
        // Makes the window visible first, so that the check after the tick can only pass if the
        // tick closed it.
        window->window()->makeKeyAndOrderFront();
        viewer->adapter->transport = transport;
        clock.advance(1s);
        EXPECT_FALSE(window->window()->isVisible());
        EXPECT_FALSE(window->isTimerRunning());
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }
    // One entry for each spelling: the timer stops with the close, so the error is not logged
    // again.
    EXPECT_EQ(log->count(Level::error, "Transporation Type Not available. Closing the window"), 2);

    // A missing adapter still counts as a handled request: show returns true, but the window stays
    // hidden and no timer starts. Only the missing viewer manager, further down, makes it return
    // false.
    auto window = std::make_shared<StreamingPerformanceWindowController>(logger, clock);
    window->configure(viewer, nullptr);
    EXPECT_TRUE(window->showStreamingPerformanceWindow());
    EXPECT_TRUE(log->contains(Level::error, "Protocol adapter is nil, no performance metrics available"));
    EXPECT_FALSE(window->window()->isVisible());
    EXPECT_EQ(clock.pendingTimers(), 0u);

    auto unconfigured = std::make_shared<StreamingPerformanceWindowController>(logger, clock);
    EXPECT_FALSE(unconfigured->showStreamingPerformanceWindow()) << "no viewer manager";
}

TEST_F(PerformanceWindowTest, ClosingFromAnotherThreadClosesOnTheMainThreadAndLoadsNothing) {
    auto shown = make();
    ASSERT_TRUE(shown->showStreamingPerformanceWindow());
    shown->window()->makeKeyAndOrderFront();
    auto never = make();

    std::thread worker([&] {
        shown->closeStreamingPerformanceWindow();
        never->closeStreamingPerformanceWindow();
    });
    // Both close calls have returned by now, yet the window is still visible, because the work is
    // handed to the main thread and waits until runMainUntil lets it run.
    worker.join();
    EXPECT_TRUE(shown->window()->isVisible()) << "nothing touched on the worker";
    EXPECT_TRUE(platform::async::runMainUntil([&] { return !shown->window()->isVisible(); }, 5s));
    EXPECT_TRUE(platform::async::runMainUntil([&] { return !shown->isTimerRunning(); }, 5s));
    EXPECT_FALSE(never->isWindowLoaded()) << "a window never loaded is not loaded to be closed";
    // Both controllers log the close, including the one whose window was never loaded.
    EXPECT_EQ(log->count(Level::info, "Streaming performance window closed"), 2);
}

// ---- The monitor chooser.

class MonitorChooserTest : public AuxiliaryWindowsTest {
protected:
    // Presents the chooser and brings it to the front, after which its tiles can be clicked. The
    // check in here is an EXPECT, so a refusal is reported but the caller carries on.
    std::shared_ptr<SelectedMonitorsWindowController> open() {
        auto c = std::make_shared<SelectedMonitorsWindowController>(logger);
        c->configure(viewer);
        EXPECT_TRUE(c->presentSelectedMonitorsWindow());
        c->window()->makeKeyAndOrderFront();
        return c;
    }
    // Takes tile numbers as titled on screen, counting from 1, hence the id - 1. A click toggles,
    // so naming a tile twice would leave it unselected; a number outside the row makes at() throw.
    static void choose(SelectedMonitorsWindowController &c, const std::vector<std::uint32_t> &tiles) {
        for (auto id : tiles) {
            c.monitors().at(id - 1)->performClick();
        }
    }
    // Adds the origin to each name, as in "Q@1920,0", so that two screens with the same name can
    // be told apart.
    static Strings names(const std::vector<ScreenEntity> &screens) {
        Strings out;
        for (const auto &s : screens) {
            out.push_back(
                s.screenName + "@" + std::to_string(int(s.frame().minX())) + "," +
                std::to_string(int(s.frame().minY())));
        }
        return out;
    }
};

TEST_F(MonitorChooserTest, TilesStandToScaleInOneRowLeftToRight) {
    // Main is listed first on purpose: it shares x = 0 with Above, so the expected order can't
    // come from keeping the input order.
    setScreens({
        {"Main", {{0, 0}, {1920, 1080}}},
        {"Above", {{0, 1080}, {1920, 1080}}},
        {"Left", {{-1280, 0}, {1280, 1024}}},
    });
    auto c = open();
    ASSERT_EQ(c->monitors().size(), 3u);
    EXPECT_EQ(c->window()->parentWindow(), viewer->streamingWindow.get());
    EXPECT_EQ(c->window()->level(), ui::windowLevelFloating + 1);
    const double box = c->screensBox()->frame().size.width;
    // The three screen widths add up to 5120 and share the box width less 50. With a left margin
    // of 10 and two gaps of 10, the last tile ends 20 before the box's right edge. The comparisons
    // below are exact on doubles, so regrouping this arithmetic may break them through rounding.
    const double scale = (box - 30 - 20) / (1920 + 1920 + 1280);
    Strings order;
    double x = 10;
    for (const auto &tile : c->monitors()) {
        order.push_back(tile->title() + " " + tile->toolTip());
        // The row keeps one fixed height: a screen's real y decides only the order, not where its
        // tile stands.
        EXPECT_EQ(tile->frame().origin, (ui::Point{x, 110.0}));
        EXPECT_EQ(tile->width(), scale * tile->screen().frame().size.width);
        EXPECT_EQ(tile->height(), scale * tile->screen().frame().size.height);
        EXPECT_EQ(tile->superview(), c->screensBox().get());
        x += tile->width() + 10;
    }
    EXPECT_EQ(order, (Strings{"1 Left", "2 Above", "3 Main"})) << "the upper of two at one x first";

    // Zero total width: scale 1.
    setScreens({{"Flat", {{0, 0}, {0, 100}}}});
    // Called directly on the open window. Ending with one tile shows that the earlier three are
    // replaced, not added to. Dividing by the total width of 0 has to be avoided, and at scale 1
    // the height stays 100.
    c->addMonitors();
    ASSERT_EQ(c->monitors().size(), 1u);
    EXPECT_EQ(c->monitors()[0]->height(), 100);
}

TEST_F(MonitorChooserTest, TileClicksMarkTheChoiceAndReopeningClearsIt) {
    setScreens({{"A", {{0, 0}, {1920, 1080}}}, {"B", {{1920, 0}, {1920, 1080}}}});
    auto c = open();
    auto tile = c->monitors()[0];
    tile->performClick();
    EXPECT_TRUE(tile->isSelected());
    EXPECT_EQ(tile->borderWidth(), 1.0);
    tile->performClick();
    EXPECT_EQ(tile->borderWidth(), 0.0);
    // The third click leaves the tile selected, which the focus and reopening steps below depend
    // on.
    tile->performClick();

    c->window()->userChangedKey(false);
    c->window()->makeKeyAndOrderFront();
    EXPECT_TRUE(c->monitors()[0]->isSelected()) << "PCoIP keeps the window and its tiles on focus loss";

    c->onClose();
    EXPECT_FALSE(c->window()->isVisible());
    // Closing raises this flag so that the next opening builds new tiles; that is how the old
    // choice gets cleared.
    EXPECT_TRUE(c->shouldAddMonitors());
    c->presentSelectedMonitorsWindow();
    c->window()->makeKeyAndOrderFront();
    // Reads the tile from the controller again, since the local one belongs to the row from before
    // the close.
    EXPECT_FALSE(c->monitors()[0]->isSelected());
}

TEST_F(MonitorChooserTest, AMivoSessionClosesTheWindowOnFocusLoss) {
    setScreens({{"A", {{0, 0}, {1920, 1080}}}});
    // With this flag on the adapter, losing focus closes the window instead of keeping its tiles.
    viewer->adapter->mivo = true;
    auto c = open();
    c->window()->userChangedKey(false);
    EXPECT_FALSE(c->window()->isVisible());
}

TEST_F(MonitorChooserTest, ApplyChecksCountAndAdjacency) {
    // P Q R S in a row.
    setScreens({
        {"P", {{0, 0}, {1920, 1080}}},
        {"Q", {{1920, 0}, {1920, 1080}}},
        {"R", {{3840, 0}, {1920, 1080}}},
        {"S", {{5760, 0}, {1920, 1080}}},
    });
    struct Case {
        std::string name;
        std::vector<std::uint32_t> tiles;
        std::string error;
        std::string call;
    };
    // Touching in a chain is not enough: in P Q R, P ends at 1920 while R starts at 3840, so that
    // pair fails. Choosing all four is accepted although P and S don't touch, because that choice
    // takes the all-monitors path without the adjacency rule.
    const std::vector<Case> cases = {
        {"one", {1}, "You need to select more than one monitor", ""},
        {"the chain P Q R", {1, 2, 3}, "Selected Screens need to be adjacent", ""},
        {"Q R S", {2, 3, 4}, "Selected Screens need to be adjacent", ""},
        {"Q R", {2, 3}, "", "toggleFullscreenSelectedMonitors"},
        {"all", {1, 2, 3, 4}, "", "toggleFullscreenAllMonitors"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The viewer is shared by all passes, so the calls of the previous case are dropped first.
        viewer->calls.clear();
        auto window = open();
        choose(*window, c.tiles);
        window->onApply();
        EXPECT_EQ(window->lblErrorMessage()->stringValue(), c.error);
        Strings calls;
        // Opening and applying may record other calls too; only the fullscreen requests matter
        // here.
        for (auto &call : viewer->calls) {
            if (call.starts_with("toggle")) {
                calls.push_back(call);
            }
        }
        EXPECT_EQ(calls, c.call.empty() ? Strings{} : Strings{c.call});
        EXPECT_EQ(window->window()->isVisible(), c.call != "toggleFullscreenSelectedMonitors")
            << "only the chosen-monitors path closes the window";
    }
    // The "all" case ran after "Q R", so finding Q and R last shows that the all-monitors path
    // sends no screen list.
    EXPECT_EQ(names(viewer->selectedRequests.back()), (Strings{"Q@1920,0", "R@3840,0"}));
    EXPECT_TRUE(log->contains(Level::debug, "Selected screens: P,Q,R were not adjacent"));
    EXPECT_TRUE(log->contains(Level::debug, "User select apply for the selected monitors: Q,R"));
}

TEST_F(MonitorChooserTest, AdjacencyOfTwoFrames) {
    const ui::Rect a{{0, 0}, {100, 100}};
    struct Case {
        std::string name;
        ui::Rect b;
        bool adjacent;
    };
    // Two frames are adjacent when an edge of one lies on the facing edge of the other and they
    // share a stretch of it, not just a point. At {99, 100}, b sits on a's top edge and shares x
    // from 99 to 100, so one unit is enough; at {100, 100} they meet in a corner only. Frames that
    // overlap without a common edge do not count.
    const std::vector<Case> cases = {
        {"right, same bottom", {{100, 0}, {100, 100}}, true},
        {"left, lower, overlapping", {{-100, -50}, {100, 100}}, true},
        {"right, touching a corner only", {{100, 100}, {100, 100}}, false},
        {"right, below the corner", {{100, -100}, {100, 100}}, false},
        {"above, any overlap", {{99, 100}, {100, 100}}, true},
        {"below, same left", {{0, -100}, {50, 100}}, true},
        {"above, corner only", {{-100, 100}, {100, 100}}, false},
        {"apart", {{300, 0}, {100, 100}}, false},
        {"overlapping, no shared edge", {{50, 50}, {100, 100}}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SelectedMonitorsWindowController::areAdjacent(a, c.b), c.adjacent) << c.name;
    }
}

TEST_F(MonitorChooserTest, TwoMonitorsOfOneModelGiveTheirOwnScreens) {
    setScreens({
        {"Dell U2720Q", {{0, 0}, {1920, 1080}}},
        {"Dell U2720Q", {{1920, 0}, {1920, 1080}}},
        {"Other", {{-1920, 0}, {1920, 1080}}},
    });
    auto c = open();
    // Sorted by x, Other is tile 1 and the two equal names are tiles 2 and 3. A lookup by name
    // alone would return the same screen for both.
    choose(*c, {2, 3});
    EXPECT_EQ(names(c->getSelectedScreens()), (Strings{"Dell U2720Q@0,0", "Dell U2720Q@1920,0"}));
    c->onApply();
    ASSERT_EQ(viewer->selectedRequests.size(), 1u);
    EXPECT_EQ(names(viewer->selectedRequests[0]), (Strings{"Dell U2720Q@0,0", "Dell U2720Q@1920,0"}));

    // A tile whose screen moved away adds nothing.
    c = open();
    choose(*c, {2, 3});
    // The screens change while the tiles stay. The lookup uses the current list, so tile 3, which
    // stood for the screen at 1920, finds no match and is not mistaken for the namesake at 0.
    setScreens({{"Dell U2720Q", {{0, 0}, {1920, 1080}}}, {"Other", {{-1920, 0}, {1920, 1080}}}});
    EXPECT_EQ(names(c->getSelectedScreens()), Strings{"Dell U2720Q@0,0"});
}

TEST_F(MonitorChooserTest, WithoutAViewerManagerOrAWindowNothingIsAsked) {
    setScreens({{"A", {{0, 0}, {1920, 1080}}}, {"B", {{1920, 0}, {1920, 1080}}}});
    auto c = std::make_shared<SelectedMonitorsWindowController>(logger);
    EXPECT_FALSE(c->presentSelectedMonitorsWindow());
    // Presenting was refused, but bringing the window to the front still gives tiles to click, so
    // the apply step below runs with both monitors chosen.
    c->window()->makeKeyAndOrderFront();
    choose(*c, {1, 2});
    c->onApply();
    EXPECT_TRUE(viewer->calls.empty());
    EXPECT_EQ(c->btnClose()->accessibilityLabel(), "Close");

    // With a viewer manager configured, the label goes through translation, which the fake marks
    // with a prefix; without one, the plain text is used.
    auto translated = open();
    EXPECT_EQ(translated->btnClose()->accessibilityLabel(), "translated:Close");
}

// The factory's results are cast down to check which controllers it really made. The performance
// window must stay unloaded until it is needed.
TEST(WindowControllerFactoryTest, MakesThePerformanceAndMonitorWindows) {
    WindowControllerFactory factory;
    auto performance = factory.createStreamingPerformanceWindowController();
    auto chooser = factory.createSelectedMonitorsWindowController();
    ASSERT_TRUE(std::dynamic_pointer_cast<StreamingPerformanceWindowController>(performance));
    ASSERT_TRUE(std::dynamic_pointer_cast<SelectedMonitorsWindowController>(chooser));
    EXPECT_EQ(
        std::dynamic_pointer_cast<SelectedMonitorsWindowController>(chooser)->window()->identifier(),
        "SelectedMonitorsWindow");
    EXPECT_FALSE(std::dynamic_pointer_cast<StreamingPerformanceWindowController>(performance)->isWindowLoaded());
    // This test has no fixture and so no TearDown, and must reset the shared application itself.
    ui::Application::shared().resetForTesting();
}

} // namespace viewer::auxiliarywindowstest
