/*
 * Exercises the views that show a remote desktop: a clip view that centres a small document, a
 * composite view that picks its drawing surface by protocol name, and a frame view with its own
 * pixel buffer, cursor and frame counter. The fixture attaches a recording viewer manager to each
 * composite view, a test then drives the public calls and reads back frames, counters and log
 * messages. The manager stays shared after the view is made, so changing one of its fields affects
 * the view's next call, which the high-DPI test relies on. The clip view and the frame counter are
 * tested directly, without the fixture.
 */
#include "viewer/streaming/CenteredClipView.h"
#include "viewer/streaming/MTStreamingView.h"
#include "viewer/streaming/StreamingContainerView.h"
#include "viewer/streaming/StreamingTransitionView.h"
#include "viewer/streaming/StreamingViewImpl.h"

#include "support/RecordingViewerManager.h"

#include "platform/testing/AllocationCount.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/ui/FrameSurface.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
using platform::logging::Level;
namespace ui = platform::ui;

// On an axis where the document is smaller, the origin becomes minus half the spare room: (1000 -
// 800) / 2 gives x = -100 and (700 - 600) / 2 gives y = -50. An axis that is as large or larger
// keeps the proposed 0.
TEST(CenteredClipView, KeepsASmallerDocumentInTheMiddleOnEachAxisOnItsOwn) {
    struct Case {
        const char *name;
        bool document;
        ui::Size size;
        ui::Point want;
    };
    const Case kCases[] = {
        {"smaller on both axes", true, {800, 600}, {-100, -50}},
        {"wider: x scrolls", true, {1200, 600}, {0, -50}},
        {"exactly as large", true, {1000, 700}, {0, 0}},
        {"no document", false, {}, {0, 0}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        auto clip = std::make_shared<CenteredClipView>(ui::Rect{{0, 0}, {1000, 700}});
        if (c.document) {
            clip->setDocumentView(std::make_shared<ui::View>(ui::Rect{{0, 0}, c.size}));
        }
        // The proposed rectangle starts at the origin, so an offset in the answer can only come
        // from centring. The visible size has to come back unchanged.
        EXPECT_EQ(clip->constrainBoundsRect({{0, 0}, {1000, 700}}), (ui::Rect{c.want, {1000, 700}}));
        EXPECT_EQ(clip->boundsOrigin(), c.document ? c.want : ui::Point{});
    }
    // The document growing past the visible area gives the platform's origin back.
    auto clip = std::make_shared<CenteredClipView>(ui::Rect{{0, 0}, {1000, 700}});
    auto document = std::make_shared<ui::View>(ui::Rect{{0, 0}, {800, 600}});
    clip->setDocumentView(document);
    // The document grows after it was installed, so the clip view has to follow the frame change
    // by itself; the origin left from centring, (-100, -50), would otherwise keep an empty margin.
    document->setFrame({{0, 0}, {1600, 900}});
    EXPECT_EQ(clip->boundsOrigin(), (ui::Point{0, 0}));
    clip->scrollToPoint({5000, 100});
    // x is limited to the last full page, 1600 - 1000 = 600. y may go up to 900 - 700 = 200, so
    // the requested 100 is kept.
    EXPECT_EQ(clip->boundsOrigin(), (ui::Point{600, 100}));
}

class StreamingViewTest : public ::testing::Test {
protected:
    // The name goes into the manager before the manager is attached, so it is in place when the
    // view first sees it. Views made earlier in the same test share that manager and its new name.
    std::shared_ptr<StreamingViewImpl> viewFor(const std::string &protocol) {
        manager->protocolName = protocol;
        auto view = StreamingViewImpl::create({{0, 0}, {800, 600}}, logger);
        view->setViewerManager(manager);
        return view;
    }

    std::shared_ptr<::testsupport::RecordingHandler> log;
    // Must stay declared after log: members are initialised in order of declaration, and
    // recordingLogger fills log with the handler the tests read.
    platform::logging::Logger logger = ::testsupport::recordingLogger(log);
    std::shared_ptr<RecordingViewerManager> manager = std::make_shared<RecordingViewerManager>();
};

TEST_F(StreamingViewTest, ShowsMivoInTheContainersSurfaceAndPcoipInTheFrameView) {
    auto mivo = viewFor("MIVO");
    ASSERT_EQ(mivo->subviews().size(), 3u);
    EXPECT_EQ(mivo->subviews().back(), mivo->metalView()) << "the frame view is on top";
    EXPECT_EQ(mivo->getStreamingView(), mivo->streamingContainerView()->innerView());
    // The frame view lies on top, so it has to be hidden or it would cover the container's
    // surface. It also offers no display buffer in this mode.
    EXPECT_TRUE(mivo->metalView()->isHidden());
    EXPECT_FALSE(mivo->streamingContainerView()->isHidden());
    EXPECT_EQ(mivo->getDisplayBuffer(), nullptr);

    // The protocol name is matched without regard to case, so each spelling must select the frame
    // view and hide the container.
    for (const char *name : {"PCOIP", "pcoip", "PCoIP"}) {
        SCOPED_TRACE(name);
        auto pcoip = viewFor(name);
        EXPECT_EQ(pcoip->getStreamingView(), pcoip->metalView());
        EXPECT_TRUE(pcoip->streamingContainerView()->isHidden());
        EXPECT_FALSE(pcoip->metalView()->isHidden());
    }

    // With no manager attached there is no protocol name to go by, and the view falls back to the
    // container's surface.
    auto alone = StreamingViewImpl::create({{0, 0}, {800, 600}}, logger);
    EXPECT_EQ(alone->getStreamingView(), alone->streamingContainerView()->innerView());
    alone->updateStreamingViewFrame({{0, 0}, {64, 32}}, 1);
    alone->drawFrame();
    EXPECT_EQ(alone->getDisplayBuffer(), nullptr);
    EXPECT_EQ(alone->metalView()->rebuilds(), 0u) << "without a viewer manager the PCoIP side does nothing";
}

// A fixed resolution sizes the outer view only; the inner one, which the library draws into, fills it all the
// same (drawn at the view's old size, the remote picture would be scaled).
TEST_F(StreamingViewTest, SizesTheOuterViewWhichTheInnerOneFills) {
    auto view = viewFor("MIVO");
    auto container = view->streamingContainerView();
    ASSERT_TRUE(view->setStreamingViewSize(false, 1280, 720));
    EXPECT_EQ(container->outerView()->frame().size, (ui::Size{1280, 720}));
    EXPECT_EQ(container->innerView()->frame(), (ui::Rect{{0, 0}, {1280, 720}}));
    // The first argument differs between the two calls, yet both must leave the outer and the
    // inner view at the same size.
    ASSERT_TRUE(view->setStreamingViewSize(true, 640, 480));
    EXPECT_EQ(container->outerView()->frame().size, (ui::Size{640, 480}));
    EXPECT_EQ(container->innerView()->frame().size, (ui::Size{640, 480}));
    // The spare room in the 800 by 600 view is split evenly: (800 - 640) / 2 = 80 and (600 - 480)
    // / 2 = 60.
    EXPECT_EQ(container->scrollView()->contentView()->boundsOrigin(), (ui::Point{-80, -60})) << "centred";
}

TEST_F(StreamingViewTest, TheTransitionScreenHidesTheDisplayAndShowsItsTextWithTheIndicatorAsAsked) {
    auto view = viewFor("MIVO");
    auto transition = view->streamingTransitionView();
    EXPECT_TRUE(view->isTransitionViewHidden());
    // The last argument decides whether the indicator can be seen, not whether it runs: it
    // animates while hidden, so a later update only has to reveal it.
    view->showTransitionMessage(true, "Connecting", false);
    EXPECT_FALSE(view->isTransitionViewHidden());
    EXPECT_TRUE(view->streamingContainerView()->innerView()->isHidden());
    EXPECT_EQ(transition->txtTransitionStatus->stringValue(), "Connecting");
    EXPECT_TRUE(transition->progressIndicator->isHidden());
    EXPECT_TRUE(transition->progressIndicator->isAnimating());
    EXPECT_EQ(log->count(Level::debug, "Displaying transition window"), 1);
    view->updateTransitionMessage("Resizing", true);
    EXPECT_FALSE(transition->progressIndicator->isHidden());
    // The indicator is asked for here although the screen is being hidden; hiding wins and also
    // stops the animation.
    view->showTransitionMessage(false, "", true);
    EXPECT_TRUE(view->isTransitionViewHidden());
    EXPECT_FALSE(view->streamingContainerView()->innerView()->isHidden());
    EXPECT_FALSE(transition->progressIndicator->isAnimating());
    EXPECT_TRUE(transition->progressIndicator->isHidden()) << "not over a hidden panel";
}

TEST_F(StreamingViewTest, AHighDpiGeometryShowsThePixelsAtHalfTheirSizeAndRebuildsTheBuffer) {
    manager->highDpi = true;
    auto view = viewFor("PCOIP");
    auto frameView = view->metalView();
    // With high DPI on, scale 2 turns 2560 by 1440 remote pixels into 1280 by 720 points on
    // screen, while the buffer keeps the full 2560 pixels of width.
    view->updateStreamingViewFrame({{0, 0}, {2560, 1440}}, 2);
    EXPECT_EQ(frameView->agentPerceivedWindowDimension(), (ui::Rect{{0, 0}, {2560, 1440}}));
    EXPECT_EQ(frameView->localImageDimension(), (ui::Rect{{0, 1440}, {1280, 720}}));
    EXPECT_EQ(frameView->frame(), (ui::Rect{{0, 0}, {1280, 720}}));
    EXPECT_EQ(frameView->buffer()->lock().width(), 2560u);
    EXPECT_EQ(view->getDisplayBuffer(), frameView->buffer()->address());

    manager->highDpi = false;
    // The same geometry and scale are sent again, but with high DPI off the scale is not applied.
    // The buffer is rebuilt on each update, even when its pixel size stays the same, hence two
    // rebuilds.
    view->updateStreamingViewFrame({{0, 0}, {2560, 1440}}, 2);
    EXPECT_EQ(frameView->localImageDimension(), (ui::Rect{{0, 0}, {2560, 1440}}));
    EXPECT_EQ(frameView->rebuilds(), 2u);
}

TEST_F(StreamingViewTest, TheFrameViewDrawsOnlyWithPixelsAndADrawAllocatesNothing) {
    auto view = viewFor("PCOIP");
    auto frameView = view->metalView();
    view->drawFrame();
    EXPECT_EQ(frameView->draws(), 0u);
    EXPECT_EQ(log->count(Level::debug, "Texture or currentDrawable is nil"), 1);

    view->updateStreamingViewFrame({{0, 0}, {1920, 1080}}, 1);
    ASSERT_NE(view->getDisplayBuffer(), nullptr);
    // One row takes 1920 pixels of 4 bytes, which makes 7680 bytes.
    EXPECT_EQ(frameView->buffer()->lock().stride(), 7680u);
    view->drawFrame(); // the first draw may set up what later ones reuse
    {
        const ::testsupport::AllocationCount allocations; // a frame must not allocate
        for (int i = 0; i < 100; ++i) {
            // Fetching the buffer inside the loop puts that call under the no-allocation rule too.
            // The 100 bytes written stay within the first row.
            static_cast<std::uint8_t *>(view->getDisplayBuffer())[i] = 0xFF;
            view->drawFrame();
        }
        EXPECT_EQ(allocations.count(), 0u);
    }
    // The warm-up draw and the 100 in the loop count; the draw made before there were pixels does
    // not.
    EXPECT_EQ(frameView->draws(), 101u);

    view->updateStreamingViewFrame({{0, 0}, {std::nan(""), 10}}, 1);
    EXPECT_EQ(frameView->buffer()->lock().width(), 1920u) << "a size that is not finite is refused";
    EXPECT_EQ(log->messages(Level::error).size(), 1u);
}

TEST_F(StreamingViewTest, TheRemoteCursorIsShownAtTheLocalScaleOnceTheRemoteSizeIsKnown) {
    auto view = viewFor("PCOIP");
    auto image = std::make_shared<ui::Image>(32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0x80));
    view->updateCursor(image, 32, 32, 4, 4);
    EXPECT_TRUE(view->metalView()->cursor()->isArrow()) << "ignored while the remote width is 0";
    view->updateStreamingViewFrame({{0, 0}, {3840, 2160}}, 2);
    // Showing 3840 remote pixels in a width of 1920 gives a local scale of 0.5, so the 32-pixel
    // image becomes 16 and the hot spot moves from 4 to 2.
    view->metalView()->setFrame({{0, 0}, {1920, 1080}});
    view->updateCursor(image, 32, 32, 4, 4);
    const auto shown = view->metalView()->scaledCursor();
    ASSERT_EQ(shown->kind(), ui::Cursor::Kind::image);
    EXPECT_EQ(shown->image()->width(), 16);
    EXPECT_EQ(shown->image()->height(), 16);
    EXPECT_EQ(shown->hotSpot(), (ui::Point{2, 2}));
    view->setCursor(ui::Cursor::hidden());
    EXPECT_TRUE(view->metalView()->cursor()->isHidden());
}

TEST(FPSCounter, HoldsTheViewsFrameFromItsMakingAndFromEachNewDrawableSize) {
    // Each step sets the view's frame and the remote size, rebuilds, then draws.
    struct Step {
        ui::Rect frame;
        ui::Size remote;
        int draws = 0;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        ui::Rect want;
    };
    const ui::Rect made{{0, 0}, {800, 600}};
    const ui::Rect hd{{0, 0}, {1920, 1080}};
    const ui::Rect half{{0, 0}, {960, 540}};
    // A case ends with the frame the view had when its drawable last changed. In the third one the
    // remote size stays 1920 by 1080 while the frame shrinks to half, so the counter still holds
    // the full frame.
    const Case kCases[] = {
        {"as made", {}, made},
        {"a new remote size", {{hd, {1920, 1080}}}, hd},
        {"the same remote size again keeps the drawable", {{hd, {1920, 1080}}, {half, {1920, 1080}}}, hd},
        {"a refused remote size keeps the drawable", {{half, {std::nan(""), 10}}}, made},
        {"frames drawn change nothing", {{hd, {1920, 1080}, 3}, {half, {1920, 1080}, 2}}, hd},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        auto view = MTStreamingView::create(made);
        for (const auto &step : c.steps) {
            // The frame is set before the rebuild, so that a rebuild which changes the drawable
            // finds the new frame.
            view->setFrame(step.frame);
            view->setAgentPerceivedWindowDimension({{0, 0}, step.remote});
            view->rebuildFrameTexture();
            for (int i = 0; i < step.draws; ++i) {
                view->draw();
            }
        }
        EXPECT_EQ(view->fpsCounter().frameRect, c.want);
    }
}

} // namespace
