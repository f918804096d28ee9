#pragma once

#include "viewer/WindowController.h"

#include "platform/logging/Logger.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>

namespace viewer {

// The base of the streaming window's controller: the delegate of its window, it turns the window's notices into
// six hooks and withholds the resize and screen-change hooks while a full-screen transition runs. Hold it by
// shared pointer: it becomes its window's delegate when the window loads or is shown (adoptWindow() does it for a
// window given at construction). Main thread only.
class WindowControllerBase : public platform::ui::WindowController,
                             public platform::ui::WindowDelegate,
                             public viewer::WindowController,
                             public std::enable_shared_from_this<WindowControllerBase> {
public:
    explicit WindowControllerBase(std::shared_ptr<platform::ui::Window> window = nullptr);
    WindowControllerBase(std::shared_ptr<platform::ui::Window> window, platform::logging::Logger logger);

    [[nodiscard]] const platform::logging::Logger &logger() const { return logger_; }

    // True from the will-enter (will-exit) notice until the did-enter (did-exit) hook has returned.
    [[nodiscard]] bool isTogglingFullscreen() const { return isTogglingFullscreen_; }
    void setIsTogglingFullscreen(bool value) { isTogglingFullscreen_ = value; }
    [[nodiscard]] bool isLiveResizing() const { return isLiveResizing_; }
    void setIsLiveResizing(bool value) { isLiveResizing_ = value; }

    // Makes the controller its window's delegate.
    void adoptWindow();

    // WindowController.
    [[nodiscard]] bool isVisible() const override;
    [[nodiscard]] bool isMiniaturized() const override;
    // The state a running full-screen transition goes to, else the window's.
    [[nodiscard]] bool isFullscreen() const override;
    [[nodiscard]] double backingScaleFactor() const override;
    [[nodiscard]] bool isPortrait() const override;
    // The first screen entity that intersects the window's screen; else, with a warning, the "Empty" one.
    [[nodiscard]] ScreenEntity currentScreen() const override;
    [[nodiscard]] platform::ui::Rect windowFrame() const override;
    void showWindow() override;
    void close() override;
    void center() override;
    void makeKeyAndOrderFront() override;

    // The window's notices.
    void windowDidBecomeMain(platform::ui::Window &window) override;
    void windowWillClose(platform::ui::Window &window) override;
    void windowWillStartLiveResize(platform::ui::Window &window) override;
    void windowDidEndLiveResize(platform::ui::Window &window) override;
    void windowDidChangeScreen(platform::ui::Window &window) override;
    void windowWillEnterFullScreen(platform::ui::Window &window) override;
    void windowDidEnterFullScreen(platform::ui::Window &window) override;
    void windowWillExitFullScreen(platform::ui::Window &window) override;
    void windowDidExitFullScreen(platform::ui::Window &window) override;

    // The hooks; the base ones only trace.
    virtual void onWindowActivated();
    virtual void onWindowClosing();
    virtual void onWindowResize();
    virtual void onWindowChangeScreen();
    virtual void onWindowEnterFullscreen();
    virtual void onWindowExitFullscreen();

protected:
    void windowDidLoad() override;

private:
    // The window, loaded on first use as the platform controller does; null when the layout gives none.
    [[nodiscard]] std::shared_ptr<platform::ui::Window> currentWindow() const;

    bool isTogglingFullscreen_ = false;
    bool isLiveResizing_ = false;
    platform::logging::Logger logger_;
};

} // namespace viewer
