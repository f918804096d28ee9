/*
 * Checks how pointer and scroll events become mouse messages for the remote session, first by
 * calling the mouse handler directly and then through the streaming view. A fake adapter, reached
 * through the manager, collects the messages in order. Held buttons come from the process-wide
 * application object and the handler's time from a manual clock, so both are set before the event
 * they should affect. The last test covers the view's tracking area and window focus instead.
 */
#include "viewer/MouseEventHandler.h"
#include "viewer/streaming/MTStreamingView.h"
#include "viewer/streaming/StreamingEventWrapper.h"

#include "support/FakeInputAdapter.h"
#include "support/RecordingViewerManager.h"

#include "platform/async/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/PointerEvent.h"
#include "platform/ui/ScrollEvent.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

using namespace viewer;
using namespace viewer::testsupport;
namespace ui = platform::ui;
using protocols::MouseButtonChanged;
using namespace std::chrono_literals;

class MouseInputTest : public ::testing::Test {
protected:
    // The handler reaches the adapter through the manager, so a test can take it away later by
    // resetting the manager's pointer.
    void SetUp() override { manager->adapter = adapter; }
    void TearDown() override { ui::Application::shared().resetForTesting(); }

    ui::PointerEvent pointer(ui::PointerEvent::Type type, ui::Point at, std::uint32_t flags = 0) {
        ui::PointerEvent e;
        e.type = type;
        e.location = at;
        e.modifierFlags = flags;
        return e;
    }
    void click(ui::Point at, std::uint32_t flags = 0) {
        handler.sendMouseButtonEvent(
            pointer(ui::PointerEvent::Type::buttonDown, at, flags), MouseButtonChanged::Left, true, agent, local, at);
    }
    void scroll(double dx, double dy, bool precise) {
        handler.sendScrollWheelEvent(ui::ScrollEvent{dx, dy, precise}, agent, local, {10, 10});
    }

    std::shared_ptr<FakeInputAdapter> adapter = std::make_shared<FakeInputAdapter>();
    std::shared_ptr<RecordingViewerManager> manager = std::make_shared<RecordingViewerManager>();
    // Declared before handler, which keeps reading it: members are built in declaration order.
    platform::async::ManualClock clock;
    MouseEventHandler handler{manager, clock};
    // Twice the local size in both directions, so a local point {100, 50} is expected as remote
    // 200, 100.
    ui::Rect agent{{0, 0}, {2000, 1000}};
    ui::Rect local{{0, 0}, {1000, 500}};
};

TEST_F(MouseInputTest, PositionsAreScaledToTheRemoteSizeAndNonFiniteOnesNeverConverted) {
    click({100, 50});
    // An empty local rectangle gives no scale to divide by, so the point goes out as it is.
    local = {};
    click({100, 50});
    local = {{0, 0}, {1000, 500}};
    click({std::nan(""), 5});
    click({5, INFINITY});
    // Finite, but far outside any integer range: it has to be dropped before the conversion, which
    // would be undefined behaviour in C++.
    click({1e300, 5});
    ASSERT_EQ(adapter->mouse.size(), 2u);
    EXPECT_EQ(adapter->mouse[0].x, 200);
    EXPECT_EQ(adapter->mouse[0].y, 100);
    EXPECT_EQ(adapter->mouse[0].frame, agent);
    EXPECT_EQ(adapter->mouse[1].x, 100);
    EXPECT_EQ(adapter->mouse[1].y, 50);
    EXPECT_TRUE(adapter->mouse[0].state.leftPressed);

    // One unusable delta drops the whole scroll event, though the other one is 0.
    handler.sendScrollWheelEvent(ui::ScrollEvent{0, std::nan(""), true}, agent, local, {1, 1});
    handler.sendScrollWheelEvent(ui::ScrollEvent{std::numeric_limits<double>::max(), 0, false}, agent, local, {1, 1});
    EXPECT_EQ(adapter->mouse.size(), 2u);
}

TEST_F(MouseInputTest, ButtonStateComesFromTheButtonsHeldAndControlClickStaysLeftUnlessTheAdapterSaysOtherwise) {
    ui::Application::shared().setPressedMouseButtons(0b100); // middle held
    // Left is not among the held buttons here, yet leftPressed is expected: the event's own button
    // is added to the held ones.
    click({1, 1}, 0x40000);
    adapter->controlClickAsRightClick = true;
    click({1, 1}, 0x40000);
    ASSERT_EQ(adapter->mouse.size(), 2u);
    EXPECT_TRUE(adapter->mouse[0].state.leftPressed);
    EXPECT_TRUE(adapter->mouse[0].state.middlePressed);
    EXPECT_FALSE(adapter->mouse[0].state.rightPressed);
    EXPECT_FALSE(adapter->mouse[1].state.leftPressed);
    EXPECT_TRUE(adapter->mouse[1].state.rightPressed);
    // The state turns into a right press, but the button that changed is still reported as Left.
    EXPECT_EQ(adapter->mouse[1].button, MouseButtonChanged::Left);
}

TEST_F(MouseInputTest, MovesAreThrottledToOnePerFourMilliseconds) {
    auto move = [&] {
        handler.sendMouseMoveEvent(pointer(ui::PointerEvent::Type::moved, {2, 2}), agent, local, {2, 2});
    };
    // The four moves fall at 4, 5, 7 and 8 ms. Those at 5 and 7 are dropped without restarting the
    // interval, so the one at 8 ms, exactly four after the last one sent, passes.
    clock.advance(4ms);
    move();
    clock.advance(1ms);
    move();
    clock.advance(2ms);
    move();
    clock.advance(1ms);
    move();
    ASSERT_EQ(adapter->mouse.size(), 2u);
    EXPECT_TRUE(adapter->mouse[0].move);
    EXPECT_EQ(adapter->mouse[1].x, 4);
}

TEST_F(MouseInputTest, WheelNotchesAndTouchpadPointsBecomeWheelStepsAndFineDeltas) {
    struct Case {
        const char *name;
        double dx;
        double dy;
        bool precise;
        std::int64_t wheelX, wheelY, preciseX, preciseY, remainder;
    };
    // One vertical step is worth 40 precise points. A notch event of 3 sends one step and 3 * 40 =
    // 120 fine units; sideways the fine sign is reversed. Precise vertical points collect in the
    // handler: 25 gives no step, 50 gives one with 10 left over, then -25 and -25 reach -40 for
    // one step back. The rows therefore depend on their order. Sideways points are not collected:
    // 7 goes out at once.
    const Case kCases[] = {
        {"a notch up", 0, 3, false, 0, 1, 0, 120, 0},
        {"a notch sideways", 2, -1, false, 2, -1, -80, -40, 0},
        {"25 points", 0, 25, true, 0, 0, 0, 25, 25},
        {"25 more", 0, 25, true, 0, 1, 0, 25, 10},
        {"-25 back", 0, -25, true, 0, 0, 0, -25, -15},
        {"-25 more", 0, -25, true, 0, -1, 0, -25, 0},
        {"7 sideways", 7, 0, true, 7, 0, -7, 0, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        adapter->mouse.clear();
        scroll(c.dx, c.dy, c.precise);
        ASSERT_EQ(adapter->mouse.size(), 1u);
        const auto &s = adapter->mouse[0].state;
        EXPECT_EQ(adapter->mouse[0].button, MouseButtonChanged::Wheel);
        EXPECT_EQ(s.mouseWheelChangedX, c.wheelX);
        EXPECT_EQ(s.mouseWheelChangedY, c.wheelY);
        EXPECT_EQ(s.mouseWheelChangedPreciseX, c.preciseX);
        EXPECT_EQ(s.mouseWheelChangedPreciseY, c.preciseY);
        EXPECT_EQ(handler.accumulateDeltaY(), c.remainder);
    }
    scroll(0, -25, true);
    scroll(0, -25, true);
    // The sum of -50 is one step back with -10 kept, so the remainder carries its sign.
    EXPECT_EQ(adapter->mouse.back().state.mouseWheelChangedY, -1);
    EXPECT_EQ(handler.accumulateDeltaY(), -10);

    manager->adapter.reset();
    scroll(0, 25, true);
    click({1, 1});
    // Had the scroll been counted, the remainder would be -10 + 25 = 15.
    EXPECT_EQ(handler.accumulateDeltaY(), -10) << "nothing reaches anything without an adapter";
}

TEST_F(MouseInputTest, TheFrameViewHandsItsPointerToTheSessionWithItsRectangles) {
    auto view = MTStreamingView::create({{0, 0}, {1000, 500}});
    view->setViewerManager(manager);
    view->setAgentPerceivedWindowDimension(agent);
    view->setLocalImageDimension(local);
    auto down = pointer(ui::PointerEvent::Type::buttonDown, {100, 50});
    down.button = ui::PointerEvent::Button::right;
    view->pointerEvent(down);
    // Bit 1 is the right button. With a button held, a move goes out as a message with button None
    // that carries the state, not as a move.
    ui::Application::shared().setPressedMouseButtons(0b10);
    view->pointerEvent(pointer(ui::PointerEvent::Type::moved, {150, 60})); // a drag
    ui::Application::shared().setPressedMouseButtons(0);
    // A scroll event has no position of its own; the view uses the drag's 150, scaled to 300.
    view->scrollWheel(ui::ScrollEvent{0, 1, false});
    ASSERT_EQ(adapter->mouse.size(), 3u);
    EXPECT_EQ(adapter->mouse[0].button, MouseButtonChanged::Right);
    EXPECT_TRUE(adapter->mouse[0].state.rightPressed);
    EXPECT_EQ(adapter->mouse[1].button, MouseButtonChanged::None);
    EXPECT_FALSE(adapter->mouse[1].move);
    EXPECT_EQ(adapter->mouse[1].x, 300);
    EXPECT_EQ(adapter->mouse[2].button, MouseButtonChanged::Wheel);
    EXPECT_EQ(adapter->mouse[2].x, 300) << "the wheel acts where the pointer last was";
}

TEST_F(MouseInputTest, EveryOtherButtonGoesOutAsTheMiddleOneWithTheButtonsHeld) {
    auto view = MTStreamingView::create({{0, 0}, {1000, 500}});
    view->setViewerManager(manager);
    view->setAgentPerceivedWindowDimension(agent);
    view->setLocalImageDimension(local);
    struct Case {
        const char *name;
        ui::PointerEvent::Button button;
        ui::PointerEvent::Type type;
        std::uint32_t held; // as the back end reports them, the event's own button included
        // Follows held bit 2 alone: back down gives a Middle message with middlePressed false,
        // while forward down with 0b10100 gives true because the middle button is held too.
        bool middlePressed;
    };
    const Case cases[] = {
        {"middle down", ui::PointerEvent::Button::middle, ui::PointerEvent::Type::buttonDown, 0b100, true},
        {"middle up", ui::PointerEvent::Button::middle, ui::PointerEvent::Type::buttonUp, 0, false},
        {"back down", ui::PointerEvent::Button::back, ui::PointerEvent::Type::buttonDown, 0b1000, false},
        {"back up", ui::PointerEvent::Button::back, ui::PointerEvent::Type::buttonUp, 0, false},
        {"forward down with the middle held",
         ui::PointerEvent::Button::forward,
         ui::PointerEvent::Type::buttonDown,
         0b10100,
         true},
        {"forward up", ui::PointerEvent::Button::forward, ui::PointerEvent::Type::buttonUp, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        adapter->mouse.clear();
        ui::Application::shared().setPressedMouseButtons(c.held);
        auto event = pointer(c.type, {100, 50});
        event.button = c.button;
        view->pointerEvent(event);
        ASSERT_EQ(adapter->mouse.size(), 1u);
        EXPECT_EQ(adapter->mouse[0].button, MouseButtonChanged::Middle);
        EXPECT_EQ(adapter->mouse[0].state.middlePressed, c.middlePressed);
        EXPECT_FALSE(adapter->mouse[0].state.leftPressed || adapter->mouse[0].state.rightPressed);
        EXPECT_EQ(adapter->mouse[0].x, 200);
    }
}

TEST_F(MouseInputTest, ThePointerComingInMakesTheViewsWindowKeyThroughTheTrackingAreaItKeeps) {
    auto view = MTStreamingView::create({{0, 0}, {1000, 500}});
    ASSERT_EQ(view->trackingAreas().size(), 1u);
    const auto first = view->trackingAreas()[0];
    EXPECT_EQ(first->options(), 0x287u);
    EXPECT_FALSE(first->owner()) << "the view hears of it";
    view->pointerEntered(); // no window: nothing happens
    // A new frame makes the view build its tracking area anew; if the old one were not taken out,
    // areas would pile up with each resize.
    view->setFrame({{0, 0}, {800, 400}});
    ASSERT_EQ(view->trackingAreas().size(), 1u) << "replaced, not added";
    EXPECT_NE(view->trackingAreas()[0], first);

    auto streaming = std::make_shared<ui::Window>();
    auto other = std::make_shared<ui::Window>();
    streaming->contentView()->addSubview(view);
    streaming->makeKeyAndOrderFront();
    // The other window takes the key role last, so streaming becoming key below has to come from
    // pointerEntered.
    other->makeKeyAndOrderFront();
    view->pointerEntered();
    EXPECT_TRUE(streaming->isKeyWindow());
    EXPECT_FALSE(other->isKeyWindow());
    EXPECT_EQ(streaming->cursorRectInvalidations(), 1);
    // A hidden window is not made key by a pointer it cannot have.
    streaming->orderOut();
    other->makeKeyAndOrderFront();
    view->pointerEntered();
    EXPECT_FALSE(streaming->isKeyWindow());
}

} // namespace
