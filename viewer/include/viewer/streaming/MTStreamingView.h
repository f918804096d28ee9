#pragma once

#include "viewer/streaming/FPSCounter.h"

#include "platform/logging/Logger.h"
#include "platform/ui/FrameSurface.h"

#include <memory>

namespace platform::ui {
class Image;
}

namespace viewer {

class IViewerManager;
class StreamingEventWrapper;

// The view that shows a PCoIP session's display: a frame surface whose pixel buffer the PCoIP library writes (BGRX,
// rows of the remote width without padding, black at first), drawn on request and scaled to the local image size
// with nearest-neighbour sampling by the back end. Its event wrapper carries the mouse to the session. Main thread
// only.
class MTStreamingView final : public platform::ui::FrameSurface {
public:
    // The event wrapper is the surface's input handler from the start.
    [[nodiscard]] static std::shared_ptr<MTStreamingView>
    create(platform::ui::Rect frame, platform::logging::Logger logger);
    [[nodiscard]] static std::shared_ptr<MTStreamingView> create(platform::ui::Rect frame);

    // Gives the event wrapper a mouse handler for it.
    void setViewerManager(const std::shared_ptr<IViewerManager> &viewerManager);

    // The remote display in pixels: the buffer's size.
    [[nodiscard]] platform::ui::Rect agentPerceivedWindowDimension() const;
    void setAgentPerceivedWindowDimension(platform::ui::Rect rect);
    // The points the remote image is shown at.
    [[nodiscard]] platform::ui::Rect localImageDimension() const;
    void setLocalImageDimension(platform::ui::Rect rect);

    // The buffer's address, none before the first rebuild; it stays put until the next one.
    [[nodiscard]] void *getDataPointer();
    // A new buffer of the remote size (the producer must take the new address); a size that is not finite, negative
    // or too large is refused with an error record and leaves the old buffer.
    void rebuildFrameTexture();
    // Shows the buffer as it is now.
    void draw();
    // A cursor from a remote cursor picture, shown at the local scale; ignored before the remote size is known.
    void updateCursor(
        const std::shared_ptr<const platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY);

    [[nodiscard]] const std::shared_ptr<StreamingEventWrapper> &eventWrapper() const { return eventWrapper_; }
    [[nodiscard]] std::uint64_t draws() const { return draws_; }
    [[nodiscard]] const FPSCounter &fpsCounter() const { return fpsCounter_; }

    // The pointer coming in reaches the event wrapper, which keeps the view's tracking area.
    void mouseEntered(const platform::ui::MouseEvent &event) override;

    [[nodiscard]] std::string_view kind() const override { return "FrameSurface"; }

    MTStreamingView(platform::ui::Rect frame, platform::logging::Logger logger);

protected:
    // A new size: a new tracking area over the bounds.
    void frameDidChange() override;

private:
    std::shared_ptr<StreamingEventWrapper> eventWrapper_;
    platform::logging::Logger logger_;
    std::uint64_t draws_ = 0;
    FPSCounter fpsCounter_;
};

} // namespace viewer
