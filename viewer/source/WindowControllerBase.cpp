/*
 * Sits between a platform window and the viewer: it answers questions about the window's state,
 * screen and shape, and turns the window's delegate callbacks into onWindow... hooks, whose bodies
 * here at most write a trace line. The queries fetch the window through currentWindow() and fall
 * back to a neutral answer when there is none. Callbacks arrive only after adoptWindow() has made
 * this object the window's delegate, which needs a shared_ptr to own it already, so loading,
 * showing and ordering front do it rather than the constructor. Between the will and did callbacks
 * of a full-screen change, isTogglingFullscreen_ holds back the resize and screen-change hooks.
 */
#include "viewer/WindowControllerBase.h"

#include "viewer/ScreenList.h"

#include "platform/logging/LogManager.h"

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace viewer {

namespace {

// Rectangles that share an area (touching edges do not count).
bool intersects(const platform::ui::Rect &a, const platform::ui::Rect &b) {
    // With edges at 0 to 1920 and 1920 to 3840 the test 1920 < 1920 fails, so neighbouring screens
    // do not match. The size checks are needed because a zero-width rectangle at x = 100 would
    // pass the edge comparisons against 0 to 1920.
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY() &&
           a.size.width > 0 && a.size.height > 0 && b.size.width > 0 && b.size.height > 0;
}

} // namespace

WindowControllerBase::WindowControllerBase(std::shared_ptr<platform::ui::Window> window)
    : WindowControllerBase(std::move(window), platform::logging::getLogger()) {}

WindowControllerBase::WindowControllerBase(
    std::shared_ptr<platform::ui::Window> window, platform::logging::Logger logger)
    : platform::ui::WindowController(std::move(window)), logger_(std::move(logger)) {}

std::shared_ptr<platform::ui::Window> WindowControllerBase::currentWindow() const {
    // The cast lets the const queries share this one accessor. The result may be null, and the
    // queries test for it.
    return const_cast<WindowControllerBase *>(this)->window();
}

void WindowControllerBase::adoptWindow() {
    // The weak pointer is expired while no shared_ptr owns the object, and the delegate is then
    // left as it was. Adopting again just sets the same delegate.
    auto self = weak_from_this();
    if (auto window = currentWindow(); window && !self.expired()) {
        window->setDelegate(std::weak_ptr<platform::ui::WindowDelegate>(self.lock()));
    }
}

void WindowControllerBase::windowDidLoad() {
    adoptWindow();
}

bool WindowControllerBase::isVisible() const {
    auto window = currentWindow();
    return window && window->isVisible();
}

bool WindowControllerBase::isMiniaturized() const {
    auto window = currentWindow();
    return window && window->isMiniaturized();
}

bool WindowControllerBase::isFullscreen() const {
    auto window = currentWindow();
    if (!window) {
        return false;
    }
    // From the request on, as a style mask would tell: the desktop confirms a transition later.
    if (auto target = window->fullScreenTransitionTarget()) {
        // What counts is that a target is present, not its value: while leaving full screen the
        // target is false, and that is returned even if isFullScreen() would still say true.
        return *target;
    }
    return window->isFullScreen();
}

double WindowControllerBase::backingScaleFactor() const {
    auto window = currentWindow();
    auto screen = window ? window->screen() : nullptr;
    return screen ? screen->backingScaleFactor() : 1.0;
}

bool WindowControllerBase::isPortrait() const {
    auto window = currentWindow();
    auto screen = window ? window->screen() : nullptr;
    if (!screen) {
        return false;
    }
    // isFullscreen() turns true as soon as the change is requested, when the content view may
    // still have its old size, so the screen's frame decides instead.
    if (isFullscreen()) {
        return isPortraitFrame(screen->frame());
    }
    auto content = window->contentView();
    return isPortraitFrame(content ? platform::ui::Rect{{0, 0}, content->frame().size} : platform::ui::Rect{});
}

ScreenEntity WindowControllerBase::currentScreen() const {
    auto window = currentWindow();
    if (auto screen = window ? window->screen() : nullptr) {
        // The screen the window is on is compared, not the window's own frame. The first
        // overlapping entity wins, so the order of the list matters if several overlap.
        for (auto &entity : getAllScreenEntities()) {
            if (intersects(entity.screenFrame, screen->frame())) {
                return entity;
            }
        }
    }
    // Reached without a window, without a screen, or when no entity overlaps the screen.
    logger_.warning("WindowController does not intersect with any screen!");
    return sharedScreenState();
}

platform::ui::Rect WindowControllerBase::windowFrame() const {
    auto window = currentWindow();
    if (!window) {
        return {};
    }
    // A full-screen window without a screen falls through to its own size. Only the full-screen
    // result carries a real origin; the other one starts at zero and says nothing about position.
    if (isFullscreen()) {
        if (auto screen = window->screen()) {
            return screen->frame();
        }
    }
    return {{0, 0}, window->frame().size};
}

void WindowControllerBase::showWindow() {
    // Adopted first, so that callbacks raised while the window is being shown already reach this
    // controller.
    adoptWindow();
    platform::ui::WindowController::showWindow();
}

void WindowControllerBase::close() {
    platform::ui::WindowController::close();
}

void WindowControllerBase::center() {
    // The dereference below has no null test of its own and relies on a loaded controller having a
    // window.
    if (isWindowLoaded()) {
        currentWindow()->center();
    }
}

void WindowControllerBase::makeKeyAndOrderFront() {
    if (isWindowLoaded()) {
        adoptWindow();
        currentWindow()->makeKeyAndOrderFront();
    }
}

void WindowControllerBase::windowDidBecomeMain(platform::ui::Window &) {
    logger_.trace("WindowControllerBase windowDidBecomeMain called");
    onWindowActivated();
}

void WindowControllerBase::windowWillClose(platform::ui::Window &) {
    logger_.trace("WindowControllerBase windowWillClose called");
    onWindowClosing();
}

void WindowControllerBase::windowWillStartLiveResize(platform::ui::Window &) {
    isLiveResizing_ = true;
}

void WindowControllerBase::windowDidEndLiveResize(platform::ui::Window &) {
    logger_.trace("WindowControllerBase windowDidEndLiveResize called");
    // Cleared before the hook, so onWindowResize() sees the live resize as over.
    isLiveResizing_ = false;
    if (!isTogglingFullscreen_) {
        onWindowResize();
    }
}

void WindowControllerBase::windowDidChangeScreen(platform::ui::Window &) {
    logger_.trace("WindowControllerBase windowDidChangeScreen called");
    // A screen change during a full-screen change is dropped, not put off: nothing here repeats it
    // afterwards, so the enter and exit hooks must cover what it would have done.
    if (!isTogglingFullscreen_) {
        onWindowChangeScreen();
    }
}

void WindowControllerBase::windowWillEnterFullScreen(platform::ui::Window &) {
    logger_.trace("WindowControllerBase windowWillEnterFullScreen called");
    isTogglingFullscreen_ = true;
}

void WindowControllerBase::windowDidEnterFullScreen(platform::ui::Window &) {
    logger_.debug("WindowControllerBase windowDidEnterFullScreen called");
    // The hook runs with the flag still set, so a resize or screen change it sets off directly
    // stays suppressed. Clearing the flag first would let those hooks run inside this one.
    onWindowEnterFullscreen();
    isTogglingFullscreen_ = false;
}

void WindowControllerBase::windowWillExitFullScreen(platform::ui::Window &) {
    isTogglingFullscreen_ = true;
}

void WindowControllerBase::windowDidExitFullScreen(platform::ui::Window &) {
    logger_.trace("WindowControllerBase windowDidExitFullScreen called");
    onWindowExitFullscreen();
    isTogglingFullscreen_ = false;
}

void WindowControllerBase::onWindowActivated() {
    logger_.trace("WindowControllerBase onWindowActivated called");
}

void WindowControllerBase::onWindowClosing() {
    logger_.trace("WindowControllerBase onWindowClosing called");
}

void WindowControllerBase::onWindowResize() {
    logger_.trace("WindowControllerBase onWindowResize called");
}

void WindowControllerBase::onWindowChangeScreen() {}

void WindowControllerBase::onWindowEnterFullscreen() {
    logger_.trace("WindowControllerBase onWindowEnterFullscreen called");
}

void WindowControllerBase::onWindowExitFullscreen() {
    logger_.trace("WindowControllerBase onWindowExitFullscreen called");
}

} // namespace viewer
