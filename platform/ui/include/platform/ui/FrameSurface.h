#pragma once

#include "platform/ui/Cursor.h"
#include "platform/ui/FrameBuffer.h"
#include "platform/ui/FrameInputHandler.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform::async {
class MainThreadSignal;
}

namespace platform::ui {

// The view that shows a remote display: its pixels in a FrameBuffer (written by the decoder off the main thread),
// scaled to the view's bounds with nearest-neighbour sampling, and the remote cursor over them. It sends the key,
// pointer and scroll events it receives to its input handler. Everything but buffer() is main thread only.
class FrameSurface : public View {
public:
    explicit FrameSurface(Rect frame = {});
    ~FrameSurface() override;

    // Shared with the decoder; lives as long as either holds it.
    [[nodiscard]] const std::shared_ptr<FrameBuffer> &buffer() const { return buffer_; }
    // Replaces the buffer by a new black one of |width| x |height| pixels (fractions dropped), whose address stays
    // put until the next rebuild; the old one is freed once every holder let it go. False, and nothing changes, for
    // a side that is not finite, negative or over 16384.
    bool rebuild(double width, double height);
    [[nodiscard]] std::uint64_t rebuilds() const { return rebuilds_; }

    // The remote cursor as received (never null; the arrow at first); what is shown is scaledCursor().
    [[nodiscard]] const std::shared_ptr<const Cursor> &cursor() const { return cursor_; }
    // Null sets the arrow.
    void setCursor(std::shared_ptr<const Cursor> cursor);
    // The cursor at the scale the pixels are shown at (view points per remote pixel, on each axis).
    [[nodiscard]] std::shared_ptr<const Cursor> scaledCursor() const;

    // A point of the view's bounds (y up) as a remote pixel (x right, y down), or none outside the shown pixels or
    // while there are none.
    struct PixelPoint {
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        friend bool operator==(const PixelPoint &, const PixelPoint &) = default;
    };
    [[nodiscard]] std::optional<PixelPoint> pixelAt(Point point);
    // View points per remote pixel, horizontally (1 while there are no pixels).
    [[nodiscard]] double scale();

    // Held weakly.
    void setInputHandler(std::weak_ptr<FrameInputHandler> handler) { inputHandler_ = std::move(handler); }

    // Input, as a back end or a test delivers it.
    void keyDown(const KeyEvent &event) override;
    void keyUp(const KeyEvent &event);
    void flagsChanged(const KeyEvent &event);
    void pointerEvent(const PointerEvent &event);
    void scrollWheel(const ScrollEvent &event);

    // A frame was completed since the last call: tells the back end to redraw. Signalled by the buffer, without
    // allocating, however fast frames come.
    void pixelsChanged();
    [[nodiscard]] std::uint64_t redrawsRequested() const { return redraws_; }

    [[nodiscard]] std::string_view kind() const override { return "FrameSurface"; }

private:
    std::shared_ptr<FrameBuffer> buffer_ = std::make_shared<FrameBuffer>();
    std::unique_ptr<platform::async::MainThreadSignal> redraw_;
    std::shared_ptr<const Cursor> cursor_ = Cursor::arrow();
    std::weak_ptr<FrameInputHandler> inputHandler_;
    std::uint64_t redraws_ = 0;
    std::uint64_t rebuilds_ = 0;
};

} // namespace platform::ui
