#pragma once

#include "viewer/ScreenEntity.h"
#include "viewer/WindowController.h"

#include "protocols/ProtocolStreamingWindow.h"

#include "platform/ui/Geometry.h"

#include <memory>
#include <string>

namespace platform::ui {
class Cursor;
class Image;
class Window;
} // namespace platform::ui

namespace viewer {

// A streaming window as the viewer drives it. Main thread, except the two transition requests (any thread).
class IStreamingWindowController : public protocols::ProtocolStreamingWindow, public WindowController {
public:
    // Distinct per window.
    [[nodiscard]] virtual std::string controllerId() const = 0;
    [[nodiscard]] virtual bool isMainWindow() const = 0;
    // True when closing this window is to end the streaming.
    [[nodiscard]] virtual bool shouldStopStreamingOnClose() const = 0;
    // Closing it from now on ends no streaming and raises no further events.
    virtual void prepareForClose() = 0;
    virtual void enterFullscreen(const ScreenEntity &screen) = 0;
    // Restores the frame saved on entering.
    virtual void exitFullscreen() = 0;
    virtual void showTransitionMessage(bool show, const std::string &text, bool showProgress) = 0;
    virtual void updateTransitionMessage(const std::string &text, bool showProgress) = 0;
    // 0 x 0 without a streaming view controller.
    [[nodiscard]] virtual platform::ui::Size streamingViewSize() const = 0;
    // 0 x 0 without window or content view.
    [[nodiscard]] virtual platform::ui::Size contentViewSize() const = 0;
    // Resizes the streaming view; false, and nothing remembered, when it refuses the size.
    virtual bool updateStreamingViewSize(platform::ui::Size size, bool isAdaptive) = 0;
    // The screen's height less the content view's; 0 without window, screen or content view.
    [[nodiscard]] virtual double heightOutsideContentView() const = 0;
    // The screen's frame in full screen, else the window's size at the origin; zero without a window.
    [[nodiscard]] virtual platform::ui::Rect displayFrame() const = 0;
    // The frame's origin with the content view's size; origin 0, 0 and 800 x 600 without a content view.
    [[nodiscard]] virtual platform::ui::Rect windowLocation() const = 0;
    // 0 without a window.
    [[nodiscard]] virtual int windowLevel() const = 0;
    // Centres |window| on this one and makes it key and frontmost.
    virtual void centerWindow(const std::shared_ptr<platform::ui::Window> &window) = 0;
    virtual void updateCursor(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) = 0;
    virtual void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) = 0;
    // The toolbar; without one each logs an error and does nothing.
    virtual void refreshToolbar() = 0;
    virtual void updateUsername(const std::string &to) = 0;
    virtual bool setToolbarVisibility(bool isVisible) = 0;
    virtual void setAllToolBarItemsEnabled(bool to) = 0;
    virtual void setToolbarRelativeMouseMode(bool to, const std::string &exitRelativeModeText) = 0;
    [[nodiscard]] virtual bool isToolbarVisible() const = 0;
};

} // namespace viewer
