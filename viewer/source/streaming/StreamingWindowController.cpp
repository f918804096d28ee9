/*
 * Runs one streaming window from loading to closing, between the platform's window events, the
 * toolbar, the keyboard and the viewer manager. Call configure before the window loads, because
 * windowDidLoad applies the stored origin, size and view controller. Picture, cursor and message
 * calls go down to the view controller; toolbar actions, size changes and closing go up to the
 * manager, which is held weakly. Key events reach the manager's keyboard handler through a monitor
 * registered on focus and dropped on its loss. Full-screen changes save and restore the window's
 * place, and a closing flag silences late events.
 */
#include "viewer/streaming/StreamingWindowController.h"

#include "viewer/IKeyboadHandler.h"
#include "viewer/IStreamingViewController.h"
#include "viewer/IViewerManager.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerError.h"
#include "viewer/ViewerToolbar.h"
#include "viewer/ViewerUserSetting.h"

#include "platform/logging/LogManager.h"

#include "protocols/DeviceEntity.h"
#include "protocols/MacKeyCodes.h"

#include "platform/foundation/DecimalText.h"
#include "platform/foundation/Uuid.h"
#include "platform/ui/ModifierFlags.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <sstream>

namespace viewer {

namespace {

// The three kinds of event that handleKeyboardMonitorEvent tells apart. A kind added there needs
// its bit here, or the monitor does not deliver it.
constexpr std::uint32_t keyMonitorMask =
    platform::ui::keyEventMaskKeyDown | platform::ui::keyEventMaskKeyUp | platform::ui::keyEventMaskFlagsChanged;

// The default stream format keeps six significant digits and writes 1024.0 as "1024"; withFraction
// gets that text, not the number.
std::string numberText(double value) {
    std::ostringstream out;
    out << value;
    return platform::foundation::withFraction(out.str());
}

std::string geometryText(const platform::ui::Rect &r) {
    return "(" + numberText(r.origin.x) + ", " + numberText(r.origin.y) + ", " + numberText(r.size.width) + ", " +
           numberText(r.size.height) + ")";
}

std::string geometryText(const platform::ui::Size &s) {
    return "(" + numberText(s.width) + ", " + numberText(s.height) + ")";
}

std::string geometryText(const platform::ui::Point &p) {
    return "(" + numberText(p.x) + ", " + numberText(p.y) + ")";
}

// Tests the Command bit alone, so Command-Shift-Q counts as well.
bool isCommandQ(const platform::ui::KeyEvent &event) {
    return event.keyCode == protocols::MacKeyCodes::Q && (event.modifierFlags & platform::ui::modifierCommand) != 0;
}

} // namespace

// The base class starts without a window, which loadWindow builds later. The random id tells this
// controller from others for its whole life.
StreamingWindowController::StreamingWindowController(platform::logging::Logger logger)
    : WindowControllerBase(nullptr, std::move(logger)),
      controllerId_(platform::foundation::Uuid::random().uuidString()) {}

StreamingWindowController::StreamingWindowController() : StreamingWindowController(platform::logging::getLogger()) {}

StreamingWindowController::~StreamingWindowController() {
    // Without log records or focus calls.
    keyboardEventHandler_.reset();
}

// Has to run before the window is loaded: windowDidLoad reads these values once and does not look
// again, apart from the origin, which the first activation reads too. Without an origin the window
// stays where loading puts it, and without a size it keeps the one from loadWindow. The view
// controller is shared, the manager only observed.
void StreamingWindowController::configure(
    std::optional<platform::ui::Point> origin,
    platform::ui::Size contentSize,
    bool isMainWindow,
    const std::shared_ptr<IViewerManager> &viewerManager,
    std::shared_ptr<IStreamingViewController> streamingViewController) {
    initialFrameOrigin_ = origin;
    initialContentSize_ = contentSize;
    isMainWindow_ = isMainWindow;
    viewerManager_ = viewerManager;
    streamingViewController_ = std::move(streamingViewController);
}

// The form in which the manager is told which window an event belongs to. It needs the controller
// to be owned by a shared_ptr.
std::shared_ptr<IStreamingWindowController> StreamingWindowController::self() {
    return std::dynamic_pointer_cast<IStreamingWindowController>(shared_from_this());
}

// Asks isWindowLoaded() first because window() would load the window, and a mere query must not
// create one. Null means not loaded, which the callers handle. The const_cast lets const queries
// call window().
std::shared_ptr<platform::ui::Window> StreamingWindowController::loadedWindow() const {
    return isWindowLoaded() ? const_cast<StreamingWindowController *>(this)->window() : nullptr;
}

// Borrowed from the window, which owns the toolbar. Null before loading, and again once
// onWindowClosing has taken the toolbar off.
ViewerToolbar *StreamingWindowController::viewerToolbar() const {
    auto window = loadedWindow();
    return window ? dynamic_cast<ViewerToolbar *>(window->toolbar().get()) : nullptr;
}

// Loading.

std::shared_ptr<platform::ui::Window> StreamingWindowController::loadWindow() {
    using namespace platform::ui;
    // A starting size, which windowDidLoad replaces when configure was given one.
    auto window = std::make_shared<Window>(
        Rect{{0, 0}, {1024, 768}},
        windowStyleTitled | windowStyleClosable | windowStyleMiniaturizable | windowStyleResizable);
    window->setIdentifier("StreamingWindow");
    window->setContentView(std::make_shared<View>(Rect{{0, 0}, {1024, 768}}));
    return window;
}

void StreamingWindowController::windowWillLoad() {
    WindowControllerBase::windowWillLoad();
    logger().debug("StreamingWindowController windowWillLoad called");
    // Lets onWindowClosing do its full work again for the window about to load.
    isWindowClosed_ = false;
}

// The order matters: default placement comes first, then the configured origin and size override
// it, and the streaming view is fitted last to the content size that results.
void StreamingWindowController::windowDidLoad() {
    WindowControllerBase::windowDidLoad();
    logger().debug("StreamingWindowController windowLoaded called");
    auto window = loadedWindow();
    if (!window) {
        return;
    }
    adoptWindow();
    auto toolbar = std::make_shared<ViewerToolbar>("MainToolbar");
    auto me = std::dynamic_pointer_cast<StreamingWindowController>(shared_from_this());
    // The toolbar is handed weak references, since its window belongs to this controller and
    // strong ones would form a cycle.
    toolbar->configure(std::weak_ptr<IViewerToolbarController>(me), std::weak_ptr<IViewerToolbarDelegate>(me));
    window->setTitleHidden(true);
    // Drawn nowhere in the window; the desktop lists the window by it.
    window->setTitle(translateLabel("StreamingWindowTitle", "Quorvel Session"));
    window->setToolbar(toolbar);
    // Never smaller than the least remote display: a window dragged down to its toolbar would ask for a remote
    // display of one row.
    const auto minimum = ViewerDisplayResolution::minimumProfile();
    window->setContentMinSize({minimum.width, minimum.height});
    // The application's menus, which a desktop without a global menu bar shows nowhere else during the stream.
    window->setShowsMenuButton(true);
    // The baseline that onWindowChangeScreen compares with, so that only a real change of scale
    // asks for a new resolution.
    currentScalingFactor_ = backingScaleFactor();
    if (!isFullscreen()) {
        window->center();
    }
    // The platform's tabbing and tiling have no counterpart here.
    logger().debug("Streaming windows are never tabbed and disallow tiling in full screen");
    if (auto content = window->contentView()) {
        content->setBackgroundColor(platform::ui::Color::white());
    }
    // Overrides the centring above. onWindowActivated applies the same origin once more on first
    // activation.
    if (initialFrameOrigin_) {
        window->setFrameOrigin(*initialFrameOrigin_);
    }
    if (initialContentSize_) {
        window->setContentSize(*initialContentSize_);
    }
    // Read after the placement above and set again at the end, so that installing the view
    // controller does not shift the window.
    const auto origin = window->frame().origin;
    if (auto controller = std::dynamic_pointer_cast<platform::ui::ViewController>(streamingViewController_)) {
        if (auto content = window->contentView()) {
            auto view = controller->view();
            // The view takes the content's size before it replaces that content. A window
            // configured for 1280 by 720 thus receives a view of 1280 by 720, not one of the size
            // the view was loaded with.
            view->setFrame({view->frame().origin, content->frame().size});
        }
        window->setContentViewController(controller);
    }
    window->setFrameOrigin(origin);
}

// Queries and forwarding.

void StreamingWindowController::prepareForClose() {
    // For a close that is already decided. From here on resize, screen and full-screen events are
    // ignored, as they are after windowShouldClose has agreed.
    shouldStopStreamingOnClose_ = false;
    isWindowClosing_ = true;
}

std::shared_ptr<platform::ui::View> StreamingWindowController::getStreamingView() const {
    return streamingViewController_ ? streamingViewController_->getStreamingView() : nullptr;
}

std::string StreamingWindowController::getScreenName() const {
    return currentScreen().screenName;
}

platform::ui::Point StreamingWindowController::getScreenOrigin() const {
    return currentScreen().screenFrame.origin;
}

std::shared_ptr<protocols::DisplayHead> StreamingWindowController::getRequestedDisplayHead() const {
    return fRequestedDisplayHead_;
}

void StreamingWindowController::setRequestedDisplayHead(std::shared_ptr<protocols::DisplayHead> head) {
    fRequestedDisplayHead_ = std::move(head);
}

std::shared_ptr<protocols::DisplayHead> StreamingWindowController::getReceivedDisplayHead() const {
    return fReceivedDisplayHead_;
}

void StreamingWindowController::setReceivedDisplayHead(std::shared_ptr<protocols::DisplayHead> head) {
    fReceivedDisplayHead_ = std::move(head);
}

// Null without a view controller or when the view has no buffer to offer, so the result needs a
// test before use.
void *StreamingWindowController::getDisplayBufferPointer() const {
    return streamingViewController_ ? streamingViewController_->getDisplayBuffer() : nullptr;
}

void StreamingWindowController::redrawStreamingView() {
    if (streamingViewController_) {
        streamingViewController_->drawFrame();
    }
}

void StreamingWindowController::setDisplayBufferFrame(const platform::ui::Rect &frame) {
    if (streamingViewController_) {
        // Before the window is loaded there is no screen to take a scale from; 1.0 leaves the size
        // undivided.
        streamingViewController_->updateStreamingViewFrame(frame, isWindowLoaded() ? backingScaleFactor() : 1.0);
    }
}

// A size of 0 by 0 stands for no loaded window or no content.
platform::ui::Size StreamingWindowController::contentViewSize() const {
    auto window = loadedWindow();
    auto content = window ? window->contentView() : nullptr;
    return content ? content->frame().size : platform::ui::Size{0, 0};
}

int StreamingWindowController::windowLevel() const {
    auto window = loadedWindow();
    return window ? window->level() : 0;
}

platform::ui::Size StreamingWindowController::streamingViewSize() const {
    return streamingViewController_ ? streamingViewController_->getStreamingViewFrame().size : platform::ui::Size{0, 0};
}

// The size and the adaptive flag are remembered only after the view has accepted them.
// restoreWindowLocation relies on this when the window leaves full screen, so a refused size must
// not replace the last good one.
bool StreamingWindowController::updateStreamingViewSize(platform::ui::Size size, bool isAdaptive) {
    if (!streamingViewController_ ||
        !streamingViewController_->setStreamingViewSize(isAdaptive, size.width, size.height)) {
        return false;
    }
    savedIsAdaptiveDisplayLayout_ = isAdaptive;
    savedStreamingViewSize_ = size;
    return true;
}

void StreamingWindowController::showTransitionMessage(bool show, const std::string &text, bool showProgress) {
    if (streamingViewController_) {
        streamingViewController_->showTransitionMessage(show, text, showProgress);
    }
}

void StreamingWindowController::updateTransitionMessage(const std::string &text, bool showProgress) {
    if (streamingViewController_) {
        streamingViewController_->updateTransitionMessage(text, showProgress);
    }
}

// Only passes the wish on; the manager decides what becomes of it. A ViewerError goes through to
// the caller, which is why the window events below catch it.
void StreamingWindowController::changeWindowResolution(platform::ui::Size to) {
    if (auto manager = viewerManager_.lock()) {
        manager->onWindowChangeResolution(self(), to);
    }
}

// In full screen this is the screen's frame with its real origin. Otherwise the origin is (0, 0)
// whatever the window's position: a window of 1280 by 800 at (100, 50) gives (0, 0, 1280, 800).
platform::ui::Rect StreamingWindowController::displayFrame() const {
    auto window = loadedWindow();
    if (!window) {
        return {};
    }
    if (window->isFullScreen()) {
        if (auto screen = window->screen()) {
            return screen->frame();
        }
    }
    return {{0, 0}, window->frame().size};
}

// The height of the screen that the content does not fill: 1080 for the screen and 700 for the
// content give 380. A missing window, screen or content gives 0. During a transition its target
// state decides, not the state the window is still in.
double StreamingWindowController::getContentHeightOffset() const {
    auto window = loadedWindow();
    auto screen = window ? window->screen() : nullptr;
    auto content = window ? window->contentView() : nullptr;
    if (!screen || !content) {
        return 0;
    }
    // A window in full screen, or on its way there, has its screen's height for its content, whatever the desktop
    // gave the windowed window it still is: a window made for a screen's full screen has been fitted onto that
    // screen, toolbar and all, before its transition ends.
    if (window->fullScreenTransitionTarget().value_or(window->isFullScreen())) {
        return 0;
    }
    return screen->frame().size.height - content->frame().size.height;
}

// Pairs the window's origin with the content's size, not the frame's, so the title bar and toolbar
// are left out of the size. Before loading it answers a fixed 800 by 600 at (0, 0).
platform::ui::Rect StreamingWindowController::windowLocation() const {
    auto window = loadedWindow();
    auto content = window ? window->contentView() : nullptr;
    if (!content) {
        return {{0, 0}, {800, 600}};
    }
    return {window->frame().origin, content->frame().size};
}

void StreamingWindowController::updateCursor(
    const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) {
    if (streamingViewController_) {
        streamingViewController_->updateCursor(image, width, height, hotSpotX, hotSpotY);
    }
}

void StreamingWindowController::setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) {
    if (streamingViewController_) {
        streamingViewController_->setCursor(cursor);
    }
}

// Toolbar forwarding.

void StreamingWindowController::refreshToolbar() {
    // Toolbar calls may come before the window has loaded or after closing has removed the
    // toolbar. This method and the setters below then log a warning and change nothing.
    if (auto *toolbar = viewerToolbar()) {
        toolbar->refresh();
    } else {
        logger().warning("StreamingWindow Toolbar is null, hence it cannot be refreshed.");
    }
}

void StreamingWindowController::updateUsername(const std::string &to) {
    if (auto *toolbar = viewerToolbar()) {
        toolbar->updateUsername(to);
    } else {
        logger().warning("StreamingWindow Toolbar is null, hence userpoolId cannot be set.");
    }
}

// The result tells whether there was a toolbar to change, not whether it is now visible.
bool StreamingWindowController::setToolbarVisibility(bool isVisible) {
    auto *toolbar = viewerToolbar();
    if (!toolbar) {
        logger().warning("StreamingWindow Toolbar is null, hence its visibility cannot be set.");
        return false;
    }
    toolbar->setVisible(isVisible);
    return true;
}

void StreamingWindowController::setAllToolBarItemsEnabled(bool to) {
    if (auto *toolbar = viewerToolbar()) {
        toolbar->setAllToolBarItemsEnabled(to);
    } else {
        logger().warning("StreamingWindow Toolbar is null, hence its toolbar cannot be enabled or disabled.");
    }
}

void StreamingWindowController::setToolbarRelativeMouseMode(bool to, const std::string &exitRelativeModeText) {
    if (auto *toolbar = viewerToolbar()) {
        toolbar->setRelativeMouseMode(to, exitRelativeModeText);
    } else {
        logger().warning("StreamingWindow Toolbar is null, hence its toolbar relative mouse state cannot be updated.");
    }
}

// A missing toolbar counts as not visible, without the warning the setters give.
bool StreamingWindowController::isToolbarVisible() const {
    auto *toolbar = viewerToolbar();
    return toolbar && toolbar->isVisible();
}

// Keyboard routing.

void StreamingWindowController::windowDidBecomeKey(platform::ui::Window &) {
    registerKeyboardEventHandler();
}

void StreamingWindowController::windowDidResignKey(platform::ui::Window &) {
    removeKeyboardEventHandler();
}

// Called when the window gains focus and from ensureKeyboardEventHandler. If the manager has no
// keyboard handler yet, nothing is registered and onWindowGotFocus is not sent;
// ensureKeyboardEventHandler can make up for that later.
void StreamingWindowController::registerKeyboardEventHandler() {
    auto manager = viewerManager_.lock();
    if (!manager) {
        logger().warning("StreamingWindowController:registerKeyboardEventHandler viewerManger is nil");
        return;
    }
    if (!manager->hasKeyboardHandler()) {
        logger().debug("windowDidBecomeKey: Window got focus.");
        return;
    }
    auto handler = manager->getKeyboardHandler();
    if (!handler) {
        logger().warning("StreamingWindowController:windowDidBecomeKey keyboardHandler is nil");
        return;
    }
    // A second registration would leave the first monitor running and every key reaching the handler twice: the
    // old monitor goes before the new one comes.
    keyboardEventHandler_.reset();
    // The controller holds the token of this monitor. A weak reference keeps the callback from
    // holding the controller in turn.
    std::weak_ptr<WindowControllerBase> weak = weak_from_this();
    keyboardEventHandler_ = platform::ui::Application::shared().addLocalKeyMonitor(
        keyMonitorMask, [weak](const platform::ui::KeyEvent &event, platform::ui::Window &) {
            auto strong = std::static_pointer_cast<StreamingWindowController>(weak.lock());
            if (!strong) {
                // True lets the event continue on its way, so keys are not lost once the
                // controller is gone.
                return true;
            }
            // An empty answer means the keyboard handler was given the event. That stops key-downs
            // only: a key-up also gives an empty answer, yet the callback returns true and the
            // release travels on.
            const auto answer = strong->handleKeyboardMonitorEvent(event);
            // The controller's own key-down handling ends what the keyboard handler took.
            return !(event.type == platform::ui::KeyEvent::Type::keyDown && !answer);
        });
    logger().trace("keyboardEventHandler registered");
    // Done once the new monitor is in place and before the manager hears of the focus.
    handler->upressModifierOnFocus();
    manager->onWindowGotFocus();
}

// Counterpart of registerKeyboardEventHandler.
void StreamingWindowController::removeKeyboardEventHandler() {
    auto manager = viewerManager_.lock();
    if (!manager) {
        logger().warning("StreamingWindowController:removeKeyboardEventHandler viewerManger is nil");
        return;
    }
    if (!manager->hasKeyboardHandler()) {
        logger().debug("windowDidResignKey: Window lost focus.");
        return;
    }
    // Without an active monitor no gain of focus was reported, or its loss already was, so
    // onWindowLostFocus is not sent a second time.
    if (!keyboardEventHandler_.isActive()) {
        logger().debug("windowDidResignKey: Keyboard event handler is nil.");
        return;
    }
    keyboardEventHandler_.reset();
    logger().trace("keyboardEventHandler remvoved");
    manager->onWindowLostFocus();
}

// For a keyboard handler that turns up while the window already has focus, when no new
// windowDidBecomeKey will come. The test for an active monitor makes repeated calls harmless, and
// a window without focus waits for its own event.
void StreamingWindowController::ensureKeyboardEventHandler() {
    auto window = loadedWindow();
    if (!keyboardEventHandler_.isActive() && window && window->isKeyWindow()) {
        registerKeyboardEventHandler();
    }
}

// Returns the event when the application should deal with it, and nothing when it has been passed
// to the keyboard handler.
std::optional<platform::ui::KeyEvent>
StreamingWindowController::handleKeyboardMonitorEvent(const platform::ui::KeyEvent &event) {
    switch (event.type) {
        case platform::ui::KeyEvent::Type::keyDown:
            // Command-Q stays with the application instead of going to the keyboard handler. The
            // exception covers the key-down alone; the release of Q still goes to handleKeyUp.
            if (!keyboardEventHandler_.isActive() || isCommandQ(event)) {
                logger().info("delegate keyDown event to application");
                return event;
            }
            handleKeyDown(event);
            return std::nullopt;
        case platform::ui::KeyEvent::Type::keyUp:
            handleKeyUp(event);
            return std::nullopt;
        case platform::ui::KeyEvent::Type::flagsChanged:
            handleFlagsChanged(event);
            return std::nullopt;
    }
    // Reached only by a type outside the three cases, which is given back untouched.
    logger().debug("Invalid type for keyboard event handling: " + std::to_string(static_cast<int>(event.type)));
    return event;
}

void StreamingWindowController::handleKeyDown(const platform::ui::KeyEvent &event) {
    auto manager = viewerManager_.lock();
    // Looked up afresh for each event instead of being kept from registration, since the manager
    // or its handler may have gone in the meantime. handleKeyUp and handleFlagsChanged do the
    // same.
    auto handler = manager ? manager->getKeyboardHandler() : nullptr;
    if (!handler) {
        logger().warning("StreamingWindowController:handleKeyDown keyboardHandler is nil");
        return;
    }
    handler->onKeyDown(event);
}

void StreamingWindowController::handleKeyUp(const platform::ui::KeyEvent &event) {
    auto manager = viewerManager_.lock();
    auto handler = manager ? manager->getKeyboardHandler() : nullptr;
    if (!handler) {
        logger().warning("StreamingWindowController:handleKeyUp keyboardHandler is nil");
        return;
    }
    handler->onKeyUp(event);
}

void StreamingWindowController::handleFlagsChanged(const platform::ui::KeyEvent &event) {
    auto manager = viewerManager_.lock();
    auto handler = manager ? manager->getKeyboardHandler() : nullptr;
    if (!handler) {
        logger().warning("StreamingWindowController:handleFlagsChanged keyboardHandler is nil");
        return;
    }
    // The handler gets the complete modifier state, not the key that changed.
    handler->flagsChanged(event.modifierFlags);
}

// Full screen.

void StreamingWindowController::enterFullscreen(const ScreenEntity &screen) {
    // Recorded even when the window is already in full screen and nothing else happens.
    savedScreenName_ = screen.screenName;
    if (isFullscreen()) {
        return;
    }
    // Taking the window loads it: the display layout manager makes the windows of several monitors and puts them
    // straight into full screen.
    auto window = this->window();
    auto manager = viewerManager_.lock();
    if (!window || !manager) {
        return;
    }
    // Has to happen before the window is moved and enlarged below, while its frame is still the
    // windowed one. onWindowExitFullscreen restores under the same condition, so the two must
    // change together.
    if (isMainWindow() && !manager->isMultiMonitorMode()) {
        saveWindowLocation();
    }
    const auto content = window->contentView();
    const auto contentSize = content ? content->frame().size : platform::ui::Size{0, 0};
    logger().info(
        "Entering Fullscreen mode for window with frame: " + geometryText(window->frame()) +
        " and contentSize :" + geometryText(contentSize));
    // Moves the window onto the wanted screen first, since full screen takes the screen the window
    // is on. For a second screen starting at (1920, 0) the window goes to (1920, 0).
    window->setFrameOrigin({screen.screenFrame.minX(), screen.screenFrame.minY()});
    // Full screen puts a window on screen that was not yet.
    if (!window->isVisible()) {
        showWindow();
    }
    // A toggle, not a set: the isFullscreen() test at the top is what makes this an entry and not
    // an exit.
    window->toggleFullScreen();
}

void StreamingWindowController::exitFullscreen() {
    if (!isFullscreen()) {
        return;
    }
    auto window = loadedWindow();
    auto screen = window ? window->screen() : nullptr;
    auto content = window ? window->contentView() : nullptr;
    if (window && screen && content) {
        logger().info("Exiting full screen mode for window with frame: " + geometryText(window->frame()));
        // The same toggle as in enterFullscreen, here reached only while in full screen. The
        // screen was fetched beforehand, so the limit below uses the one the window was on.
        window->toggleFullScreen();
        // Keeps the restored content from growing past the area the desktop leaves free on that
        // screen.
        window->setContentMaxSize(screen->visibleFrame().size);
        logger().info(
            "Window restored with frame: " + geometryText(window->frame()) +
            " and contentView frame: " + geometryText(content->frame()));
    }
    // Cleared even if the window, its screen or its content was missing and nothing was toggled.
    savedScreenName_.clear();
}

// Window events and the saved location.

void StreamingWindowController::onWindowActivated() {
    logger().debug("InSession window activated");
    WindowControllerBase::onWindowActivated();
    // The configured origin is applied on the first activation alone. Later ones must leave the
    // window where the user has moved it.
    if (!activated_) {
        if (auto window = loadedWindow(); window && initialFrameOrigin_) {
            window->setFrameOrigin(*initialFrameOrigin_);
        }
        activated_ = true;
    }
}

// The manager can refuse the close, and without a manager the window stays open.
bool StreamingWindowController::windowShouldClose(platform::ui::Window &) {
    logger().debug("InSession window is closing");
    auto manager = viewerManager_.lock();
    if (!manager) {
        return false;
    }
    if (!manager->onWindowShouldClose(self())) {
        return false;
    }
    // Set only after the manager has agreed. Set earlier, a refused close would leave a living
    // window that ignores resize and full-screen events.
    isWindowClosing_ = true;
    return true;
}

void StreamingWindowController::onWindowClosing() {
    logger().debug("InSession window is closing");
    WindowControllerBase::onWindowClosing();
    // A second closing event ends here, so the manager is told once per loaded window.
    if (isWindowClosed_) {
        return;
    }
    std::vector<std::shared_ptr<IStreamingWindowController>> others;
    if (auto manager = viewerManager_.lock()) {
        // The manager answers with the windows that have to close along with this one.
        others = manager->onWindowClosing(self());
    }
    auto window = loadedWindow();
    if (!window) {
        logger().error("InSession window is not found");
        return;
    }
    // From here on viewerToolbar() returns null, and late toolbar calls end in a warning.
    window->setToolbar(nullptr);
    // Set before the other windows are closed, so that a close leading back to this controller
    // returns early instead of running in a circle.
    isWindowClosed_ = true;
    for (const auto &other : others) {
        if (other) {
            other->close();
        }
    }
}

void StreamingWindowController::onWindowResize() {
    logger().debug("InSession window is resized");
    // Closing can still produce size changes, and those must not ask for a new remote resolution.
    if (isWindowClosing_) {
        logger().trace("Ignore onWindowResize as window is closing");
        return;
    }
    WindowControllerBase::onWindowResize();
    auto window = loadedWindow();
    auto content = window ? window->contentView() : nullptr;
    if (!content) {
        return;
    }
    // Caught here because this runs inside a window event, where no caller could deal with a
    // ViewerError. The window keeps its new size.
    try {
        changeWindowResolution(content->frame().size);
    } catch (const ViewerError &error) {
        logger().error("Failed to change adaptive resolution. error: " + error.description());
    }
}

void StreamingWindowController::onWindowChangeScreen() {
    logger().debug("InSession window screen is changed");
    if (isWindowClosing_) {
        logger().trace("Ignore onWindowChangeScreen as window is closing");
        return;
    }
    WindowControllerBase::onWindowChangeScreen();
    auto window = loadedWindow();
    auto content = window ? window->contentView() : nullptr;
    auto manager = viewerManager_.lock();
    if (!content || !manager) {
        return;
    }
    // With several monitors in use, a change of screen does not lead to a new resolution from
    // here.
    if (manager->isMultiMonitorMode()) {
        return;
    }
    const double factor = backingScaleFactor();
    // Only a change of pixel density matters. Moving between two screens of scale 2 does nothing,
    // while going from scale 2 to scale 1 asks for the resolution again although the content size
    // is the same.
    if (factor == currentScalingFactor_) {
        return;
    }
    // Stored before the request, so one that fails is not repeated until the scale changes again.
    currentScalingFactor_ = factor;
    try {
        changeWindowResolution(content->frame().size);
    } catch (const ViewerError &error) {
        logger().error(
            "Failed to change adaptive resolution when window screen changed. error: " + error.description());
    }
}

void StreamingWindowController::onWindowEnterFullscreen() {
    logger().debug("InSession window entered fullscreeen mode");
    if (isWindowClosing_) {
        logger().trace("Ignore onWindowEnterFullscreen as window is closing");
        return;
    }
    WindowControllerBase::onWindowEnterFullscreen();
    // The toolbar is brought up to date before the manager learns of the new state.
    refreshToolbar();
    if (auto manager = viewerManager_.lock()) {
        manager->onWindowEnteredFullscreen(self());
    }
}

void StreamingWindowController::onWindowExitFullscreen() {
    logger().debug("InSession window exited fullscreen mode");
    if (isWindowClosing_) {
        logger().trace("Ignore onWindowExitFullscreen as window is closing");
        return;
    }
    WindowControllerBase::onWindowExitFullscreen();
    refreshToolbar();
    auto manager = viewerManager_.lock();
    const bool multiMonitor = manager && manager->isMultiMonitorMode();
    // Mirrors the condition under which enterFullscreen saves the location.
    if (isMainWindow() && !multiMonitor) {
        restoreWindowLocation(savedFrameOrigin_, savedContentSize_);
    }
    // Told last, so the manager finds the window already back in its old place.
    if (manager) {
        manager->onWindowExitFullscreen(self());
    }
}

// Keeps the content's size, not the frame's, because restoreWindowLocation gives it to
// setContentSize.
void StreamingWindowController::saveWindowLocation() {
    auto window = loadedWindow();
    auto content = window ? window->contentView() : nullptr;
    if (!content) {
        return;
    }
    savedFrameOrigin_ = window->frame().origin;
    savedContentSize_ = content->frame().size;
    logger().info(
        "Streaming Window Location Saved { frame:" + geometryText(window->frame()) +
        ", contentSize:" + geometryText(content->frame().size) + " }");
}

// Puts the origin back whenever both values are known, but the size only if the streaming view
// accepts its own. Values that were not saved end the call quietly.
void StreamingWindowController::restoreWindowLocation(
    std::optional<platform::ui::Point> origin, std::optional<platform::ui::Size> size) {
    auto window = loadedWindow();
    if (!window) {
        logger().warning("restoreWindowLocation failed as window is nil");
        return;
    }
    if (!origin || !size) {
        return;
    }
    window->setFrameOrigin(*origin);
    bool accepted = false;
    // An adaptive stream takes the window's saved size. A fixed one gets back its own last size:
    // with a saved content of 1280 by 800 and a stream of 1920 by 1080, the stream is set to 1920
    // by 1080 and the window to 1280 by 800.
    if (savedIsAdaptiveDisplayLayout_) {
        accepted = updateStreamingViewSize(*size, true);
    } else if (savedStreamingViewSize_) {
        accepted = updateStreamingViewSize(*savedStreamingViewSize_, false);
    } else {
        // No stream size has been accepted yet, so the restored origin is all there is to do.
        return;
    }
    if (accepted) {
        window->setContentSize(*size);
        logger().info(
            "Streaming Window Location Restored { origin:" + geometryText(*origin) +
            ", contentSize:" + geometryText(*size) + " }");
    }
}

// Toolbar queries and actions.

std::shared_ptr<ViewerConfiguration> StreamingWindowController::getViewerConfiguration() {
    // This and the queries below answer with a neutral value once the manager is gone: null, false
    // or an empty list.
    auto manager = viewerManager_.lock();
    return manager ? manager->getViewerConfiguration() : nullptr;
}

// Falls back to defaultText without a manager or delegate, so the window title set in
// windowDidLoad is not left blank.
std::string StreamingWindowController::translateLabel(const std::string &key, const std::string &defaultText) {
    auto manager = viewerManager_.lock();
    auto delegate = manager ? manager->tarnikViewerDelegate() : nullptr;
    return delegate ? delegate->onTranslationRequest(ViewerTranslateType::label, key, defaultText) : defaultText;
}

std::vector<std::shared_ptr<protocols::DeviceEntity>> StreamingWindowController::getWebcamDevices() {
    auto manager = viewerManager_.lock();
    return manager ? manager->getWebcamDevices() : std::vector<std::shared_ptr<protocols::DeviceEntity>>{};
}

bool StreamingWindowController::attachWebcam(const std::string &id) {
    auto manager = viewerManager_.lock();
    return manager && manager->enableWebcam(id);
}

bool StreamingWindowController::detachWebcam() {
    auto manager = viewerManager_.lock();
    return manager && manager->disableWebcam();
}

std::pair<bool, std::optional<std::string>> StreamingWindowController::getActiveWebcam() {
    auto manager = viewerManager_.lock();
    auto name = manager ? manager->getActiveWebcamName() : std::nullopt;
    // The flag and the name come from one reading and cannot contradict each other.
    return {name.has_value(), name};
}

bool StreamingWindowController::isWebcamAvailable() {
    auto manager = viewerManager_.lock();
    return manager && manager->isWebcamAvailable();
}

bool StreamingWindowController::isAudioInSupported() {
    auto manager = viewerManager_.lock();
    return manager && manager->isMicrophoneAvailable();
}

bool StreamingWindowController::isAudioInEnabled() {
    auto manager = viewerManager_.lock();
    return manager && manager->isMicrophoneActive();
}

IViewerToolbarController::MainWindowState StreamingWindowController::getMainWindowState() {
    auto manager = viewerManager_.lock();
    if (!manager) {
        return {};
    }
    const auto state = manager->getMainWindowState();
    // Full screen and minimized are reported only for a visible window. One that is hidden while
    // in full screen gives false for all three.
    return {state.isVisible(), state.isVisible() && state.isFullscreen(), state.isVisible() && state.isMinimized()};
}

// Not knowing the current resolution counts as not adaptive.
bool StreamingWindowController::isDisplayResolutionAdaptive() {
    auto manager = viewerManager_.lock();
    auto resolution = manager ? manager->getCurrentDisplayResolution() : nullptr;
    return resolution && resolution->isAdaptive();
}

bool StreamingWindowController::hasNotifications() {
    auto manager = viewerManager_.lock();
    return manager && manager->hasNotifications();
}

void StreamingWindowController::handleToolbarAction(ViewerToolbarAction action) {
    auto manager = viewerManager_.lock();
    if (!manager) {
        return;
    }
    switch (action) {
        case ViewerToolbarAction::apps:
            if (auto delegate = manager->tarnikViewerDelegate()) {
                delegate->onActivateApplicationManagerRequest();
            }
            break;
        case ViewerToolbarAction::switchWindows:
            (void)manager->triggerSwitchApp();
            break;
        case ViewerToolbarAction::homeFolders:
            (void)manager->showFileStorageManagerUI();
            break;
        case ViewerToolbarAction::microphone: {
            // Read once before switching, because the state may differ afterwards. If it was on,
            // the microphone is disabled and false is stored; if it was off, it is enabled and
            // true is stored.
            const bool wasOn = manager->isMicrophoneActive();
            if (wasOn) {
                (void)manager->disableMicrophone();
            } else {
                (void)manager->enableMicrophone();
            }
            manager->updateViewerUserSetting(ViewerUserSetting::microphoneEnabled(!wasOn));
            break;
        }
        case ViewerToolbarAction::webcam:
            if (manager->getActiveWebcamName()) {
                // The remembered webcam changes only when the manager reports success, here and
                // when enabling below.
                if (manager->disableWebcam()) {
                    manager->updateViewerUserSetting(ViewerUserSetting::lastActiveWebcamName(""));
                }
            } else {
                const auto devices = manager->getWebcamDevices();
                // Turning the webcam on takes the first device in the list. An empty list or a
                // null first entry leaves everything as it is.
                if (devices.empty() || !devices.front()) {
                    break;
                }
                if (manager->enableWebcam(devices.front()->fId)) {
                    manager->updateViewerUserSetting(ViewerUserSetting::lastActiveWebcamName(devices.front()->fName));
                }
            }
            break;
        case ViewerToolbarAction::preferences:
            (void)manager->showUserSettingsUI();
            break;
        case ViewerToolbarAction::toggleFullscreen:
            // A ViewerError ends in the log, since the toolbar that sent the action has no use for
            // it. The action for all monitors is treated alike.
            try {
                manager->toggleFullscreen();
            } catch (const ViewerError &error) {
                logger().error("toggleFullscreen failed " + error.description());
            }
            break;
        case ViewerToolbarAction::toggleFullscreenSelectedMonitors:
            manager->showSelectedMonitorsWindow();
            break;
        case ViewerToolbarAction::toggleFullscreenAllMonitors:
            try {
                manager->toggleFullscreenAllMonitors();
            } catch (const ViewerError &error) {
                logger().error("toggleFullscreenAllMonitors failed " + error.description());
            }
            break;
        case ViewerToolbarAction::notifications:
            manager->showNotificationWindow();
            break;
        case ViewerToolbarAction::disconnect:
            // Differs from ending the session or logging out only in the first argument, which is
            // true for those two.
            manager->confirmEndSession(false, true);
            break;
        case ViewerToolbarAction::endSession:
        case ViewerToolbarAction::logOut:
            manager->confirmEndSession(true, true);
            break;
        case ViewerToolbarAction::switchUser:
            manager->triggerSwitchUser();
            break;
        // No action in this controller. They are listed by name instead of under a default, so a
        // compiler that checks switches can point out a new enumerator.
        case ViewerToolbarAction::clipboard:
        case ViewerToolbarAction::userProfile:
        case ViewerToolbarAction::learnMore:
        case ViewerToolbarAction::relativeMouseMode:
            break;
    }
}

void StreamingWindowController::centerWindow(const std::shared_ptr<platform::ui::Window> &window) {
    auto own = loadedWindow();
    if (!own || !window) {
        return;
    }
    const auto f = own->frame();
    const auto w = window->frame();
    // Half the difference in size is added to the own origin. An own frame of 1000 by 800 at (100,
    // 100) and a window of 400 by 300 give (100 + 300, 100 + 250) = (400, 350). A larger window
    // gets a negative offset and overhangs evenly on both sides.
    window->setFrameOrigin(
        {f.minX() + (f.size.width - w.size.width) * 0.5, f.minY() + (f.size.height - w.size.height) * 0.5});
    window->makeKeyAndOrderFront();
}

} // namespace viewer
