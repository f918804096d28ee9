/*
 * Keeps the model of a window: its state lives in plain fields, and a change is passed on as a
 * Property through changed() to the peer, the back end's side of the window. The peer is made when
 * the window is first ordered front; before that, changes are stored and nobody is told. The
 * delegate is held weakly and hears of a change after the fields are set. Calls come from two
 * sides: the setters carry what the program asks for, while the user... and desktop... methods
 * bring in what happened on the desktop. requestedPlacement_ settles which side has the say over
 * the origin.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowDelegate.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// The upper limit is raised to the lower one first, because std::clamp requires its bounds in
// order. The minimum therefore wins a conflict: with a minimum width of 300 and a maximum of 200,
// any width becomes 300.
Size clamp(Size size, Size min, Size max) {
    return {
        std::clamp(size.width, min.width, std::max(min.width, max.width)),
        std::clamp(size.height, min.height, std::max(min.height, max.height))};
}

// Gives the shared area of two rectangles, 0 where they are apart or only touch. Both sides are
// tested before multiplying, since two negative ones (-10 and -5) would give a positive 50.
double overlap(const Rect &a, const Rect &b) {
    double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

// The content view and the application both get a plain pointer to this window, which the
// destructor has to take back. The content view's frame starts at {0, 0} because it is relative to
// the window, not to the screen.
Window::Window(Rect contentRect, std::uint32_t styleMask) : styleMask_(styleMask), frame_(contentRect) {
    contentView_ = std::make_shared<View>(Rect{{0, 0}, contentRect.size});
    contentView_->setWindowOfContent(this);
    contentView_->setAutoresizingMask(autoresizeWidth | autoresizeHeight);
    Application::shared().registerWindow(this);
}

// The toolbar and the content view are shared and may outlive the window, so their pointers back
// to it are cleared here.
Window::~Window() {
    if (toolbar_) {
        toolbar_->window_ = nullptr;
    }
    if (contentView_) {
        contentView_->setWindowOfContent(nullptr);
    }
    Application::shared().unregisterWindow(this);
}

void Window::setTitle(std::string title) {
    title_ = std::move(title);
    changed(Property::title);
}

void Window::setStyleMask(std::uint32_t mask) {
    styleMask_ = mask;
    changed(Property::style);
}

// Reports the same property as setStyleMask and setCloseButtonEnabled, so a peer that hears style
// has to look at all three values.
void Window::setTitlebarAppearsTransparent(bool transparent) {
    titlebarTransparent_ = transparent;
    changed(Property::style);
}

void Window::setTitleHidden(bool hidden) {
    titleHidden_ = hidden;
    changed(Property::title);
}

void Window::setCloseButtonEnabled(bool enabled) {
    closeButtonEnabled_ = enabled;
    changed(Property::style);
}

void Window::setMovable(bool movable) {
    movable_ = movable;
}

// A repeated value is not reported here, unlike in setTitle or setStyleMask, which tell the peer
// each time.
void Window::setShowsMenuBar(bool shows) {
    if (shows != showsMenuBar_) {
        showsMenuBar_ = shows;
        changed(Property::menuBar);
    }
}

void Window::setShowsMenuButton(bool shows) {
    if (shows != showsMenuButton_) {
        showsMenuButton_ = shows;
        changed(Property::menuButton);
    }
}

// Records that the program chose the place, which makes desktopMoved ignore the desktop's own
// positions until the user moves the window.
void Window::setFrameOrigin(Point origin) {
    if (frame_.origin == origin) {
        // Asked for even where the window is already, as the model has it: the desktop may have it elsewhere. Where
        // the model centred it, the centring stands (the desktop centres its frame too).
        if (requestedPlacement_ != Placement::centered) {
            requestedPlacement_ = Placement::frame;
            changed(Property::placement);
        }
        return;
    }
    // Set before the move, so that the peer and the delegate already find the new request when
    // they hear of the frame.
    requestedPlacement_ = Placement::frame;
    moveOrigin(origin);
}

// The common path of program, desktop and user moves. It leaves requestedPlacement_ alone, so each
// caller sets that for itself.
void Window::moveOrigin(Point origin) {
    // Taken before the origin changes: the screen is worked out from the frame, so the old one
    // could not be found afterwards.
    auto before = screen();
    frame_.origin = origin;
    changed(Property::frame);
    if (auto delegate = delegate_.lock()) {
        delegate->windowDidMove(*this);
        if (screen() != before) {
            delegate->windowDidChangeScreen(*this);
        }
    }
}

// Follows the desktop only while no placement is requested. After setFrameOrigin or center the
// model keeps its own origin, until userMove sets the request back to none.
void Window::desktopMoved(Point origin) {
    if (requestedPlacement_ != Placement::none || frame_.origin == origin) {
        return;
    }
    moveOrigin(origin);
}

// Compares after clamping, so a request beyond the limits does nothing if the window is already at
// the limit: at a minimum width of 200, asking a window of that width for 50 (same height) tells
// nobody.
void Window::setContentSize(Size size) {
    size = clamp(size, minSize_, maxSize_);
    if (size == frame_.size) {
        return;
    }
    frame_.size = size;
    if (contentView_) {
        // The content gets its new size before the peer and the delegate are told, so both see it
        // at the final size.
        contentView_->setFrame({{0, 0}, size});
    }
    changed(Property::frame);
    if (auto delegate = delegate_.lock()) {
        delegate->windowDidResize(*this);
    }
}

void Window::setContentMinSize(Size size) {
    minSize_ = size;
    changed(Property::limits);
    // Puts the present size through the new limits. A window 400 wide that gets a minimum of 500
    // grows to 500 and reports its frame after the limits.
    setContentSize(frame_.size);
}

void Window::setContentMaxSize(Size size) {
    maxSize_ = size;
    changed(Property::limits);
    setContentSize(frame_.size);
}

// Picks the screen that shows the largest part of the window. The comparison is strict, so the
// first of two equal screens wins, and a window outside all of them falls back to the main screen.
// Callers must allow for null.
std::shared_ptr<Screen> Window::screen() const {
    const auto &screens = Application::shared().screens();
    std::shared_ptr<Screen> best;
    double bestArea = 0;
    for (const auto &s : screens) {
        double area = overlap(frame_, s->frame());
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best ? best : Application::shared().mainScreen();
}

void Window::center() {
    auto s = screen();
    if (!s) {
        return;
    }
    Rect visible = s->visibleFrame();
    // Horizontally centred; vertically a third of the free space above, two thirds below (the usual placement).
    double x = visible.minX() + (visible.size.width - frame_.size.width) / 2;
    // With 900 points of visible height and a window of 300, 600 are free: the origin lies 400
    // above the bottom edge, which leaves 200 over the window.
    double y = visible.minY() + (visible.size.height - frame_.size.height) * 2 / 3;
    const Point origin{std::round(x), std::round(y)};
    if (!(frame_.origin == origin)) {
        moveOrigin(origin);
    }
    // Reported even if the origin was already right, and remembered so that a later setFrameOrigin
    // to the same point does not replace the centring.
    requestedPlacement_ = Placement::centered;
    changed(Property::placement);
}

void Window::setLevel(int level) {
    if (level_ != level) {
        level_ = level;
        changed(Property::level);
    }
}

// The parent is held weakly. The result is null once it is gone, and the plain pointer does not
// keep it alive for the caller.
Window *Window::parentWindow() const {
    return parent_.lock().get();
}

void Window::setParentWindow(const std::shared_ptr<Window> &parent) {
    parent_ = parent;
    changed(Property::parent);
}

// The old view lets go of the window before the new one is tied to it. The new view leaves its
// superview first, since content hangs directly on the window. Null is allowed and leaves the
// window without content, which is why other methods test contentView_.
void Window::setContentView(std::shared_ptr<View> view) {
    if (contentView_) {
        contentView_->setWindowOfContent(nullptr);
    }
    contentView_ = std::move(view);
    if (contentView_) {
        contentView_->removeFromSuperview();
        contentView_->setWindowOfContent(this);
        contentView_->setFrame({{0, 0}, frame_.size});
    }
    changed(Property::contentView);
}

void Window::setContentViewController(std::shared_ptr<ViewController> controller) {
    contentViewController_ = std::move(controller);
    // Without a controller the window gets an empty view of its own size, so the old controller's
    // view does not stay behind.
    if (!contentViewController_) {
        setContentView(std::make_shared<View>(Rect{{0, 0}, frame_.size}));
        return;
    }
    auto view = contentViewController_->view();
    // Runs after the view has been asked for but before it is put into the window, so a controller
    // cannot count on being in the window yet.
    contentViewController_->viewWillAppear();
    setContentView(view);
}

// The peer is made once and kept when the window is ordered out. It missed all earlier changes, so
// it is handed the window to read the present state from.
void Window::attachPeerIfNeeded() {
    if (!peer_) {
        peer_ = Application::shared().backend().makeWindowPeer(*this);
    }
}

void Window::becomeKey() {
    if (key_) {
        return;
    }
    // The previous key window resigns before key_ is set here, so its delegate hears of the loss
    // before this one hears of the gain. The local pointer keeps that window alive meanwhile.
    if (auto previous = Application::shared().keyWindow(); previous && previous.get() != this) {
        previous->resignKey();
    }
    key_ = true;
    changed(Property::key);
    if (auto delegate = delegate_.lock()) {
        delegate->windowDidBecomeKey(*this);
        // The model's key window is its main window as well.
        delegate->windowDidBecomeMain(*this);
    }
}

void Window::resignKey() {
    if (!key_) {
        return;
    }
    key_ = false;
    changed(Property::key);
    if (auto delegate = delegate_.lock()) {
        delegate->windowDidResignKey(*this);
    }
}

// The peer has to exist before visible is reported, or the first showing would be lost. visible is
// reported on a change, front on each call, because the window may be behind others.
void Window::orderFront() {
    attachPeerIfNeeded();
    if (!visible_) {
        visible_ = true;
        changed(Property::visible);
    }
    changed(Property::front);
}

void Window::makeKeyAndOrderFront() {
    orderFront();
    becomeKey();
}

// Does nothing for a hidden window. makeKey is reported on top of key because becomeKey also runs
// when the desktop made the change, and only this call asks the desktop for it.
void Window::makeKeyWindow() {
    if (visible_ && !key_) {
        becomeKey();
        changed(Property::makeKey);
    }
}

void Window::invalidateCursorRectsForView(View &view) {
    // Counted even for a view of another window, though the peer hears only about views of this
    // one.
    ++cursorRectInvalidations_;
    if (view.window() == this) {
        viewChanged(view, Property::cursorRects);
    }
}

void Window::orderOut() {
    // The key status goes first, while the window still counts as visible.
    resignKey();
    if (visible_) {
        visible_ = false;
        changed(Property::visible);
    }
}

// Hides the window rather than destroying it, and does not ask the delegate for permission;
// performClose does that. The delegate hears first, then a modal session of this window ends, then
// the window goes.
void Window::close() {
    auto keepAlive = weak_from_this().lock(); // the delegate may drop the last reference
    if (auto delegate = delegate_.lock()) {
        delegate->windowWillClose(*this);
    }
    Application::shared().endModalSessionOf(this);
    orderOut();
}

// Returns whether the window was closed. A disabled close button refuses before the delegate is
// asked, and without a delegate nothing objects.
bool Window::performClose() {
    if (!isCloseButtonEnabled()) {
        return false;
    }
    if (auto delegate = delegate_.lock(); delegate && !delegate->windowShouldClose(*this)) {
        return false;
    }
    close();
    return true;
}

void Window::miniaturize() {
    if (miniaturized_) {
        return;
    }
    miniaturized_ = true;
    // A miniaturized window cannot stay key. deminiaturize does not take the key status back.
    resignKey();
    changed(Property::miniaturized);
    if (auto delegate = delegate_.lock()) {
        delegate->windowDidMiniaturize(*this);
    }
}

void Window::deminiaturize() {
    if (!miniaturized_) {
        return;
    }
    miniaturized_ = false;
    changed(Property::miniaturized);
    if (auto delegate = delegate_.lock()) {
        delegate->windowDidDeminiaturize(*this);
    }
}

// Starts a change and leaves the rest to fullScreenTransitionDidEnd, which is called at once or,
// if the peer applies full screen itself, when the desktop is done. Further toggles are dropped
// until then.
void Window::toggleFullScreen() {
    if (fullScreenTransition_) {
        return;
    }
    bool entering = !fullScreen_;
    // Holds the state being moved to. It has a value even when that value is false, so leaving
    // full screen counts as a running transition too.
    fullScreenTransition_ = entering;
    if (auto delegate = delegate_.lock()) {
        if (entering) {
            delegate->windowWillEnterFullScreen(*this);
        } else {
            delegate->windowWillExitFullScreen(*this);
        }
    }
    if (peer_ && peer_->appliesFullScreen()) {
        peer_->windowChanged(Property::fullScreen);
        return;
    }
    fullScreenTransitionDidEnd(entering);
}

void Window::fullScreenTransitionDidEnd(bool fullScreen) {
    auto delegate = delegate_.lock();
    if (!fullScreenTransition_) {
        // A report that matches the known state, with no transition running, is a repeat and sends
        // no notices.
        if (fullScreen == fullScreen_) {
            return;
        }
        // The desktop changed it by itself: the will-notice comes late, but it comes.
        if (delegate) {
            if (fullScreen) {
                delegate->windowWillEnterFullScreen(*this);
            } else {
                delegate->windowWillExitFullScreen(*this);
            }
        }
    }
    // Cleared before the closing notices, so a delegate may toggle again from within them.
    fullScreenTransition_.reset();
    fullScreen_ = fullScreen;
    // Without a peer that does it, the model changes the frame itself: it takes the whole screen
    // and keeps the old frame for the way back.
    if (!peer_ || !peer_->appliesFullScreen()) {
        if (fullScreen_) {
            if (auto screen = this->screen()) {
                frameBeforeFullScreen_ = frame_;
                frame_ = screen->frame();
                if (contentView_) {
                    contentView_->setFrame({{0, 0}, frame_.size});
                }
            }
        } else if (frameBeforeFullScreen_) {
            frame_ = *std::exchange(frameBeforeFullScreen_, std::nullopt);
            // The limits may have changed during full screen, so the old size is checked again:
            // 400 wide comes back as 500 if the minimum is now 500.
            frame_.size = clamp(frame_.size, minSize_, maxSize_);
            if (contentView_) {
                contentView_->setFrame({{0, 0}, frame_.size});
            }
        }
        changed(Property::fullScreen);
    }
    if (delegate) {
        if (fullScreen_) {
            delegate->windowDidEnterFullScreen(*this);
        } else {
            delegate->windowDidExitFullScreen(*this);
        }
    }
}

// The first step of a drag opens the live resize, even if the limits then leave the size as it is.
// userEndLiveResize closes it, so the delegate gets one start and one end for many steps.
void Window::userResize(Size size) {
    if (!isResizable()) {
        return;
    }
    if (!liveResizing_) {
        liveResizing_ = true;
        if (auto delegate = delegate_.lock()) {
            delegate->windowWillStartLiveResize(*this);
        }
    }
    setContentSize(size);
}

void Window::userEndLiveResize() {
    if (!liveResizing_) {
        return;
    }
    liveResizing_ = false;
    if (auto delegate = delegate_.lock()) {
        delegate->windowDidEndLiveResize(*this);
    }
}

void Window::userMove(Point origin) {
    if (movable_) {
        // The user's move overrides what the program asked for, even when the origin is unchanged;
        // from here on desktopMoved is followed again.
        requestedPlacement_ = Placement::none;
        if (!(frame_.origin == origin)) {
            moveOrigin(origin);
        }
    }
}

void Window::userChangedKey(bool key) {
    if (key) {
        becomeKey();
    } else {
        resignKey();
    }
}

void Window::performWindowDrag(const MouseEvent &) {
    if (movable_) {
        ++windowDrags_;
        changed(Property::drag);
    }
}

void Window::sendMouseEvent(const MouseEvent &event) {
    if (!contentView_) {
        return;
    }
    if (auto &application = Application::shared();
        application.isModalSessionRunning() && application.modalWindow().get() != this) {
        return; // another window's modal session, or a modal dialog, takes all input
    }
    // The event goes to the view that the content view finds under the pointer. Drags and plain
    // moves are dropped below.
    View *target = contentView_->hitTest(event.locationInWindow);
    if (target == nullptr) {
        return;
    }
    switch (event.type) {
        case MouseEvent::Type::leftMouseDown:
            target->mouseDown(event);
            break;
        case MouseEvent::Type::leftMouseUp:
            target->mouseUp(event);
            break;
        case MouseEvent::Type::mouseEntered:
            target->mouseEntered(event);
            break;
        case MouseEvent::Type::mouseExited:
            target->mouseExited(event);
            break;
        case MouseEvent::Type::leftMouseDragged:
        case MouseEvent::Type::mouseMoved:
            break;
    }
}

// Returns true only if nobody here took the event. It is offered to the application first, then to
// key equivalents, then to the first responder; each may stop it. The window is held because a
// handler may release its last owner.
bool Window::sendKeyEvent(const KeyEvent &event) {
    auto keepAlive = weak_from_this().lock();
    if (!Application::shared().dispatchKeyEvent(*this, event)) {
        return false;
    }
    if (event.type == KeyEvent::Type::keyDown && contentView_ && contentView_->performKeyEquivalent(event)) {
        return false;
    }
    constexpr std::uint16_t escapeKeyCode = 53;
    // Escape leaves full screen but is not used up: it still goes on to the first responder.
    if (event.type == KeyEvent::Type::keyDown && event.keyCode == escapeKeyCode && fullScreen_) {
        toggleFullScreen();
    }
    // The responder is held weakly and may have moved to another window since it was set, so its
    // window is checked here and not in makeFirstResponder.
    if (auto responder = firstResponder(); responder && responder->window() == this) {
        responder->keyDown(event);
        return false;
    }
    return true;
}

void Window::makeFirstResponder(const std::shared_ptr<View> &view) {
    firstResponder_ = view;
}

std::shared_ptr<View> Window::firstResponder() const {
    return firstResponder_.lock();
}

void Window::setToolbar(std::shared_ptr<Toolbar> toolbar) {
    if (toolbar == toolbar_) {
        return;
    }
    if (toolbar_) {
        toolbar_->window_ = nullptr;
    }
    toolbar_ = std::move(toolbar);
    if (toolbar_) {
        if (toolbar_->window_ != nullptr && toolbar_->window_ != this) {
            // A toolbar sits in one window at a time. The other window clears the toolbar's
            // window_ as it lets go, so the new value must be set after this call.
            toolbar_->window_->setToolbar(nullptr);
        }
        toolbar_->window_ = this;
        // Installing a toolbar asks it for its default items.
        toolbar_->populateIfNeeded();
    }
    changed(Property::toolbar);
}

// Takes the desktop's size as it is, without the limits, and does not report it to the peer, from
// whose side it came. The delegate still hears of it.
void Window::desktopResized(Size size) {
    if (size == frame_.size) {
        return;
    }
    frame_.size = size;
    if (contentView_) {
        contentView_->setFrame({{0, 0}, size});
    }
    if (auto delegate = delegate_.lock()) {
        delegate->windowDidResize(*this);
    }
}

void Window::changed(Property property) {
    if (peer_) {
        peer_->windowChanged(property);
    }
}

// One sheet at a time: with no alert, or while a sheet is up, the completion runs at once with
// stopResponse. Otherwise it waits for endSheet.
void Window::beginSheet(std::shared_ptr<Alert> alert, std::function<void(int)> completion) {
    if (!alert || sheet_) {
        if (completion) {
            completion(stopResponse);
        }
        return;
    }
    sheet_ = std::move(alert);
    sheetCompletion_ = std::move(completion);
    (void)Application::shared().backend().beginSheet(*this, *sheet_);
}

void Window::endSheet(int response) {
    if (!sheet_) {
        return;
    }
    auto keepAlive = weak_from_this().lock();
    // Both fields are emptied before the completion runs, so it can begin the next sheet, and a
    // second endSheet finds nothing to end.
    sheet_.reset();
    auto completion = std::exchange(sheetCompletion_, nullptr);
    Application::shared().backend().sheetEnded(*this);
    if (completion) {
        completion(response);
    }
}

void Window::viewChanged(View &view, Property property) {
    if (peer_) {
        peer_->viewChanged(view, property);
    }
}

} // namespace platform::ui
