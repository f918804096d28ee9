/*
 * Displays the remote frames and connects the surface to the wrapper that turns local input into
 * viewer events. The agent and local rectangles are stored in that wrapper, so the size used to
 * rebuild the buffer and the sizes sent with pointer events come from one place. After the agent
 * rectangle changes, rebuildFrameTexture adapts the buffer; draw then announces new pixels and
 * feeds the frame counter.
 */
#include "viewer/streaming/MTStreamingView.h"

#include "viewer/streaming/StreamingEventWrapper.h"

#include "platform/logging/LogManager.h"

#include "platform/foundation/DecimalText.h"

#include "platform/ui/Image.h"

#include <sstream>
#include <utility>

namespace viewer {

namespace {

std::string lengthText(double value) {
    std::ostringstream out;
    out << value;
    return platform::foundation::withFraction(out.str());
}

} // namespace

MTStreamingView::MTStreamingView(platform::ui::Rect frame, platform::logging::Logger logger)
    : FrameSurface(frame), logger_(std::move(logger)), fpsCounter_(frame) {}

// Views have to be made through create: the wrapper needs a shared pointer to the finished view,
// which the constructor cannot supply. A view built by the constructor alone has no wrapper, and
// the accessors below use it without a test.
std::shared_ptr<MTStreamingView> MTStreamingView::create(platform::ui::Rect frame, platform::logging::Logger logger) {
    auto view = std::make_shared<MTStreamingView>(frame, std::move(logger));
    view->eventWrapper_ = std::make_shared<StreamingEventWrapper>(view);
    view->setInputHandler(view->eventWrapper_);
    view->eventWrapper_->updateTrackingAreas();
    return view;
}

void MTStreamingView::mouseEntered(const platform::ui::MouseEvent &event) {
    eventWrapper_->mouseEntered(event);
}

void MTStreamingView::frameDidChange() {
    FrameSurface::frameDidChange();
    // The frame may change before create has installed the wrapper; create sets up the tracking
    // area itself afterwards.
    if (eventWrapper_) {
        eventWrapper_->updateTrackingAreas();
    }
}

std::shared_ptr<MTStreamingView> MTStreamingView::create(platform::ui::Rect frame) {
    return create(frame, platform::logging::getLogger());
}

void MTStreamingView::setViewerManager(const std::shared_ptr<IViewerManager> &viewerManager) {
    eventWrapper_->setMouseEventHandler(viewerManager);
}

platform::ui::Rect MTStreamingView::agentPerceivedWindowDimension() const {
    return eventWrapper_->agentPerceivedWindowDimension;
}

void MTStreamingView::setAgentPerceivedWindowDimension(platform::ui::Rect rect) {
    eventWrapper_->agentPerceivedWindowDimension = rect;
}

platform::ui::Rect MTStreamingView::localImageDimension() const {
    return eventWrapper_->localImageDimension;
}

void MTStreamingView::setLocalImageDimension(platform::ui::Rect rect) {
    eventWrapper_->localImageDimension = rect;
}

void *MTStreamingView::getDataPointer() {
    return buffer()->address();
}

void MTStreamingView::rebuildFrameTexture() {
    const auto agent = agentPerceivedWindowDimension();
    const auto local = localImageDimension();
    logger_.debug(
        "Frame: " + lengthText(frame().size.width) + "x" + lengthText(frame().size.height) + " Bounds " +
        lengthText(bounds().size.width) + "x" + lengthText(bounds().size.height) + " provided " +
        lengthText(agent.size.width) + "x" + lengthText(agent.size.height) + " local " + lengthText(local.size.width) +
        "x" + lengthText(local.size.height));
    // Returns plain numbers, so the pixel lock is released before rebuild is called.
    const auto bufferSize = [this] {
        auto pixels = buffer()->lock();
        return std::pair{pixels.width(), pixels.height()};
    };
    const auto before = bufferSize();
    // The buffer takes the agent's size, not the view's. On refusal the counter's rectangle is
    // left alone.
    if (!rebuild(agent.size.width, agent.size.height)) {
        logger_.error(
            "Frame buffer of " + lengthText(agent.size.width) + "x" + lengthText(agent.size.height) + " refused");
        return;
    }
    // The drawable has the buffer's size: the counter hears of a new one.
    if (bufferSize() != before) {
        fpsCounter_.frameRect = frame();
    }
}

void MTStreamingView::draw() {
    {
        auto pixels = buffer()->lock();
        if (pixels.width() == 0 || pixels.height() == 0) {
            logger_.debug("Texture or currentDrawable is nil");
            return;
        }
    }
    ++draws_;
    pixelsChanged();
    fpsCounter_.frameCommitted();
}

void MTStreamingView::updateCursor(
    const std::shared_ptr<const platform::ui::Image> &image, int, int, int hotSpotX, int hotSpotY) {
    const auto agent = agentPerceivedWindowDimension();
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones. The current cursor then stays.
    if (!(agent.size.width > 0) || !(agent.size.height > 0) || !image) {
        return;
    }
    // The surface shows it at its own scale: local points per remote pixel.
    setCursor(std::make_shared<platform::ui::Cursor>(
        image, platform::ui::Point{static_cast<double>(hotSpotX), static_cast<double>(hotSpotY)}));
}

} // namespace viewer
