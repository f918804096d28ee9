#pragma once

#include "viewer/IStreamingWindowController.h"
#include "viewer/IViewerToolbarController.h"
#include "viewer/WindowControllerBase.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"

#include <memory>
#include <optional>
#include <string>

namespace viewer {

class IStreamingViewController;
class IViewerManager;
class ViewerToolbar;

// The controller of one streaming window, the window that shows the remote display; one of them is the main
// window. It loads the window from the layout "StreamingWindow" with its toolbar and streaming view controller,
// answers the viewer's and the adapters' questions about the window, routes its keys to the viewer's keyboard
// handler while it is the key window, turns its life events into the viewer manager's window events (a new remote
// resolution after a resize or a change of scale, the closing of the other windows with the main one), enters and
// leaves full screen on a chosen screen and carries out its toolbar's items. Main thread only; hold it by shared
// pointer.
class StreamingWindowController final : public WindowControllerBase,
                                        public IStreamingWindowController,
                                        public IViewerToolbarController,
                                        public IViewerToolbarDelegate {
public:
    explicit StreamingWindowController(platform::logging::Logger logger);
    StreamingWindowController();
    ~StreamingWindowController() override;

    // Before the window loads: loading reads them. The viewer manager is held weakly (it owns its windows).
    void configure(
        std::optional<platform::ui::Point> origin,
        platform::ui::Size contentSize,
        bool isMainWindow,
        const std::shared_ptr<IViewerManager> &viewerManager,
        std::shared_ptr<IStreamingViewController> streamingViewController);

    // IStreamingWindowController.
    [[nodiscard]] std::string controllerId() const override { return controllerId_; }
    [[nodiscard]] bool isMainWindow() const override { return isMainWindow_; }
    [[nodiscard]] bool shouldStopStreamingOnClose() const override { return shouldStopStreamingOnClose_; }
    // Marks the window closing without stopping the stream.
    void prepareForClose() override;
    void enterFullscreen(const ScreenEntity &screen) override;
    void exitFullscreen() override;
    void showTransitionMessage(bool show, const std::string &text, bool showProgress) override;
    void updateTransitionMessage(const std::string &text, bool showProgress) override;
    [[nodiscard]] platform::ui::Size streamingViewSize() const override;
    [[nodiscard]] platform::ui::Size contentViewSize() const override;
    bool updateStreamingViewSize(platform::ui::Size size, bool isAdaptive) override;
    [[nodiscard]] double heightOutsideContentView() const override { return getContentHeightOffset(); }
    [[nodiscard]] platform::ui::Rect displayFrame() const override;
    // Origin 0, 0 and 800 x 600 without a window.
    [[nodiscard]] platform::ui::Rect windowLocation() const override;
    [[nodiscard]] int windowLevel() const override;
    void centerWindow(const std::shared_ptr<platform::ui::Window> &window) override;
    void updateCursor(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) override;
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) override;
    void refreshToolbar() override;
    void updateUsername(const std::string &to) override;
    bool setToolbarVisibility(bool isVisible) override;
    void setAllToolBarItemsEnabled(bool to) override;
    void setToolbarRelativeMouseMode(bool to, const std::string &exitRelativeModeText) override;
    [[nodiscard]] bool isToolbarVisible() const override;

    // ProtocolStreamingWindow.
    [[nodiscard]] std::shared_ptr<platform::ui::View> getStreamingView() const override;
    [[nodiscard]] std::string getScreenName() const override;
    [[nodiscard]] platform::ui::Point getScreenOrigin() const override;
    [[nodiscard]] std::shared_ptr<protocols::DisplayHead> getRequestedDisplayHead() const override;
    void setRequestedDisplayHead(std::shared_ptr<protocols::DisplayHead> head) override;
    [[nodiscard]] std::shared_ptr<protocols::DisplayHead> getReceivedDisplayHead() const override;
    void setReceivedDisplayHead(std::shared_ptr<protocols::DisplayHead> head) override;
    [[nodiscard]] void *getDisplayBufferPointer() const override;
    void redrawStreamingView() override;
    // With the window's backing scale factor (1.0 before it loads).
    void setDisplayBufferFrame(const platform::ui::Rect &frame) override;

    // WindowController, as the base answers.
    [[nodiscard]] bool isVisible() const override { return WindowControllerBase::isVisible(); }
    [[nodiscard]] bool isMiniaturized() const override { return WindowControllerBase::isMiniaturized(); }
    [[nodiscard]] bool isFullscreen() const override { return WindowControllerBase::isFullscreen(); }
    [[nodiscard]] double backingScaleFactor() const override { return WindowControllerBase::backingScaleFactor(); }
    [[nodiscard]] bool isPortrait() const override { return WindowControllerBase::isPortrait(); }
    [[nodiscard]] ScreenEntity currentScreen() const override { return WindowControllerBase::currentScreen(); }
    [[nodiscard]] platform::ui::Rect windowFrame() const override { return WindowControllerBase::windowFrame(); }
    void showWindow() override { WindowControllerBase::showWindow(); }
    void close() override { WindowControllerBase::close(); }
    void center() override { WindowControllerBase::center(); }
    void makeKeyAndOrderFront() override { WindowControllerBase::makeKeyAndOrderFront(); }

    // Geometry and requests.
    // The viewer manager's answer to a new content size; throws what it throws.
    void changeWindowResolution(platform::ui::Size to);
    // The screen's height less the content's; 0 without window, screen or content view.
    [[nodiscard]] double getContentHeightOffset() const;

    // Keyboard routing.
    void windowDidBecomeKey(platform::ui::Window &window) override;
    void windowDidResignKey(platform::ui::Window &window) override;
    void registerKeyboardEventHandler();
    void removeKeyboardEventHandler();
    // Registers when nothing is registered and the window is the key window.
    void ensureKeyboardEventHandler();
    [[nodiscard]] bool hasKeyboardEventHandler() const { return keyboardEventHandler_.isActive(); }
    // None when the keyboard handler took the event; the event when it is left to the application.
    std::optional<platform::ui::KeyEvent> handleKeyboardMonitorEvent(const platform::ui::KeyEvent &event);
    void handleKeyDown(const platform::ui::KeyEvent &event);
    void handleKeyUp(const platform::ui::KeyEvent &event);
    void handleFlagsChanged(const platform::ui::KeyEvent &event);

    // Window events and the saved location.
    bool windowShouldClose(platform::ui::Window &window) override;
    void onWindowActivated() override;
    void onWindowClosing() override;
    void onWindowResize() override;
    void onWindowChangeScreen() override;
    void onWindowEnterFullscreen() override;
    void onWindowExitFullscreen() override;
    void saveWindowLocation();
    void restoreWindowLocation(std::optional<platform::ui::Point> origin, std::optional<platform::ui::Size> size);

    // IViewerToolbarController.
    [[nodiscard]] std::shared_ptr<ViewerConfiguration> getViewerConfiguration() override;
    [[nodiscard]] std::string translateLabel(const std::string &key, const std::string &defaultText) override;
    [[nodiscard]] std::vector<std::shared_ptr<protocols::DeviceEntity>> getWebcamDevices() override;
    bool attachWebcam(const std::string &id) override;
    bool detachWebcam() override;
    [[nodiscard]] std::pair<bool, std::optional<std::string>> getActiveWebcam() override;
    [[nodiscard]] bool isWebcamAvailable() override;
    [[nodiscard]] bool isAudioInSupported() override;
    [[nodiscard]] bool isAudioInEnabled() override;
    [[nodiscard]] MainWindowState getMainWindowState() override;
    [[nodiscard]] bool isDisplayResolutionAdaptive() override;
    [[nodiscard]] bool hasNotifications() override;
    // IViewerToolbarDelegate.
    void handleToolbarAction(ViewerToolbarAction action) override;

    // State, for the viewer and tests.
    [[nodiscard]] const std::string &savedScreenName() const { return savedScreenName_; }
    [[nodiscard]] bool isWindowClosing() const { return isWindowClosing_; }
    [[nodiscard]] bool isWindowClosed() const { return isWindowClosed_; }
    [[nodiscard]] double currentScalingFactor() const { return currentScalingFactor_; }
    [[nodiscard]] std::optional<platform::ui::Point> savedFrameOrigin() const { return savedFrameOrigin_; }
    [[nodiscard]] std::optional<platform::ui::Size> savedContentSize() const { return savedContentSize_; }
    [[nodiscard]] bool savedIsAdaptiveDisplayLayout() const { return savedIsAdaptiveDisplayLayout_; }
    [[nodiscard]] std::optional<platform::ui::Size> savedStreamingViewSize() const { return savedStreamingViewSize_; }
    [[nodiscard]] const std::shared_ptr<IStreamingViewController> &streamingViewController() const {
        return streamingViewController_;
    }

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;
    void windowWillLoad() override;
    void windowDidLoad() override;

private:
    [[nodiscard]] std::shared_ptr<IStreamingWindowController> self();
    [[nodiscard]] std::shared_ptr<platform::ui::Window> loadedWindow() const;
    [[nodiscard]] ViewerToolbar *viewerToolbar() const;

    std::string savedScreenName_;
    std::optional<platform::ui::Point> initialFrameOrigin_;
    std::optional<platform::ui::Size> initialContentSize_;
    const std::string controllerId_;
    bool isMainWindow_ = false;
    bool isWindowClosing_ = false;
    bool isWindowClosed_ = false;
    bool shouldStopStreamingOnClose_ = true;
    std::weak_ptr<IViewerManager> viewerManager_;
    std::shared_ptr<IStreamingViewController> streamingViewController_;
    platform::ui::LocalKeyMonitorToken keyboardEventHandler_;
    bool activated_ = false;
    std::shared_ptr<protocols::DisplayHead> fRequestedDisplayHead_;
    std::shared_ptr<protocols::DisplayHead> fReceivedDisplayHead_;
    double currentScalingFactor_ = 1.0;
    std::optional<platform::ui::Point> savedFrameOrigin_;
    std::optional<platform::ui::Size> savedContentSize_;
    bool savedIsAdaptiveDisplayLayout_ = true;
    std::optional<platform::ui::Size> savedStreamingViewSize_;
};

} // namespace viewer
