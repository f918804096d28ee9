/*
 * Loads a controller's view or window on first request and keeps it. While loading_ is set, a
 * nested request gets whatever is stored so far instead of starting a second load. A missing view
 * is replaced by a plain View, but a missing window stays null and is tried again.
 */
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"

namespace platform::ui {

std::shared_ptr<View> ViewController::view() {
    if (!view_ && !loading_) {
        loading_ = true;
        view_ = loadView();
        if (!view_) {
            view_ = std::make_shared<View>();
        }
        viewDidLoad();
        loading_ = false;
    }
    return view_;
}

std::shared_ptr<View> ViewController::loadView() {
    return std::make_shared<View>();
}

std::shared_ptr<Window> WindowController::window() {
    if (!window_ && !loading_) {
        loading_ = true;
        windowWillLoad();
        window_ = loadWindow();
        windowDidLoad();
        loading_ = false;
    }
    return window_;
}

void WindowController::showWindow() {
    if (auto w = window()) {
        w->makeKeyAndOrderFront();
    }
}

void WindowController::close() {
    if (window_) {
        window_->close();
    }
}

} // namespace platform::ui
