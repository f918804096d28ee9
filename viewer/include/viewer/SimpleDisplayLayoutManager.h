#pragma once

#include "viewer/IDisplayLayoutManager.h"

#include "platform/logging/Logger.h"

#include <memory>
#include <optional>
#include <vector>

namespace viewer {

// The display layout manager the viewer factory makes until the full one arrives: the streaming windows (made by the
// viewer's window factory), the main window, the requested and current resolution, the multi-monitor mode with its
// screens, and a plain matching of received heads to windows (one head for the main window, or one per window in
// list order). It follows no screen changes. Main thread only.
class SimpleDisplayLayoutManager final : public IDisplayLayoutManager {
public:
    SimpleDisplayLayoutManager();
    explicit SimpleDisplayLayoutManager(platform::logging::Logger logger);

    // The viewer manager is held weakly: it owns this manager.
    void configure(const std::shared_ptr<IViewerManager> &viewerManager) override;
    [[nodiscard]] std::shared_ptr<IViewerManager> viewerManager() const { return viewerManager_.lock(); }
    void setRequestedDisplayResolution(std::shared_ptr<const ViewerDisplayResolution> resolution) override;
    [[nodiscard]] std::shared_ptr<IStreamingWindowController> mainWindowController() override;
    [[nodiscard]] std::vector<std::shared_ptr<IStreamingWindowController>> windowControllers() override {
        return windows_;
    }
    [[nodiscard]] std::shared_ptr<const ViewerDisplayResolution> currentDisplayResolution() override {
        return current_;
    }
    [[nodiscard]] std::shared_ptr<const ViewerDisplayResolution> maxDisplayResolution() override;
    [[nodiscard]] bool isRequestDisplayLayoutInProgress() override { return inProgress_; }
    [[nodiscard]] bool isMainWindowVisible() override;
    [[nodiscard]] bool isMultiMonitorMode() override { return multiMonitorMode_; }
    [[nodiscard]] std::shared_ptr<protocols::DisplayLayoutPair> getDisplayLayoutPair(bool multiScreens) override;
    void sendRequestNewLayout(bool multiScreens) override;
    std::vector<std::shared_ptr<IStreamingWindowController>>
    updateReceivedDisplayLayout(const std::shared_ptr<protocols::DisplayLayout> &layout) override;
    void beginDisplayLayoutRequest() override { inProgress_ = true; }
    void completeDisplayLayoutRequest() override;
    void abandonDisplayLayoutRequest() override { inProgress_ = false; }
    [[nodiscard]] std::shared_ptr<protocols::DisplayLayout> receivedDisplayLayout() override { return received_; }
    void updateCursor(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) override;
    void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) override;
    [[nodiscard]] protocols::FullScreenMode getFullScreenMode() override;
    void refreshAllToolbars() override;
    bool setToolbarVisibility(bool isVisible) override;
    void updateUsername(const std::string &to) override;
    void setAllToolBarItemsEnabled(bool to) override;
    [[nodiscard]] bool areAllToolbarsVisible() override;
    void setToolbarRelativeMouseMode(bool to, const std::string &exitRelativeModeText) override;
    void closeAllWindowControllers(bool stopStreaming) override;
    void closeSecondaryWindowControllers() override;
    void centerWindowOnMainWindow(const std::shared_ptr<platform::ui::Window> &window) override;
    void createMainController(std::optional<platform::ui::Point> origin, platform::ui::Size contentSize) override;
    void enterMultiMonitorMode(std::vector<ScreenEntity> screens) override;
    void exitMultiMonitorMode() override;

private:
    // Clears the window's head from the display and marks it closing without stopping the stream.
    void retire(const std::shared_ptr<IStreamingWindowController> &window);
    void recomputeMaxDisplayResolution();

    platform::logging::Logger logger_;
    std::weak_ptr<IViewerManager> viewerManager_;
    std::vector<std::shared_ptr<IStreamingWindowController>> windows_;
    std::shared_ptr<const ViewerDisplayResolution> requested_;
    std::shared_ptr<const ViewerDisplayResolution> current_;
    std::optional<std::shared_ptr<const ViewerDisplayResolution>> max_;
    std::shared_ptr<protocols::DisplayLayout> received_;
    bool inProgress_ = false;
    bool multiMonitorMode_ = false;
    std::vector<ScreenEntity> screens_;
};

} // namespace viewer
