#include "viewer/DisplayLayoutManager.h"

#include "viewer/ScreenList.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerError.h"

#include "support/FakeLayoutPeers.h"
#include "support/FakeTarnikViewerDelegate.h"

#include "protocols/DisplayHead.h"
#include "protocols/DisplayLayout.h"
#include "protocols/DisplayLayoutPair.h"

#include "platform/testing/RecordingHandler.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace viewer::displaylayoutmanagertest {

using namespace viewer::testsupport;
using platform::logging::Level;
namespace ui = platform::ui;
using Strings = std::vector<std::string>;
using protocols::FullScreenMode;

struct ScreenSpec {
    std::string name;
    ui::Rect frame;
    double scale = 1.0;
};

void setScreens(const std::vector<ScreenSpec> &specs) {
    std::vector<std::shared_ptr<ui::Screen>> screens;
    for (const auto &s : specs) {
        screens.push_back(std::make_shared<ui::Screen>(s.name, s.frame, s.frame, s.scale));
    }
    ui::Application::shared().setScreens(std::move(screens));
}

std::shared_ptr<protocols::DisplayHead>
head(std::string name, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, int index = 0) {
    return std::make_shared<protocols::DisplayHead>(std::move(name), index, true, x, y, w, h, 96);
}

std::shared_ptr<protocols::DisplayLayout> layoutOf(std::vector<std::shared_ptr<protocols::DisplayHead>> heads) {
    return std::make_shared<protocols::DisplayLayout>(std::move(heads));
}

// "x,y wxh" per head.
Strings headTexts(const std::shared_ptr<protocols::DisplayLayout> &layout) {
    Strings out;
    for (const auto &h : layout->heads) {
        out.push_back(
            std::to_string(h->x) + "," + std::to_string(h->y) + " " + std::to_string(h->width) + "x" +
            std::to_string(h->height));
    }
    return out;
}

Strings ids(const std::vector<std::shared_ptr<IStreamingWindowController>> &windows) {
    Strings out;
    for (const auto &w : windows) {
        out.push_back(w->controllerId());
    }
    return out;
}

std::shared_ptr<const ViewerDisplayResolution> fixed(double w, double h) {
    return std::make_shared<ViewerDisplayResolution>("fixed", 1, ViewerDisplayResolution::Size{w, h});
}

class DisplayLayoutManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        setScreens({{"Left", {{0, 0}, {1920, 1080}}}, {"Right", {{1920, 0}, {1920, 1080}}}});
        viewer->delegate = delegate;
        viewer->adapter->journal = &journal;
        viewer->factory->journal = &journal;
        manager->configure(viewer);
    }
    void TearDown() override {
        manager.reset();
        ui::Application::shared().resetForTesting();
    }

    ScreenEntity entity(const std::string &name) {
        for (auto &s : getAllScreenEntities()) {
            if (s.screenName == name) {
                return s;
            }
        }
        ADD_FAILURE() << "no screen " << name;
        return ScreenEntity::empty();
    }
    // A window made by the factory, on the named screen.
    std::shared_ptr<LayoutStreamingWindowController> window(const std::string &screen, bool main, bool full = false) {
        viewer->factory->screens = getAllScreenEntities();
        auto e = entity(screen);
        auto w = std::dynamic_pointer_cast<LayoutStreamingWindowController>(
            viewer->factory->createStreamingWindowController(e.frame().origin, main, viewer, e.frame().size));
        w->fullscreen = full;
        return w;
    }
    // The main window of a new windowed session on the left screen.
    std::shared_ptr<LayoutStreamingWindowController> startWindowed() {
        viewer->factory->screens = getAllScreenEntities();
        manager->createMainController(ui::Point{0, 0}, {1024, 768});
        return viewer->factory->made.back();
    }
    // Multi-monitor mode over the named screens, windows created by a first request.
    void enterMultiMonitor(const Strings &names) {
        std::vector<ScreenEntity> chosen;
        for (const auto &n : names) {
            chosen.push_back(entity(n));
        }
        viewer->factory->screens = getAllScreenEntities();
        manager->enterMultiMonitorMode(chosen);
        manager->sendRequestNewLayout(true);
    }

    std::shared_ptr<::testsupport::RecordingHandler> log;
    platform::logging::Logger logger = ::testsupport::recordingLogger(log);
    Strings journal;
    std::shared_ptr<FakeTarnikViewerDelegate> delegate = std::make_shared<FakeTarnikViewerDelegate>();
    std::shared_ptr<LayoutViewerManager> viewer = std::make_shared<LayoutViewerManager>();
    std::unique_ptr<DisplayLayoutManager> manager = std::make_unique<DisplayLayoutManager>(logger);
};

using DisplayLayoutManagerDeathTest = DisplayLayoutManagerTest;

TEST_F(DisplayLayoutManagerDeathTest, StopsTheProgramWhenUsedBeforeConfigureOrOffTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DisplayLayoutManager unconfigured(logger);
    EXPECT_DEATH(unconfigured.sendRequestNewLayout(false), "ViewerManager has been not configured!");
    EXPECT_DEATH(
        {
            std::thread t([&] { (void)manager->windowControllers(); });
            t.join();
        },
        "off the main thread");
}

TEST_F(DisplayLayoutManagerTest, MultiMonitorRequestsByScreenCountWindowsAndProgress) {
    auto main = startWindowed();
    main->received = head("Left", 0, 0, 1024, 768, 0);
    journal.clear();

    // One screen: nothing happens.
    manager->enterMultiMonitorMode({entity("Left")});
    manager->sendRequestNewLayout(true);
    EXPECT_TRUE(log->contains(
        Level::warning,
        "Request display layout for multi-monitor was not sent, since requested screens count is less than 2."));
    EXPECT_EQ(journal, Strings{});
    EXPECT_EQ(ids(manager->windowControllers()), Strings{"w1"});

    // Two screens: the main window closes without stopping the stream, two full-screen windows, then the request.
    enterMultiMonitor({"Left", "Right"});
    EXPECT_EQ(
        journal,
        (Strings{
            "adapter clearDisplayBuffer 0",
            "w1 prepareForClose",
            "w1 close",
            "w2 enterFullscreen Left",
            "w3 enterFullscreen Right",
            "adapter requestNewLayout multi",
        }));
    EXPECT_EQ(ids(manager->windowControllers()), (Strings{"w2", "w3"}));
    EXPECT_EQ(manager->mainWindowController()->controllerId(), "w2");
    EXPECT_EQ(viewer->factory->made[2]->origin, (ui::Point{1920, 0}));
    EXPECT_EQ(viewer->factory->made[2]->createdSize, (ui::Size{1920, 1080}));
    EXPECT_EQ(manager->getFullScreenMode(), FullScreenMode::fullscreenMultiMonitor);

    // Again, with the windows there: sent without new windows.
    journal.clear();
    manager->sendRequestNewLayout(true);
    EXPECT_TRUE(log->contains(Level::debug, "Already in multi-monitor mode, no need to create new controllers"));
    EXPECT_EQ(journal, Strings{"adapter requestNewLayout multi"});
    EXPECT_EQ(viewer->factory->made.size(), 3u);

    // In progress: ignored. A single-screen request in multi-monitor mode: ignored, no error.
    journal.clear();
    manager->beginDisplayLayoutRequest();
    manager->sendRequestNewLayout(true);
    manager->sendRequestNewLayout(false);
    EXPECT_EQ(journal, Strings{});
    EXPECT_TRUE(log->contains(
        Level::warning,
        "Request display layout for multi-monitor mode is already in progress, ignore the new layout request."));
    EXPECT_TRUE(log->contains(Level::warning, "requestNewLayout is ignored since multi-monitor-mode is true."));
}

TEST_F(DisplayLayoutManagerTest, EveryRequestReadsTheMaximumAfreshAndFailsWithoutAnAdapter) {
    startWindowed();
    viewer->adapter->maxResolution = ui::Size{3840, 2160};
    viewer->adapter->onRequestNewLayout = [](bool) { throw std::runtime_error("refused"); };
    const auto received = layoutOf({head("Left", 0, 0, 1024, 768)});
    (void)manager->updateReceivedDisplayLayout(received);
    manager->beginDisplayLayoutRequest();
    EXPECT_THROW(manager->sendRequestNewLayout(false), std::runtime_error) << "the adapter's error reaches the caller";
    EXPECT_EQ(manager->receivedDisplayLayout(), received) << "refused before it went out: the remote side keeps it";
    viewer->adapter->onRequestNewLayout = nullptr;
    manager->sendRequestNewLayout(false);
    EXPECT_EQ(manager->receivedDisplayLayout(), nullptr) << "one that went out waits for the layout it brings";
    EXPECT_TRUE(
        log->contains(Level::warning, "requestNewLayout already in progress, ignoring sending a new layout request."));
    EXPECT_TRUE(log->contains(
        Level::info, "The maxHeadWidth is 3840.0 and maxHeadHeight is 2160.0 for the display resolution."));
    ASSERT_TRUE(manager->maxDisplayResolution());
    EXPECT_EQ(manager->maxDisplayResolution()->name(), "Max Resolution");

    viewer->adapter->maxResolution = ui::Size{1920, 1200};
    manager->enterMultiMonitorMode({});
    manager->sendRequestNewLayout(false); // ignored, yet the maximum is read again
    EXPECT_EQ(manager->maxDisplayResolution()->size()->width, 1920);

    manager->exitMultiMonitorMode();
    viewer->adapter.reset();
    try {
        manager->sendRequestNewLayout(false);
        ADD_FAILURE() << "no error";
    } catch (const ViewerError &e) {
        EXPECT_EQ(e.message(), "Protocol adapter is nil, hence new layout cannot be requested!");
    }
    EXPECT_EQ(manager->maxDisplayResolution(), nullptr);
    EXPECT_TRUE(log->contains(
        Level::warning, "ProtocolAdapter or maxDisplayResolution is nil. Cannot populate display resolution."));
}

TEST_F(DisplayLayoutManagerTest, ARefusedRequestBringsBackTheLayoutReceivedBeforeIt) {
    startWindowed();
    const auto first = layoutOf({head("Left", 0, 0, 1024, 768)});
    (void)manager->updateReceivedDisplayLayout(first);
    EXPECT_FALSE(manager->restoreDisplayLayoutOfRefusedRequest()) << "no request waits for its layout";
    manager->sendRequestNewLayout(false);
    manager->sendRequestNewLayout(false); // while the first waits
    EXPECT_EQ(manager->receivedDisplayLayout(), nullptr);
    EXPECT_TRUE(manager->restoreDisplayLayoutOfRefusedRequest());
    EXPECT_EQ(manager->receivedDisplayLayout(), first);
    EXPECT_TRUE(manager->restoreDisplayLayoutOfRefusedRequest()) << "the second refused as well";
    EXPECT_EQ(manager->receivedDisplayLayout(), first);

    manager->sendRequestNewLayout(false);
    const auto second = layoutOf({head("Left", 0, 0, 1280, 720)});
    (void)manager->updateReceivedDisplayLayout(second);
    EXPECT_FALSE(manager->restoreDisplayLayoutOfRefusedRequest()) << "a layout answered: a failure is the layout's";
    EXPECT_EQ(manager->receivedDisplayLayout(), second);
}

TEST_F(DisplayLayoutManagerTest, FullScreenModeAndToolbarAnswersByWindows) {
    EXPECT_EQ(manager->getFullScreenMode(), FullScreenMode::windowed);
    EXPECT_FALSE(manager->areAllToolbarsVisible());
    EXPECT_TRUE(manager->setToolbarVisibility(true));
    EXPECT_FALSE(manager->isMainWindowVisible());

    auto main = startWindowed();
    EXPECT_EQ(manager->getFullScreenMode(), FullScreenMode::windowed);
    main->fullscreen = true;
    EXPECT_EQ(manager->getFullScreenMode(), FullScreenMode::fullscreen);
    EXPECT_TRUE(manager->areAllToolbarsVisible());
    main->acceptsToolbarVisibility = false;
    EXPECT_FALSE(manager->setToolbarVisibility(false));
}

TEST_F(DisplayLayoutManagerTest, ClosingAllWithAndWithoutStoppingAndTheSecondaryOnes) {
    struct Case {
        bool stop;
        Strings journal;
    };
    const std::vector<Case> cases = {
        {false, {"w1 prepareForClose", "w1 close", "adapter clearDisplayBuffer 1", "w2 prepareForClose", "w2 close"}},
        {true, {"w1 close", "adapter clearDisplayBuffer 1", "w2 close"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stop);
        manager = std::make_unique<DisplayLayoutManager>(logger);
        manager->configure(viewer);
        viewer->factory->made.clear();
        enterMultiMonitor({"Left", "Right"});
        viewer->factory->made[1]->received = head("Right", 0, 0, 1, 1, 1);
        journal.clear();
        manager->closeAllWindowControllers(c.stop);
        EXPECT_TRUE(manager->windowControllers().empty());
        EXPECT_EQ(journal, c.journal) << "no buffer clear for a window without a received head";
    }

    manager = std::make_unique<DisplayLayoutManager>(logger);
    manager->configure(viewer);
    viewer->factory->made.clear();
    enterMultiMonitor({"Left", "Right"});
    journal.clear();
    manager->closeSecondaryWindowControllers();
    EXPECT_EQ(journal, (Strings{"w2 prepareForClose", "w2 close"}));
    EXPECT_EQ(ids(manager->windowControllers()), Strings{"w1"});
}

TEST_F(DisplayLayoutManagerTest, CreatingTheMainWindowClosesTheOldMainOnly) {
    enterMultiMonitor({"Left", "Right"});
    journal.clear();
    manager->createMainController(std::nullopt, {1024, 768});
    EXPECT_EQ(journal, (Strings{"w1 prepareForClose", "w1 close", "w3 showWindow"}))
        << "the secondary is dropped, not closed; the new main window is on screen";
    EXPECT_EQ(ids(manager->windowControllers()), Strings{"w3"});
    EXPECT_TRUE(log->contains(
        Level::info,
        "Restore Main Streaming Window Location { origin: nil, contentSize: (1024.0, 768.0) } for MultiMonitor Mode"));
}

TEST_F(DisplayLayoutManagerTest, CompletingReportsTheRequestedResolutionAndAbandoningKeepsTheCurrent) {
    manager->beginDisplayLayoutRequest();
    manager->completeDisplayLayoutRequest();
    EXPECT_FALSE(manager->isRequestDisplayLayoutInProgress());
    EXPECT_EQ(manager->currentDisplayResolution(), nullptr);
    EXPECT_EQ(
        delegate->calls,
        Strings{
            "onDisplayResolutionChangeUpdated " + ViewerDisplayResolution::AdaptiveDisplayResolution()->description()});

    auto hd = fixed(1920, 1080);
    manager->setRequestedDisplayResolution(hd);
    manager->beginDisplayLayoutRequest();
    manager->completeDisplayLayoutRequest();
    EXPECT_EQ(manager->currentDisplayResolution(), hd);

    delegate->calls.clear();
    manager->setRequestedDisplayResolution(fixed(800, 600));
    manager->beginDisplayLayoutRequest();
    manager->abandonDisplayLayoutRequest();
    EXPECT_FALSE(manager->isRequestDisplayLayoutInProgress());
    EXPECT_EQ(manager->currentDisplayResolution(), hd);
    EXPECT_EQ(delegate->calls, Strings{});
}

TEST_F(DisplayLayoutManagerTest, FollowsScreenChangesUntilDestroyed) {
    auto main = startWindowed();
    main->calls.clear();
    setScreens({{"Only", {{0, 0}, {2560, 1440}}}});
    EXPECT_EQ(main->calls, Strings{"refreshToolbar"});
    EXPECT_TRUE(log->contains(Level::debug, "Screen configuration changed. Number of screens: 1"));

    manager.reset();
    main->calls.clear();
    setScreens({{"Left", {{0, 0}, {1920, 1080}}}});
    EXPECT_EQ(main->calls, Strings{}) << "a destroyed manager is not told (and not touched)";
}

// ---- The layout that is requested.

TEST_F(DisplayLayoutManagerTest, OneWindowWithItsOwnOrTheRequestedSize) {
    struct Case {
        std::string name;
        std::shared_ptr<const ViewerDisplayResolution> requested;
        double scale;
        bool allowed;
        std::string head;
        bool scaling;
    };
    const std::vector<Case> cases = {
        {"content at 2x", nullptr, 2.0, true, "0,0 2560x1440", true},
        {"requested at 2x", fixed(1920, 1080), 2.0, true, "0,0 3840x2160", true},
        {"requested, not dense", fixed(1920, 1080), 2.0, false, "0,0 1920x1080", false},
        {"truncated before the factor", fixed(1600.7, 900.2), 2.0, true, "0,0 3200x1800", true},
        {"scale 1 never scales", nullptr, 1.0, true, "0,0 1280x720", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto main = startWindowed();
        main->content = {1280, 720};
        main->streamingView = {1000, 500};
        main->scale = c.scale;
        std::vector<ui::Size> asked;
        viewer->allowsHighDpi = [&](ui::Size s) {
            asked.push_back(s);
            return c.allowed;
        };
        manager->setRequestedDisplayResolution(c.requested);
        auto pair = manager->getDisplayLayoutPair(false);
        ASSERT_TRUE(pair);
        EXPECT_EQ(headTexts(pair->displayLayout), Strings{c.head});
        EXPECT_EQ(pair->displayScaling, c.scaling);
        EXPECT_EQ(asked, (std::vector<ui::Size>{{c.scale * 1000, c.scale * 500}})) << "the streaming view decides";
        EXPECT_EQ(main->requested, pair->displayLayout->heads[0]);
        EXPECT_EQ(ids(manager->windowControllers()), Strings{main->id});
    }
}

TEST_F(DisplayLayoutManagerTest, OneFullScreenWindowDeductsWhatIsOutsideItsContentAndClamps) {
    setScreens({{"Dense", {{0, 0}, {2560, 1440}}, 2.0}});
    struct Case {
        std::string name;
        double outside;
        double scale;
        std::string head;
    };
    const std::vector<Case> cases = {
        {"dense", 40, 2.0, "0,0 5120x2800"},
        // No height left is no head smaller than the least remote display.
        {"content taller than the screen", 2000, 2.0, "0,0 5120x600"},
        {"past 32 bits", 0, 4e6, "0,0 4294967295x4294967295"},
    };
    viewer->allowsHighDpi = [](ui::Size) { return true; };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        viewer->factory->screens = getAllScreenEntities();
        manager->createMainController(ui::Point{0, 0}, {2560, 1440});
        auto w = viewer->factory->made.back();
        w->fullscreen = true;
        w->outside = c.outside;
        w->scale = c.scale;
        auto pair = manager->getDisplayLayoutPair(false);
        ASSERT_TRUE(pair);
        EXPECT_EQ(headTexts(pair->displayLayout), Strings{c.head});
        EXPECT_TRUE(pair->displayScaling);
        EXPECT_EQ(pair->displayLayout->heads[0]->name, "Dense");
        EXPECT_EQ(pair->displayLayout->heads[0]->receivedIndex, -1);
    }
}

TEST_F(DisplayLayoutManagerTest, AMultiMonitorRequestAnsweredWhileWindowedDescribesTheMainWindow) {
    enterMultiMonitor({"Left", "Right"});
    for (auto &w : viewer->factory->made) {
        w->fullscreen = false;
    }
    auto pair = manager->getDisplayLayoutPair(true);
    ASSERT_TRUE(pair);
    EXPECT_EQ(headTexts(pair->displayLayout), Strings{"0,0 1920x1080"});
    EXPECT_EQ(ids(manager->windowControllers()), Strings{"w1"});
}

TEST_F(DisplayLayoutManagerTest, MultiMonitorHeadsStandInScreenOrder) {
    enterMultiMonitor({"Right", "Left"});
    auto pair = manager->getDisplayLayoutPair(true);
    ASSERT_TRUE(pair);
    EXPECT_EQ(headTexts(pair->displayLayout), (Strings{"0,0 1920x1080", "1920,0 1920x1080"}));
    EXPECT_EQ(pair->displayLayout->heads[0]->name, "Left");
    EXPECT_EQ(ids(manager->windowControllers()), (Strings{"w2", "w1"})) << "left to right";
    EXPECT_FALSE(pair->displayScaling) << "scale 1.0";
}

TEST_F(DisplayLayoutManagerTest, RepeatedMultiMonitorRequestsGiveTheSameHeadsAndKeepEveryWindow) {
    struct Case {
        std::string name;
        std::vector<ScreenSpec> screens;
        Strings heads;
    };
    const std::vector<Case> cases = {
        {"side by side, unequal heights",
         {{"A", {{0, 0}, {1920, 1080}}}, {"B", {{1920, 0}, {2560, 1440}}}, {"C", {{-1280, 0}, {1280, 1024}}}},
         {"0,416 1280x1024", "1280,360 1920x1080", "3200,0 2560x1440"}},
        {"stacked",
         {{"Low", {{0, 0}, {1920, 1080}}}, {"High", {{0, 1080}, {1920, 1080}}}},
         {"0,1080 1920x1080", "0,0 1920x1080"}},
        {"no primary",
         {{"P", {{10, 0}, {1920, 1080}}}, {"Q", {{1930, 0}, {1920, 1080}}}},
         {"0,0 1920x1080", "1920,0 1920x1080"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        manager = std::make_unique<DisplayLayoutManager>(logger);
        manager->configure(viewer);
        viewer->factory->made.clear();
        setScreens(c.screens);
        Strings names;
        for (const auto &s : c.screens) {
            names.push_back(s.name);
        }
        enterMultiMonitor(names);
        const auto windows = viewer->factory->made;
        for (int request = 0; request < 3; ++request) {
            SCOPED_TRACE(request);
            auto pair = manager->getDisplayLayoutPair(true);
            ASSERT_TRUE(pair);
            auto texts = headTexts(pair->displayLayout);
            std::sort(texts.begin(), texts.end());
            auto expected = c.heads;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(texts, expected);
            EXPECT_EQ(manager->windowControllers().size(), windows.size());
            for (const auto &w : windows) {
                EXPECT_TRUE(w->requested);
                EXPECT_EQ(w->requested->name, w->screen.screenName) << "each window describes its own screen";
            }
            for (std::size_t i = 0; i < manager->multiMonitorScreens().size(); ++i) {
                EXPECT_EQ(manager->multiMonitorScreens()[i].frame(), c.screens[i].frame)
                    << "the stored screens keep their frames";
            }
        }
    }
    EXPECT_TRUE(log->contains(Level::warning, "getPrimaryScreen for all screens failed"));
}

TEST_F(DisplayLayoutManagerTest, AScreenWithoutAWindowGivesNoLayout) {
    enterMultiMonitor({"Left", "Right"});
    viewer->factory->made[1]->screen = entity("Left");
    EXPECT_EQ(manager->getDisplayLayoutPair(true), nullptr);
    EXPECT_TRUE(log->containsPrefix(Level::error, "Could not find target controller for screen: {"));
}

TEST(DisplayHeadFieldTest, TruncatesAndClamps) {
    EXPECT_EQ(toHeadField(1600.7), 1600u);
    EXPECT_EQ(toHeadField(-3), 0u);
    EXPECT_EQ(toHeadField(std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ(toHeadField(4294967296.0), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(toHeadField(1e300), std::numeric_limits<std::uint32_t>::max());
}

// ---- Received layouts.

TEST_F(DisplayLayoutManagerTest, RejectsLayoutsThatDoNotFitTheWindows) {
    auto main = startWindowed();
    struct Case {
        std::string name;
        int heads;
        bool adapter;
        Strings errors;
    };
    const std::vector<Case> cases = {
        {"five heads", 5, true, {"Number of monitors: 4 is less than received topologies count: 5"}},
        {"no adapter", 2, false, {"Number of monitors: 1 is less than received topologies count: 2"}},
        {"two heads, one window",
         2,
         true,
         {"Requested display heads does not match with received display heads",
          "Layout mappings cannot be done, since display heads' count: 2 and target controllers' count: 0 are not "
          "the same"}},
        {"empty", 0, true, {"Something went wrong, monitor count should be 1 in Single-Monitor mode!"}},
    };
    auto adapter = viewer->adapter;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        viewer->adapter = c.adapter ? adapter : nullptr;
        std::vector<std::shared_ptr<protocols::DisplayHead>> heads;
        for (int i = 0; i < c.heads; ++i) {
            heads.push_back(head("H", i * 1920, 0, 1920, 1080, i));
        }
        auto layout = layoutOf(heads);
        EXPECT_TRUE(manager->updateReceivedDisplayLayout(layout).empty());
        EXPECT_EQ(log->messages(Level::error), c.errors);
        EXPECT_EQ(manager->receivedDisplayLayout(), layout) << "kept although rejected";
        // The session's figures read it from a worker thread.
        std::shared_ptr<protocols::DisplayLayout> seen;
        std::thread([&] { seen = manager->receivedDisplayLayout(); }).join();
        EXPECT_EQ(seen, layout);
    }

    viewer->adapter = adapter;
    enterMultiMonitor({"Left", "Right"});
    log->clear();
    EXPECT_TRUE(manager->updateReceivedDisplayLayout(layoutOf({})).empty());
    EXPECT_TRUE(log->contains(
        Level::error, "Something went wrong, monitor count should be greater than 1 in Multi-Monitor mode!"));
}

TEST_F(DisplayLayoutManagerTest, OneWindowTakesTheRequestedSizeOrTheReceivedOne) {
    auto main = startWindowed();
    struct Case {
        std::string name;
        std::shared_ptr<const ViewerDisplayResolution> requested;
        bool highDpi;
        double scale;
        std::uint32_t w, h;
        std::string call;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"requested", fixed(1920, 1080), false, 1.0, 1918, 1080, "updateStreamingViewSize 1920x1080 fixed", true},
        {"adaptive", nullptr, false, 1.0, 1918, 1080, "updateStreamingViewSize 1918x1080 adaptive", false},
        {"dense", nullptr, true, 2.0, 3840, 2160, "updateStreamingViewSize 1920x1080 adaptive", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        main->calls.clear();
        manager->setRequestedDisplayResolution(c.requested);
        viewer->highDpiMode = c.highDpi;
        main->scale = c.scale;
        auto h = head("Left", 0, 0, c.w, c.h);
        EXPECT_EQ(ids(manager->updateReceivedDisplayLayout(layoutOf({h}))), Strings{main->id});
        EXPECT_EQ(main->received, h);
        EXPECT_EQ(main->calls, Strings{c.call});
        EXPECT_EQ(
            log->contains(
                Level::info,
                "Requested Resolution: (1920.0, 1080.0) is not exactly the same as Received Resolution:(1918.0, "
                "1080.0) from protocol"),
            c.logged);
    }
    viewer->highDpiMode = false;
    main->acceptsSize = false;
    EXPECT_EQ(manager->updateReceivedDisplayLayout(layoutOf({head("Left", 0, 0, 800, 600)})).size(), 1u);
    EXPECT_TRUE(
        log->containsPrefix(Level::error, "updateStreamingViewSize to (800.0, 600.0) failed for displayHead: "));
}

TEST_F(DisplayLayoutManagerTest, MatchesReceivedHeadsWithTheRequestedOnes) {
    setScreens({{"A", {{0, 0}, {1920, 1080}}}, {"B", {{1920, 0}, {1920, 1080}}}, {"C", {{3840, 0}, {1920, 1080}}}});
    struct Controller {
        std::string screen;
        std::shared_ptr<protocols::DisplayHead> requested; // null: made from the screen
    };
    struct Case {
        std::string name;
        std::vector<Controller> controllers;
        std::vector<std::shared_ptr<protocols::DisplayHead>> received;
        Strings result; // window ids in received order
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"same x, any order",
         {{"A", head("A", 0, 0, 1920, 1080)},
          {"B", head("B", 1920, 0, 1920, 1080)},
          {"C", head("C", 3840, 0, 1920, 1080)}},
         {head("r", 3840, 0, 1920, 1080, 0), head("r", 0, 0, 1920, 1080, 1), head("r", 1920, 0, 1920, 1080, 2)},
         {"w3", "w1", "w2"},
         "with Resolution Match X."},
        {"stacked, size unmatched: the first y",
         {{"A", head("A", 0, 1080, 1920, 1080)}, {"B", head("B", 0, 0, 1920, 1080)}},
         {head("r", 0, 500, 1000, 1000), head("r", 1920, 0, 1000, 1000)},
         {"w2", "w1"},
         "with Match X and First Y."},
        {"closest",
         {{"A", head("A", 0, 0, 1920, 1080)}, {"B", head("B", 1920, 0, 1920, 1080)}},
         {head("r", 1900, 0, 1920, 1080), head("r", 10, 5, 1920, 1080)},
         {"w2", "w1"},
         "with Closest Match X and First Y."},
        {"without a requested head",
         {{"A", nullptr}, {"C", nullptr}},
         {head("r", 3840, 0, 1920, 1080), head("r", 0, 0, 1920, 1080)},
         {"w2", "w1"},
         "with Resolution Match X."},
        {"a window is paired once",
         {{"A", head("A", 0, 0, 1920, 1080)}, {"B", head("B", 1920, 0, 1920, 1080)}},
         {head("r", 0, 0, 1920, 1080), head("r", 0, 0, 1920, 1080)},
         {"w1", "w2"},
         "with Closest Match X and First Y."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        manager = std::make_unique<DisplayLayoutManager>(logger);
        manager->configure(viewer);
        viewer->factory->made.clear();
        log->clear();
        // Windows in full screen on their screens, through the manager's own multi-monitor request.
        Strings names;
        for (const auto &ctl : c.controllers) {
            names.push_back(ctl.screen);
        }
        enterMultiMonitor(names);
        for (std::size_t i = 0; i < c.controllers.size(); ++i) {
            viewer->factory->made[i]->requested = c.controllers[i].requested;
        }
        auto result = manager->updateReceivedDisplayLayout(layoutOf(c.received));
        EXPECT_EQ(ids(result), c.result) << ::testing::PrintToString(log->lines());
        for (std::size_t i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i]->getReceivedDisplayHead(), c.received[i]);
        }
        const auto lines = log->lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](auto &l) {
            return l.find(c.logged) != std::string::npos;
        })) << c.logged;
        EXPECT_TRUE(
            log->containsPrefix(Level::info, "==> Display Layout matched following screen and display heads <<==\n"));
    }
}

} // namespace viewer::displaylayoutmanagertest
