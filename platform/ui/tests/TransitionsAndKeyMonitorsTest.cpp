/*
 * Checks the notices a window sends around full screen and live resizing, and the path of a key
 * event. A key event passes the application's local monitors first; if none keeps it, the window
 * handles it or passes it to its first responder. A monitor lives as long as its token, so
 * resetting or replacing the token ends it, even from inside a running monitor. The tests share
 * one resizable window, and the shared application is reset after each.
 */
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/FrameSurface.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDelegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;

// Keeps full-screen and resize notices in one list, so that their order relative to each other can
// be compared.
class NoticeRecorder final : public WindowDelegate {
public:
    std::vector<std::string> calls;
    void windowWillEnterFullScreen(Window &w) override { note("willEnter", w); }
    void windowDidEnterFullScreen(Window &w) override { note("didEnter", w); }
    void windowWillExitFullScreen(Window &w) override { note("willExit", w); }
    void windowDidExitFullScreen(Window &w) override { note("didExit", w); }
    void windowWillStartLiveResize(Window &) override { calls.emplace_back("startLiveResize"); }
    void windowDidEndLiveResize(Window &) override { calls.emplace_back("endLiveResize"); }
    void windowDidResize(Window &) override { calls.emplace_back("didResize"); }

private:
    // Each full-screen notice with the state the window shows at that moment.
    void note(const char *name, Window &w) { calls.push_back(std::string(name) + (w.isFullScreen() ? "(fs)" : "")); }
};

// Builds an event with just a type and a code; tests that do not care about the type get a key
// press.
KeyEvent key(std::uint16_t code, KeyEvent::Type type = KeyEvent::Type::keyDown) {
    KeyEvent e;
    e.type = type;
    e.keyCode = code;
    return e;
}

class TransitionsAndKeyMonitorsTest : public ::testing::Test {
protected:
    void TearDown() override { Application::shared().resetForTesting(); }
    // The resizable style is needed for the user's resizing to have an effect.
    std::shared_ptr<Window> window =
        std::make_shared<Window>(Rect{{0, 0}, {400, 300}}, windowStyleTitled | windowStyleResizable);
    std::shared_ptr<NoticeRecorder> notices = std::make_shared<NoticeRecorder>();
};

TEST_F(TransitionsAndKeyMonitorsTest, FullScreenAndLiveResizeNoticesComeInPairs) {
    window->setDelegate(notices);
    window->toggleFullScreen();
    window->toggleFullScreen();
    // The window counts as full screen from before didEnter until after willExit, so each "will"
    // notice still shows the old state.
    EXPECT_EQ(notices->calls, (std::vector<std::string>{"willEnter", "didEnter(fs)", "willExit(fs)", "didExit"}));

    notices->calls.clear();
    // The first step opens the live resize and later steps only report sizes. The second end finds
    // none open and tells nothing, and a size set by the program gives didResize alone.
    window->userResize({500, 350});
    window->userResize({520, 360});
    window->userEndLiveResize();
    window->userEndLiveResize();
    window->setContentSize({600, 400});
    EXPECT_EQ(
        notices->calls,
        (std::vector<std::string>{"startLiveResize", "didResize", "didResize", "endLiveResize", "didResize"}));
    EXPECT_FALSE(window->inLiveResize());

    // A change the desktop made by itself still gets both notices.
    notices->calls.clear();
    window->fullScreenTransitionDidEnd(true);
    // Reporting the state the window already has adds no notices.
    window->fullScreenTransitionDidEnd(true);
    EXPECT_EQ(notices->calls, (std::vector<std::string>{"willEnter", "didEnter(fs)"}));
}

TEST_F(TransitionsAndKeyMonitorsTest, MonitorsSeeEveryAdmittedEventAndOneCanKeepItFromTheWindow) {
    auto &app = Application::shared();
    std::vector<std::string> seen;
    Window *addressed = nullptr;
    // Returning false keeps the event from the window. It does not keep it from other monitors, as
    // the second one still sees code 53.
    auto swallowEscape = app.addLocalKeyMonitor(keyEventMaskKeyDown, [&](const KeyEvent &e, Window &w) {
        seen.push_back("first:" + std::to_string(e.keyCode));
        addressed = &w;
        return e.keyCode != 53;
    });
    auto keyUps = app.addLocalKeyMonitor(keyEventMaskKeyUp | keyEventMaskKeyDown, [&](const KeyEvent &e, Window &) {
        seen.push_back(
            std::string(e.type == KeyEvent::Type::keyUp ? "second-up:" : "second:") + std::to_string(e.keyCode));
        return true;
    });
    // Monitors are counted by live tokens; holding both variables keeps both registered.
    EXPECT_EQ(app.localKeyMonitorCount(), 2u);

    window->toggleFullScreen();
    window->sendKeyEvent(key(53));
    EXPECT_TRUE(window->isFullScreen()) << "a kept Escape does not leave full screen";
    EXPECT_EQ(addressed, window.get());
    window->sendKeyEvent(key(53, KeyEvent::Type::keyUp));
    // Neither mask admits a change of modifier flags, so this event reaches no monitor and leaves
    // no entry.
    window->sendKeyEvent(key(0, KeyEvent::Type::flagsChanged));
    EXPECT_EQ(seen, (std::vector<std::string>{"first:53", "second:53", "second-up:53"}));

    swallowEscape.reset();
    EXPECT_FALSE(swallowEscape.isActive());
    window->sendKeyEvent(key(53));
    EXPECT_FALSE(window->isFullScreen()) << "without the monitor, Escape leaves full screen";
    // Assigning an empty token lets go of the old one, which ends the monitor just as reset does.
    keyUps = LocalKeyMonitorToken();
    EXPECT_EQ(app.localKeyMonitorCount(), 0u);
}

TEST_F(TransitionsAndKeyMonitorsTest, AMonitorMayEndItselfOrAnotherWhileItRuns) {
    auto &app = Application::shared();
    int laterCalls = 0;
    // The tokens are declared ahead of the lambdas, which refer to them, and are optional because
    // they are empty until registration returns.
    std::optional<LocalKeyMonitorToken> later;
    std::optional<LocalKeyMonitorToken> self;
    self = app.addLocalKeyMonitor(keyEventMaskKeyDown, [&](const KeyEvent &, Window &) {
        // This monitor was added first and so runs first. It ends the later one before its turn in
        // the same event, then its own registration while its code is still running; the
        // application must cope with both.
        later.reset();
        self.reset();
        return true;
    });
    later = app.addLocalKeyMonitor(keyEventMaskKeyDown, [&](const KeyEvent &, Window &) {
        ++laterCalls;
        return true;
    });
    window->sendKeyEvent(key(1));
    window->sendKeyEvent(key(1));
    // Zero after two events: the first press ended both monitors, so the second found none.
    EXPECT_EQ(laterCalls, 0);
    EXPECT_EQ(app.localKeyMonitorCount(), 0u);
}

// Records the key events a surface hands to its input handler.
class KeyRecorder final : public FrameInputHandler {
public:
    std::vector<std::string> keys;
    void frameKeyEvent(FrameSurface &, const KeyEvent &e) override {
        // Writes type and code as numbers, so a press of key 13 becomes "0:13" and its release
        // "1:13".
        keys.push_back(std::to_string(static_cast<int>(e.type)) + ":" + std::to_string(e.keyCode));
    }
    void framePointerEvent(FrameSurface &, const PointerEvent &) override {}
    void frameScrollEvent(FrameSurface &, const ScrollEvent &) override {}
};

TEST_F(TransitionsAndKeyMonitorsTest, KeysNoMonitorKeptGoToTheFirstResponderAClickedSurfaceBecomes) {
    auto content = std::make_shared<View>(Rect{{0, 0}, {400, 300}});
    auto surface = std::make_shared<FrameSurface>(Rect{{0, 0}, {400, 300}});
    auto recorder = std::make_shared<KeyRecorder>();
    surface->setInputHandler(recorder);
    content->addSubview(surface);
    window->setContentView(content);

    // True means the key is left to the widgets, false that it was dealt with here.
    EXPECT_TRUE(window->sendKeyEvent(key(12))) << "without a first responder the window's widgets get the key";
    PointerEvent press;
    press.type = PointerEvent::Type::buttonDown;
    // Pressing a button on the surface makes it the first responder; the keys below depend on
    // that.
    surface->pointerEvent(press);
    EXPECT_EQ(window->firstResponder(), surface);

    auto &app = Application::shared();
    auto keepQ =
        app.addLocalKeyMonitor(keyEventMaskKeyDown, [](const KeyEvent &e, Window &) { return e.keyCode != 12; });
    // A key kept by a monitor also answers false, so the widgets do not get it either. The
    // recorder shows the difference: it has no entry for code 12.
    EXPECT_FALSE(window->sendKeyEvent(key(12)));
    EXPECT_FALSE(window->sendKeyEvent(key(13)));
    EXPECT_FALSE(window->sendKeyEvent(key(13, KeyEvent::Type::keyUp)));
    EXPECT_FALSE(window->sendKeyEvent(key(0, KeyEvent::Type::flagsChanged)));
    EXPECT_EQ(recorder->keys, (std::vector<std::string>{"0:13", "1:13", "2:0"})) << "the kept key went nowhere";

    // A surface taken out of the window gets no more keys.
    surface->removeFromSuperview();
    // With the surface gone there is no first responder, so the answer is true again and the
    // recorder stays at three entries.
    EXPECT_TRUE(window->sendKeyEvent(key(13)));
    EXPECT_EQ(recorder->keys.size(), 3u);
}

} // namespace
