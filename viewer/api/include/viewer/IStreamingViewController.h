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

// The streaming window's requests to its content view controller, forwarded to the streaming view. Without a
// streaming view each answers absent, false or a zero rectangle and does nothing. The two transition requests may
// come from any thread (they hop to the main thread); the rest are main thread only.
class IStreamingViewController {
public:
    virtual ~IStreamingViewController() = default;
    [[nodiscard]] virtual std::shared_ptr<platform::ui::View> getStreamingView() = 0;
    [[nodiscard]] virtual bool isStreamingViewVisible() = 0;
    [[nodiscard]] virtual platform::ui::Rect getStreamingViewFrame() = 0;
    virtual bool setStreamingViewSize(bool innerView, double width, double height) = 0;
    virtual void showTransitionMessage(bool show, const std::string &text, bool showProgress) = 0;
    virtual void updateTransitionMessage(const std::string &text, bool showProgress) = 0;
    [[nodiscard]] virtual void *getDisplayBuffer() = 0;
    virtual void updateStreamingViewFrame(const platform::ui::Rect &frame, double scale) = 0;
    virtual void drawFrame() = 0;
    virtual void updateCursor(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) = 0;
    virtual void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) = 0;
};

} // namespace viewer
