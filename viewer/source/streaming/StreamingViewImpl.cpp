/*
 * Stacks three subviews, a streaming container, a transition view and a metal view, and decides
 * which of them is seen. The protocol name reported by the viewer manager makes the choice: for
 * Pcoip the metal view carries the picture, for other protocols the container's inner view does.
 * Sizes, frames, drawing and cursors follow the same choice. Transition messages swap the picture
 * for the transition view and back. Until a manager is set, the view behaves as for a protocol
 * other than Pcoip.
 */
#include "viewer/streaming/StreamingViewImpl.h"

#include "viewer/IViewerManager.h"
#include "viewer/ViewerNibs.h"
#include "viewer/streaming/MTStreamingView.h"
#include "viewer/streaming/StreamingContainerView.h"
#include "viewer/streaming/StreamingTransitionView.h"

#include "platform/logging/LogManager.h"

#include "platform/ui/FrameSurface.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cctype>

namespace viewer {

namespace {

constexpr unsigned flexibleSize = platform::ui::autoresizeWidth | platform::ui::autoresizeHeight;

std::string upper(std::string text) {
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

} // namespace

StreamingViewImpl::StreamingViewImpl(platform::ui::Rect frame, platform::logging::Logger logger)
    : View(frame), logger_(std::move(logger)) {}

// The subviews are added in a second step, once the object is complete and held by a shared_ptr. A
// view made with make_shared alone would have none of them.
std::shared_ptr<StreamingViewImpl>
StreamingViewImpl::create(platform::ui::Rect frame, platform::logging::Logger logger) {
    auto view = std::make_shared<StreamingViewImpl>(frame, std::move(logger));
    view->setupViews();
    return view;
}

std::shared_ptr<StreamingViewImpl> StreamingViewImpl::create(platform::ui::Rect frame) {
    return create(frame, platform::logging::getLogger());
}

// Views from nibs may fail to load, which leaves their member null, so later methods test for
// that. The container starts out shown, the transition and metal views hidden.
void StreamingViewImpl::setupViews() {
    setIdentifier("StreamingView");
    setBackgroundColor(platform::ui::Color::white());
    setAutoresizingMask(flexibleSize);
    if (auto container = nib::loadFromNib<StreamingContainerView>("StreamingContainerView")) {
        container->setFrame(bounds());
        container->setAutoresizingMask(flexibleSize);
        addSubview(container);
        container->setHidden(false);
        streamingContainerView_ = std::move(container);
    }
    if (auto transition = nib::loadFromNib<StreamingTransitionView>("StreamingTransitionView")) {
        transition->setFrame(frame());
        transition->setBackgroundColor(platform::ui::Color::white());
        addSubview(transition);
        transition->setHidden(true);
        streamingTransitionView_ = std::move(transition);
    }
    metalView_ = MTStreamingView::create(frame(), logger_);
    metalView_->setIdentifier("metalView");
    metalView_->setFrame(frame());
    metalView_->setAutoresizingMask(flexibleSize);
    metalView_->setBackgroundColor(platform::ui::Color::black());
    addSubview(metalView_);
    metalView_->setHidden(true);
}

void StreamingViewImpl::setViewerManager(const std::shared_ptr<IViewerManager> &viewerManager) {
    viewerManger_ = viewerManager;
    // The metal view exists since setupViews, before any manager was known, so it receives the
    // manager here.
    if (metalView_) {
        metalView_->setViewerManager(viewerManager);
    }
}

// Both sides are put in upper case, so "pcoip" and "PCoIP" match alike. An expired manager gives
// false.
bool StreamingViewImpl::isPcoipProtocol() const {
    auto manager = viewerManger_.lock();
    return manager && upper(manager->getProtocolName()) == upper("Pcoip");
}

// More than a getter: for Pcoip it also hides the container and shows the metal view on each call.
// Callers that want the metal view hidden must hide it again afterwards, as
// updateContainerVisibility does.
std::shared_ptr<platform::ui::View> StreamingViewImpl::getStreamingView() {
    if (!streamingContainerView_) {
        return nullptr;
    }
    if (isPcoipProtocol()) {
        if (metalView_) {
            streamingContainerView_->setHidden(true);
            metalView_->setHidden(false);
        }
        return metalView_;
    }
    return streamingContainerView_->innerView();
}

bool StreamingViewImpl::isTransitionViewHidden() const {
    return !streamingTransitionView_ || !streamingTransitionView_->isDisplayed();
}

// False means there is no container to size. For Pcoip the metal view takes the size and innerView
// is ignored. Otherwise the outer view takes it and the inner view follows only if innerView is
// set: 1920 by 1080 with innerView false resizes the outer view and leaves the inner one as it
// was. Origins stay put.
bool StreamingViewImpl::setStreamingViewSize(bool innerView, double width, double height) {
    if (!streamingContainerView_) {
        return false;
    }
    const platform::core::Size size{width, height};
    if (isPcoipProtocol()) {
        if (metalView_) {
            metalView_->setFrame({metalView_->frame().origin, size});
        }
        return true;
    }
    if (auto outer = streamingContainerView_->outerView()) {
        outer->setFrame({outer->frame().origin, size});
    }
    if (innerView) {
        if (auto inner = streamingContainerView_->innerView()) {
            inner->setFrame({inner->frame().origin, size});
        }
    }
    return true;
}

void StreamingViewImpl::updateContainerVisibility(bool showStreaming) {
    if (auto shown = getStreamingView()) {
        if (!isPcoipProtocol()) {
            if (metalView_) {
                metalView_->setHidden(true);
            }
            shown->setHidden(!showStreaming);
        } else {
            // Here shown is the metal view itself, which getStreamingView() has just made visible,
            // so its final state is set after that call.
            shown->setHidden(true);
            if (metalView_) {
                metalView_->setHidden(!showStreaming);
            }
        }
    }
    if (streamingTransitionView_) {
        streamingTransitionView_->setHidden(showStreaming);
        if (!showStreaming) {
            logger_.debug("Displaying transition window");
            streamingTransitionView_->progressIndicator->startAnimation();
        } else {
            logger_.debug("Displaying streaming window");
            streamingTransitionView_->progressIndicator->stopAnimation();
        }
    }
}

void StreamingViewImpl::showTransitionMessage(bool show, const std::string &text, bool showProgress) {
    if (!streamingTransitionView_) {
        return;
    }
    // Visibility has to change first, because updateTransitionMessage reads the transition view's
    // hidden state to decide about the spinner.
    updateContainerVisibility(!show);
    streamingTransitionView_->setTransparentBackground(false);
    updateTransitionMessage(text, showProgress);
}

void StreamingViewImpl::updateTransitionMessage(const std::string &text, bool showProgress) {
    if (!streamingTransitionView_) {
        return;
    }
    streamingTransitionView_->txtTransitionStatus->setStringValue(text);
    // The spinner needs both a request for progress and a visible transition view. With
    // showProgress true but the view hidden, the expression gives setHidden(true).
    streamingTransitionView_->progressIndicator->setHidden(!(showProgress && !streamingTransitionView_->isHidden()));
}

// Null for other protocols or without a metal view, so callers have to test the result.
void *StreamingViewImpl::getDisplayBuffer() {
    return isPcoipProtocol() && metalView_ ? metalView_->getDataPointer() : nullptr;
}

void StreamingViewImpl::updateStreamingViewFrame(const platform::ui::Rect &frame, double scale) {
    if (!isPcoipProtocol() || !metalView_) {
        return;
    }
    metalView_->setAgentPerceivedWindowDimension(frame);
    platform::ui::Rect local = frame;
    auto manager = viewerManger_.lock();
    // In high-DPI mode the frame arrives in pixels of the display and is divided by the scale:
    // 2560 by 1600 at scale 2 becomes a local size of 1280 by 800. The test for scale > 0 keeps
    // the division defined; without this mode the frame is used as it came.
    if (manager && manager->isHighDpiModeEnabled() && manager->sizeAllowsHighDpiMode(frame.size) && scale > 0) {
        local = {{frame.minX(), frame.maxY()}, {frame.size.width / scale, frame.size.height / scale}};
    }
    metalView_->setLocalImageDimension(local);
    metalView_->setFrame({{0, 0}, local.size});
    // Rebuilt after the dimensions and the frame have been set, so that it follows the new
    // geometry.
    metalView_->rebuildFrameTexture();
}

void StreamingViewImpl::drawFrame() {
    if (isPcoipProtocol() && metalView_) {
        metalView_->draw();
    }
}

void StreamingViewImpl::updateCursor(
    const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) {
    if (isPcoipProtocol() && metalView_) {
        metalView_->updateCursor(image, width, height, hotSpotX, hotSpotY);
    }
}

void StreamingViewImpl::setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) {
    if (isPcoipProtocol() && metalView_) {
        metalView_->setCursor(cursor);
    }
}

} // namespace viewer
