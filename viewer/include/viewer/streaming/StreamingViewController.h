#pragma once

#include "viewer/IStreamingViewController.h"

#include "platform/logging/Logger.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace viewer {

class IStreamingView;
class IViewerManager;

// The content view controller of a streaming window: loads the streaming view from the layout "StreamingView",
// hands it the viewer manager, forwards the window's requests to it and keeps Escape from taking its own
// full-screen window out of full screen. Main thread only, except the two transition requests.
class StreamingViewController final : public platform::ui::ViewController, public IStreamingViewController {
public:
    explicit StreamingViewController(platform::logging::Logger logger);
    StreamingViewController();

    // Only stores it, weakly (the viewer owns its windows): the view receives it when it loads.
    void setViewerManager(const std::shared_ptr<IViewerManager> &viewerManager) { viewerManger_ = viewerManager; }
    [[nodiscard]] std::shared_ptr<IViewerManager> viewerManger() const { return viewerManger_.lock(); }

    std::shared_ptr<platform::ui::View> getStreamingView() override;
    bool isStreamingViewVisible() override;
    platform::ui::Rect getStreamingViewFrame() override;
    bool setStreamingViewSize(bool innerView, double width, double height) override;
    // Both hop to the main thread; from a worker they return before the view changes.
    void showTransitionMessage(bool show, const std::string &text, bool showProgress) override;
    void updateTransitionMessage(const std::string &text, bool showProgress) override;
    void *getDisplayBuffer() override;
    void updateStreamingViewFrame(const platform::ui::Rect &frame, double scale) override;
    void drawFrame() override;
    void updateCursor(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) override;
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) override;

    // Whether the Escape monitor is installed (from viewDidLoad until the controller goes).
    [[nodiscard]] bool isEscapeMonitorInstalled() const { return escapeMonitor_.isActive(); }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    void viewDidLoad() override;

private:
    // The view (loaded on first use) as a streaming view, or null.
    [[nodiscard]] IStreamingView *streamingView();
    bool keepsEscapeFromWindow(const platform::ui::KeyEvent &event, platform::ui::Window &window);

    platform::logging::Logger logger_;
    std::weak_ptr<IViewerManager> viewerManger_;
    platform::ui::LocalKeyMonitorToken escapeMonitor_;
};

} // namespace viewer
