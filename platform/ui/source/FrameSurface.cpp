/*
 * Shows a frame buffer as a view and hands input events to a handler. A completed frame runs the
 * buffer's listener, which only signals redraw_; the callback redraw_ was built with then counts
 * the redraw and reports the pixels as changed. A rebuild brings a whole new buffer, so the
 * listener has to move with it. Cursor scale and pixel positions come from the ratio between the
 * view's size and the buffer's.
 */
#include "platform/ui/FrameSurface.h"

#include "platform/async/MainThreadSignal.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace platform::ui {

FrameSurface::FrameSurface(Rect frame)
    : View(frame), redraw_(std::make_unique<platform::async::MainThreadSignal>([this] { pixelsChanged(); })) {
    buffer_->setFrameListener([signal = redraw_.get()] { signal->signal(); });
}

FrameSurface::~FrameSurface() {
    // After this no listener runs, so the signal can go.
    buffer_->setFrameListener({});
}

bool FrameSurface::rebuild(double width, double height) {
    constexpr double maxSide = 16384;
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0 || width > maxSide ||
        height > maxSide) {
        return false;
    }
    auto next = std::make_shared<FrameBuffer>();
    // The cast drops fractions, so 800.7 by 600.2 gives 800 by 600 pixels. The check above must
    // come first, as casting NaN or an out-of-range value is undefined.
    next->lock().resize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // Detached before the swap: a writer that still holds the old buffer can finish frames in it
    // without causing redraws here.
    buffer_->setFrameListener({});
    next->setFrameListener([signal = redraw_.get()] { signal->signal(); });
    buffer_ = std::move(next);
    ++rebuilds_;
    changed(Property::buffer);
    return true;
}

void FrameSurface::setCursor(std::shared_ptr<const Cursor> cursor) {
    if (!cursor) {
        cursor = Cursor::arrow();
    }
    if (cursor == cursor_ || *cursor == *cursor_) {
        return;
    }
    cursor_ = std::move(cursor);
    changed(Property::cursor);
}

std::shared_ptr<const Cursor> FrameSurface::scaledCursor() const {
    if (cursor_->kind() != Cursor::Kind::image) {
        return cursor_;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    {
        auto pixels = buffer_->lock();
        width = pixels.width();
        height = pixels.height();
    }
    if (width == 0 || height == 0 || frame().size.width <= 0 || frame().size.height <= 0) {
        return cursor_;
    }
    const double sx = frame().size.width / width;
    const double sy = frame().size.height / height;
    if (std::abs(sx - 1) < 1e-9 && std::abs(sy - 1) < 1e-9) {
        return cursor_;
    }
    try {
        return cursor_->scaled(sx, sy);
    } catch (const std::invalid_argument &) {
        return cursor_;
    }
}

// View units per buffer pixel, taken from the width alone: a view 400 wide over 800 pixels gives
// 0.5, and an empty width on either side gives 1.
double FrameSurface::scale() {
    std::uint32_t width = 0;
    {
        auto pixels = buffer_->lock();
        width = pixels.width();
    }
    if (width == 0 || frame().size.width <= 0) {
        return 1;
    }
    return frame().size.width / width;
}

std::optional<FrameSurface::PixelPoint> FrameSurface::pixelAt(Point point) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    {
        auto pixels = buffer_->lock();
        width = pixels.width();
        height = pixels.height();
    }
    const auto viewWidth = frame().size.width;
    const auto viewHeight = frame().size.height;
    if (width == 0 || height == 0 || !bounds().contains(point)) {
        return std::nullopt;
    }
    const auto x = static_cast<std::uint32_t>(std::floor(point.x / viewWidth * width));
    // View y grows upwards and buffer rows downwards, so y is flipped: in a 200 by 100 view over
    // 400 by 200 pixels, point (50, 75) gives x 100 and row 50.
    const auto y = static_cast<std::uint32_t>(std::floor((viewHeight - point.y) / viewHeight * height));
    // A point at y 0 comes out as row height, one past the last, hence the clamp.
    return PixelPoint{std::min(x, width - 1), std::min(y, height - 1)};
}

void FrameSurface::keyDown(const KeyEvent &event) {
    if (auto handler = inputHandler_.lock()) {
        handler->frameKeyEvent(*this, event);
    }
}

// The handler has one call for presses, releases and modifier changes, so it has to tell them
// apart by the event.
void FrameSurface::keyUp(const KeyEvent &event) {
    keyDown(event);
}

void FrameSurface::flagsChanged(const KeyEvent &event) {
    keyDown(event);
}

void FrameSurface::pointerEvent(const PointerEvent &event) {
    if (auto handler = inputHandler_.lock()) {
        // A surface that takes input takes the keyboard once clicked, as the stream a user clicks into should.
        if (auto *shown = window(); shown != nullptr && event.type == PointerEvent::Type::buttonDown) {
            shown->makeFirstResponder(shared_from_this());
        }
        handler->framePointerEvent(*this, event);
    }
}

void FrameSurface::scrollWheel(const ScrollEvent &event) {
    if (auto handler = inputHandler_.lock()) {
        handler->frameScrollEvent(*this, event);
    }
}

void FrameSurface::pixelsChanged() {
    ++redraws_;
    changed(Property::pixels);
}

} // namespace platform::ui
