/*
 * Passes calls for the picture, cursor and transition messages on to the loaded view, provided
 * that view implements IStreamingView; otherwise they do nothing or return an empty value. Loading
 * the view also hands it the viewer manager and installs a key monitor that withholds Escape in
 * full screen. Transition messages are moved to the main thread first, while the other calls run
 * on the caller's thread.
 */
#include "viewer/streaming/StreamingViewController.h"

#include "viewer/IStreamingView.h"
#include "viewer/ViewerNibs.h"

#include "platform/logging/LogManager.h"

#include "platform/async/MainThread.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

namespace viewer {

namespace {

constexpr std::uint16_t escapeKeyCode = 53;

} // namespace

StreamingViewController::StreamingViewController(platform::logging::Logger logger) : logger_(std::move(logger)) {}

StreamingViewController::StreamingViewController() : StreamingViewController(platform::logging::getLogger()) {}

// Without the nib the base class supplies the view. streamingView() then finds an IStreamingView
// only if that view happens to implement it, so the forwarding methods have to cope with null.
std::shared_ptr<platform::ui::View> StreamingViewController::loadView() {
    if (auto view = nib::loadView("StreamingView")) {
        return view;
    }
    return ViewController::loadView();
}

void StreamingViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto *view = streamingView()) {
        // The manager is handed over once, at load, so it has to be set on this controller before
        // the view is first loaded.
        if (auto manager = viewerManger_.lock()) {
            view->setViewerManager(manager);
        }
    }
    // Only Escape key-downs addressed to this controller's own full-screen window are kept from it (the platform
    // would leave full screen); other monitors, the keyboard handler's among them, still see them. The token
    // removes the monitor with the controller.
    escapeMonitor_ = platform::ui::Application::shared().addLocalKeyMonitor(
        platform::ui::keyEventMaskKeyDown, [this](const platform::ui::KeyEvent &event, platform::ui::Window &window) {
            return !keepsEscapeFromWindow(event, window);
        });
}

// Answers true when the event has to be withheld. The tests run from cheap to specific, and view()
// is asked for only after isViewLoaded() has confirmed that there is one.
bool StreamingViewController::keepsEscapeFromWindow(const platform::ui::KeyEvent &event, platform::ui::Window &window) {
    if (event.type != platform::ui::KeyEvent::Type::keyDown || event.keyCode != escapeKeyCode || !isViewLoaded()) {
        return false;
    }
    platform::ui::Window *own = view()->window();
    // A view outside any window gives a null pointer, which cannot equal the address of window, so
    // isFullScreen() is not reached through null.
    if (own != &window || !own->isFullScreen()) {
        return false;
    }
    logger_.debug("Suppressed using esc key to leave the fullscreen mode");
    return true;
}

// The pointer is borrowed from the view this controller holds and is null when the view is of
// another type. Callers test it and do not keep it.
IStreamingView *StreamingViewController::streamingView() {
    return dynamic_cast<IStreamingView *>(view().get());
}

std::shared_ptr<platform::ui::View> StreamingViewController::getStreamingView() {
    auto *view = streamingView();
    return view != nullptr ? view->getStreamingView() : nullptr;
}

// A missing streaming view counts as not visible.
bool StreamingViewController::isStreamingViewVisible() {
    auto shown = getStreamingView();
    return shown && !shown->isHidden();
}

platform::ui::Rect StreamingViewController::getStreamingViewFrame() {
    auto shown = getStreamingView();
    return shown ? shown->frame() : platform::ui::Rect{};
}

bool StreamingViewController::setStreamingViewSize(bool innerView, double width, double height) {
    auto *view = streamingView();
    return view != nullptr && view->setStreamingViewSize(innerView, width, height);
}

void StreamingViewController::showTransitionMessage(bool show, const std::string &text, bool showProgress) {
    // The task may run after the controller is gone. A weak reference lets it notice that and
    // return, where a captured this would dangle; text is captured by value for the same reason.
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::async::executeOnMainThread([weak, show, text, showProgress] {
        auto self = std::static_pointer_cast<StreamingViewController>(weak.lock());
        if (!self) {
            return;
        }
        if (auto *view = self->streamingView()) {
            view->showTransitionMessage(show, text, showProgress);
        }
    });
}

void StreamingViewController::updateTransitionMessage(const std::string &text, bool showProgress) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Posted the same way as showTransitionMessage, so the task also owns its copy of the text and
    // gives up once the controller has gone.
    platform::async::executeOnMainThread([weak, text, showProgress] {
        auto self = std::static_pointer_cast<StreamingViewController>(weak.lock());
        if (!self) {
            return;
        }
        if (auto *view = self->streamingView()) {
            view->updateTransitionMessage(text, showProgress);
        }
    });
}

void *StreamingViewController::getDisplayBuffer() {
    auto *view = streamingView();
    return view != nullptr ? view->getDisplayBuffer() : nullptr;
}

void StreamingViewController::updateStreamingViewFrame(const platform::ui::Rect &frame, double scale) {
    if (auto *view = streamingView()) {
        view->updateStreamingViewFrame(frame, scale);
    }
}

void StreamingViewController::drawFrame() {
    if (auto *view = streamingView()) {
        view->drawFrame();
    }
}

void StreamingViewController::updateCursor(
    const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) {
    if (auto *view = streamingView()) {
        view->updateCursor(image, width, height, hotSpotX, hotSpotY);
    }
}

void StreamingViewController::setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) {
    if (auto *view = streamingView()) {
        view->setCursor(cursor);
    }
}

} // namespace viewer
