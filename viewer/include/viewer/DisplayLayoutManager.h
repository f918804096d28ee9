#pragma once

#include "viewer/IDisplayLayoutManager.h"

#include "platform/logging/Logger.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace protocols {
class DisplayHead;
}

namespace viewer {

// The streaming windows of one viewer and the display layout asked of the remote side: one main window (windowed
// or full screen), or one full-screen window per chosen screen. It sends layout requests through the adapter,
// builds the layout the adapter sends and pairs received heads with the windows. Main thread only: every operation
// stops the program when called elsewhere, and every operation that needs the viewer manager stops it before
// configure().
class DisplayLayoutManager final : public IDisplayLayoutManager {
public:
    DisplayLayoutManager();
    explicit DisplayLayoutManager(platform::logging::Logger logger);
    ~DisplayLayoutManager() override;
    DisplayLayoutManager(const DisplayLayoutManager &) = delete;
    DisplayLayoutManager &operator=(const DisplayLayoutManager &) = delete;

    // The viewer manager is held strongly: both live as long as the viewer.
    void configure(const std::shared_ptr<IViewerManager> &viewerManager) override;
    void setRequestedDisplayResolution(std::shared_ptr<const ViewerDisplayResolution> resolution) override;
    [[nodiscard]] std::shared_ptr<IStreamingWindowController> mainWindowController() override;
    [[nodiscard]] std::vector<std::shared_ptr<IStreamingWindowController>> windowControllers() override;
    [[nodiscard]] std::shared_ptr<const ViewerDisplayResolution> currentDisplayResolution() override;
    [[nodiscard]] std::shared_ptr<const ViewerDisplayResolution> maxDisplayResolution() override;
    [[nodiscard]] bool isRequestDisplayLayoutInProgress() override;
    [[nodiscard]] bool isMainWindowVisible() override;
    [[nodiscard]] bool isMultiMonitorMode() override;
    [[nodiscard]] std::shared_ptr<protocols::DisplayLayoutPair> getDisplayLayoutPair(bool multiScreens) override;
    void sendRequestNewLayout(bool multiScreens) override;
    std::vector<std::shared_ptr<IStreamingWindowController>>
    updateReceivedDisplayLayout(const std::shared_ptr<protocols::DisplayLayout> &layout) override;
    void beginDisplayLayoutRequest() override;
    void completeDisplayLayoutRequest() override;
    void abandonDisplayLayoutRequest() override;
    bool restoreDisplayLayoutOfRefusedRequest() override;
    // Any thread: the session's figures read it from the protocol's side.
    [[nodiscard]] std::shared_ptr<protocols::DisplayLayout> receivedDisplayLayout() override;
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

    // The screens chosen for multi-monitor mode, with the platform's frames.
    [[nodiscard]] const std::vector<ScreenEntity> &multiMonitorScreens() const { return fMultiMonitorScreens; }

    // A head and whether display scaling applies to it.
    using HeadAndScaling = std::pair<std::shared_ptr<protocols::DisplayHead>, bool>;
    using LayoutAndScaling = std::pair<std::shared_ptr<protocols::DisplayLayout>, bool>;

    // The layout builders; each stores the heads it makes as the windows' requested heads.
    LayoutAndScaling getDisplayLayoutForWindow(
        const std::shared_ptr<IStreamingWindowController> &controller,
        const std::shared_ptr<const ViewerDisplayResolution> &resolution);
    LayoutAndScaling getDisplayLayoutForFullscreenWindow(const std::shared_ptr<IStreamingWindowController> &controller);
    LayoutAndScaling
    getDisplayLayoutForAllScreens(const std::vector<std::shared_ptr<IStreamingWindowController>> &controllers);
    // Turns the platform's upward y into a downward y from the primary screen's top, in place.
    void adjustScreens(std::vector<ScreenEntity> &screens);
    // The head of the screen a window is on. |layoutScreens| holds the multi-monitor screens of the request being
    // built, next to the same screens with adjusted origins; without it the platform's frames are used.
    HeadAndScaling createDisplayHead(
        const std::shared_ptr<IStreamingWindowController> &controller,
        const std::pair<std::vector<ScreenEntity>, std::vector<ScreenEntity>> *layoutScreens = nullptr);
    [[nodiscard]] std::shared_ptr<IStreamingWindowController> findController(
        const ScreenEntity &screen, const std::vector<std::shared_ptr<IStreamingWindowController>> &controllers);

    // The matchers.
    struct ControllerHeadPair {
        std::shared_ptr<IStreamingWindowController> controller;
        std::shared_ptr<protocols::DisplayHead> head;
    };
    std::vector<std::shared_ptr<IStreamingWindowController>>
    updateReceivedDisplayLayoutForSingleScreen(const protocols::DisplayLayout &layout);
    std::vector<std::shared_ptr<IStreamingWindowController>>
    updateReceivedDisplayLayoutForMultiScreens(const protocols::DisplayLayout &layout);
    [[nodiscard]] std::shared_ptr<IStreamingWindowController> findController(
        const protocols::DisplayHead &head,
        const std::vector<std::shared_ptr<IStreamingWindowController>> &controllers);
    [[nodiscard]] static std::optional<ControllerHeadPair>
    findControllerWithSameXAndFirstY(const protocols::DisplayHead &head, const std::vector<ControllerHeadPair> &map);
    [[nodiscard]] std::optional<ControllerHeadPair>
    findControllerWithClosestXY(const protocols::DisplayHead &head, const std::vector<ControllerHeadPair> &map);

private:
    [[nodiscard]] const std::shared_ptr<IViewerManager> &viewerManager();
    void populateMaxDisplayResolution();
    void sendRequestNewLayoutToProtocol(bool multiScreens);
    void clearDisplayBuffer(const std::shared_ptr<IStreamingWindowController> &controller);
    void screenDidChange();
    [[nodiscard]] bool isAdaptiveRequest() const;
    [[nodiscard]] platform::ui::Size
    receivedSize(const protocols::DisplayHead &head, const std::shared_ptr<IStreamingWindowController> &controller);
    [[nodiscard]] std::shared_ptr<protocols::DisplayHead> makeHead(
        const std::shared_ptr<IStreamingWindowController> &controller,
        double x,
        double y,
        double width,
        double height) const;

    platform::logging::Logger logger_;
    std::shared_ptr<IViewerManager> fViewerManager;
    std::shared_ptr<const ViewerDisplayResolution> fRequestedDisplayResolution;
    std::shared_ptr<const ViewerDisplayResolution> fCurrentDisplayResolution;
    std::shared_ptr<const ViewerDisplayResolution> fMaxDisplayResolution;
    bool fRequestDisplayLayoutInProgress = false;
    bool fIsMultiMonitorMode = false;
    std::vector<ScreenEntity> fMultiMonitorScreens;
    std::vector<std::shared_ptr<IStreamingWindowController>> fWindowContollers;
    // Written on the main thread, read from any.
    mutable std::mutex receivedLayoutMutex_;
    std::shared_ptr<protocols::DisplayLayout> fReceivedDisplayLayout;
    // From a request until a layout answers it: the layout received before, which the remote side keeps when the
    // request is refused.
    bool requestUnanswered_ = false;
    std::shared_ptr<protocols::DisplayLayout> layoutBeforeRequest_;
    std::optional<std::uint64_t> screensObserver_;
};

// A head field from a computed value: truncated toward zero, below zero 0, past the 32-bit range its maximum.
[[nodiscard]] std::uint32_t toHeadField(double value);

} // namespace viewer
