#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <string>

namespace platform::ui {
class Cursor;
class Image;
class View;
} // namespace platform::ui

namespace viewer {

class IViewerManager;

// The streaming view: the container of the remote display, the frame surface of PCoIP and the transition panel.
// The frame-surface requirements do something for PCoIP only. Main thread.
class IStreamingView {
public:
    virtual ~IStreamingView() = default;
    // Also hands it on to the frame surface.
    virtual void setViewerManager(const std::shared_ptr<IViewerManager> &viewerManager) = 0;
    // The view showing the remote session: the frame surface for PCoIP, else the container's display view.
    [[nodiscard]] virtual std::shared_ptr<platform::ui::View> getStreamingView() = 0;
    // True when there is no transition panel.
    [[nodiscard]] virtual bool isTransitionViewHidden() const = 0;
    // Sizes the display view (and, with |innerView|, the inner one); true when a container exists.
    virtual bool setStreamingViewSize(bool innerView, double width, double height) = 0;
    virtual void showTransitionMessage(bool show, const std::string &text, bool showProgress) = 0;
    // Sets the status text and indicator; shown only while the panel is visible.
    virtual void updateTransitionMessage(const std::string &text, bool showProgress) = 0;
    [[nodiscard]] virtual void *getDisplayBuffer() = 0;
    virtual void updateStreamingViewFrame(const platform::ui::Rect &frame, double scale) = 0;
    virtual void drawFrame() = 0;
    virtual void updateCursor(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) = 0;
    virtual void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) = 0;
};

} // namespace viewer
