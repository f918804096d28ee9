/*
 * Owns the main window and connects it to the navigator. The window is built from a named layout,
 * styled once loaded, and then filled with whichever page the navigator passes to
 * setCurrentViewController. Closing runs the other way: the window asks this controller, which
 * asks the navigator whether the current route allows quitting, and an allowed close ends the
 * application. The navigator and menu manager are set after construction and must be in place
 * before their getters are called.
 */
#include "app/windows/NavigationWindowController.h"

#include "app/interfaces/IViewController.h"
#include "app/windows/INavigationController.h"
#include "app/windows/Nibs.h"

#include "platform/logging/LogManager.h"

#include "platform/di/TypeName.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <sstream>

namespace app {

namespace ui = platform::ui;

namespace {

// Uses the rectangle's stream output to get text for the log lines.
std::string text(const ui::Rect &rect) {
    std::ostringstream out;
    out << rect;
    return out.str();
}

} // namespace

NavigationWindowController::NavigationWindowController(std::string windowNibName)
    : logger_(platform::logging::getLogger()), windowNibName_(std::move(windowNibName)) {}

void NavigationWindowController::setNavigator(std::shared_ptr<INavigationController> navigator) {
    navigator_ = std::move(navigator);
}

// Reading the navigator too early is a fatal error, so callers get a usable pointer. Methods here
// that can do without one test navigator_ directly instead.
std::shared_ptr<INavigationController> NavigationWindowController::navigator() const {
    if (!navigator_) {
        platform::logging::fatalError("NavigationWindowController: navigator read before it was set");
    }
    return navigator_;
}

std::shared_ptr<IApplicationMenuManager> NavigationWindowController::menuManager() const {
    if (!menuManager_) {
        platform::logging::fatalError("NavigationWindowController: menu manager read before it was set");
    }
    return menuManager_;
}

void NavigationWindowController::setMenuManager(std::shared_ptr<IApplicationMenuManager> menuManager) {
    menuManager_ = std::move(menuManager);
}

// Knows a single layout name; any other gives null, which the other methods treat as having no
// window.
std::shared_ptr<ui::Window> NavigationWindowController::loadWindow() {
    auto window = windowNibName_ == "NavigationWindow" ? nib::NavigationWindow() : nullptr;
    if (window) {
        // The controller must already be owned by a shared_ptr when the window loads, otherwise
        // weak_from_this() is empty and the window gets no delegate. For the same reason this
        // can't move into the constructor.
        window->setDelegate(weak_from_this());
    }
    return window;
}

void NavigationWindowController::windowWillLoad() {
    logger_.trace("NavigationWindowController windowWillLoad called");
}

void NavigationWindowController::windowDidLoad() {
    logger_.trace("NavigationWindowController windowLoaded called");
    auto w = window();
    if (!w) {
        return;
    }
    w->center();
    // Full-size content, a transparent title bar and a hidden title together let the page reach up
    // under the title bar.
    w->setStyleMask(
        ui::windowStyleTitled | ui::windowStyleClosable | ui::windowStyleMiniaturizable |
        ui::windowStyleFullSizeContentView);
    w->setTitlebarAppearsTransparent(true);
    w->setTitleHidden(true);
    logger_.info("Window did loaded with frame: " + text(w->frame()));
}

// Puts a page into the window and applies that page's size limits, so the limits change with each
// page. Without a window the call does nothing.
void NavigationWindowController::setCurrentViewController(const std::shared_ptr<IViewController> &page) {
    auto w = window();
    if (!w) {
        return;
    }
    // A page that isn't also a ui::ViewController casts to null, which leaves the window without a
    // content controller.
    w->setContentViewController(std::dynamic_pointer_cast<ui::ViewController>(page));
    if (page) {
        auto min = page->minContentSize();
        auto max = page->maxContentSize();
        w->setContentMinSize({min.width, min.height});
        w->setContentMaxSize({max.width, max.height});
    }
    // From here on the code only logs, and only when the window has a content view.
    if (auto content = w->contentView()) {
        std::string name = "nil";
        if (page) {
            const auto &shown = *page; // clang warns of a call inside typeid
            // typeid on a reference gives the page's actual class, not the interface's.
            name = platform::di::unqualifiedTypeName(typeid(shown));
        }
        logger_.info(
            "Current view controller set to " + name + ".\nWindow frame: " + text(w->frame()) +
            "\nWindow content frame: " + text(content->frame()));
    }
}

// Returns nullopt when there is no window or no content view, so callers can tell that from a size
// of zero.
std::optional<ui::Size> NavigationWindowController::getContentSize() {
    auto w = window();
    if (!w || !w->contentView()) {
        return std::nullopt;
    }
    return w->contentView()->frame().size;
}

void NavigationWindowController::center() {
    if (auto w = window()) {
        w->center();
    }
}

// Whether a page was there to go back to isn't reported.
void NavigationWindowController::navigateBack() {
    if (navigator_) {
        (void)navigator_->navigateBack();
    }
}

void NavigationWindowController::show() {
    showWindow();
}

void NavigationWindowController::hide() {
    close();
}

// The loaded test comes first because window() is dereferenced right after it.
bool NavigationWindowController::isOpen() {
    return isWindowLoaded() && window()->isVisible();
}

// Showing comes first, then a minimized window is restored, so the window ends up open from either
// state.
void NavigationWindowController::activate() {
    show();
    if (auto w = window(); w && w->isMiniaturized()) {
        w->deminiaturize();
    }
}

void NavigationWindowController::minimize() {
    if (isWindowLoaded()) {
        window()->miniaturize();
    }
}

void NavigationWindowController::refreshLocalization(const std::string &code) {
    if (navigator_) {
        navigator_->refreshLocalization(code);
    }
}

// Called by the navigator after each navigateTo, so the close button follows the route. A window
// without such a button is left alone.
void NavigationWindowController::setCanCloseWindow(bool to) {
    if (auto w = window(); w && w->hasCloseButton()) {
        w->setCloseButtonEnabled(to);
    }
}

// Asks the navigator again at the moment of closing, in addition to the button's state. Without a
// navigator the close is refused.
bool NavigationWindowController::windowShouldClose(ui::Window &) {
    logger_.trace("NavigationWindowController windowShouldClose called");
    return navigator_ && navigator_->canQuitApplication();
}

// Ends the application if the current route allows quitting; otherwise the close is only logged.
void NavigationWindowController::windowWillClose(ui::Window &) {
    logger_.trace("NavigationWindowController windowWillClose called");
    if (isApplicationTerminating_) {
        return;
    }
    if (navigator_ && navigator_->canQuitApplication()) {
        logger_.info("Main window close called which need to terminate the application");
        // Set before terminate(), so if ending the application closes this window again, the
        // nested call returns at the top and doesn't terminate twice.
        isApplicationTerminating_ = true;
        ui::Application::shared().terminate();
    } else {
        logger_.info("Main window closed called");
    }
}

// This callback and the three after it only trace. No window state is kept here, which is why
// activate() asks the window itself whether it is minimized.
void NavigationWindowController::windowDidMiniaturize(ui::Window &) {
    logger_.trace("NavigationWindowController windowDidMiniaturize called");
}

void NavigationWindowController::windowDidDeminiaturize(ui::Window &) {
    logger_.trace("NavigationWindowController windowDidDeminiaturize called");
}

void NavigationWindowController::windowDidEnterFullScreen(ui::Window &) {
    logger_.trace("NavigationWindowController windowDidEnterFullScreen called");
}

void NavigationWindowController::windowDidExitFullScreen(ui::Window &) {
    logger_.trace("NavigationWindowController windowDidExitFullScreen called");
}

} // namespace app
