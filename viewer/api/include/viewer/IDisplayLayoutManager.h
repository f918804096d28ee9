#pragma once

#include "viewer/ScreenEntity.h"

#include "protocols/FullScreenMode.h"

#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Cursor;
class Image;
class Window;
} // namespace platform::ui

namespace protocols {
class DisplayLayout;
class DisplayLayoutPair;
} // namespace protocols

namespace viewer {

class IStreamingWindowController;
class IViewerManager;
class ViewerDisplayResolution;

// Owns the streaming windows, the requested and current display resolution, the multi-monitor mode with its
// screens, the last received layout and the in-progress flag of a layout change. Every layout request of the
// viewer goes through it.
class IDisplayLayoutManager {
public:
    virtual ~IDisplayLayoutManager() = default;
    // Stores the viewer manager and follows the screen configuration.
    virtual void configure(const std::shared_ptr<IViewerManager> &viewerManager) = 0;
    virtual void setRequestedDisplayResolution(std::shared_ptr<const ViewerDisplayResolution> resolution) = 0;
    // The first window whose isMainWindow is true.
    [[nodiscard]] virtual std::shared_ptr<IStreamingWindowController> mainWindowController() = 0;
    // In creation order.
    [[nodiscard]] virtual std::vector<std::shared_ptr<IStreamingWindowController>> windowControllers() = 0;
    [[nodiscard]] virtual std::shared_ptr<const ViewerDisplayResolution> currentDisplayResolution() = 0;
    // Computed from the adapter the first time it is read.
    [[nodiscard]] virtual std::shared_ptr<const ViewerDisplayResolution> maxDisplayResolution() = 0;
    [[nodiscard]] virtual bool isRequestDisplayLayoutInProgress() = 0;
    [[nodiscard]] virtual bool isMainWindowVisible() = 0;
    [[nodiscard]] virtual bool isMultiMonitorMode() = 0;
    [[nodiscard]] virtual std::shared_ptr<protocols::DisplayLayoutPair> getDisplayLayoutPair(bool multiScreens) = 0;
    // Throws ViewerError without an adapter, or the adapter's error.
    virtual void sendRequestNewLayout(bool multiScreens) = 0;
    // The windows matched with the received heads; empty when the heads do not fit.
    virtual std::vector<std::shared_ptr<IStreamingWindowController>>
    updateReceivedDisplayLayout(const std::shared_ptr<protocols::DisplayLayout> &layout) = 0;
    virtual void beginDisplayLayoutRequest() = 0;
    // Clears the in-progress flag, makes the requested resolution current and tells the viewer's delegate.
    virtual void completeDisplayLayoutRequest() = 0;
    // Ends a change that no layout answered: clears the in-progress flag, keeps the current resolution and tells
    // nobody.
    virtual void abandonDisplayLayoutRequest() = 0;
    // A failed update that no layout came with since the last request went out: the protocol refused the request,
    // and the layout received before it is the received layout again. False, changing nothing, when a layout came.
    virtual bool restoreDisplayLayoutOfRefusedRequest() = 0;
    [[nodiscard]] virtual std::shared_ptr<protocols::DisplayLayout> receivedDisplayLayout() = 0;
    virtual void updateCursor(
        const std::shared_ptr<platform::ui::Image> &image, int width, int height, int hotSpotX, int hotSpotY) = 0;
    virtual void setCursor(const std::shared_ptr<platform::ui::Cursor> &cursor) = 0;
    [[nodiscard]] virtual protocols::FullScreenMode getFullScreenMode() = 0;
    virtual void refreshAllToolbars() = 0;
    // True when every window accepted.
    virtual bool setToolbarVisibility(bool isVisible) = 0;
    virtual void updateUsername(const std::string &to) = 0;
    virtual void setAllToolBarItemsEnabled(bool to) = 0;
    // False without windows.
    [[nodiscard]] virtual bool areAllToolbarsVisible() = 0;
    virtual void setToolbarRelativeMouseMode(bool to, const std::string &exitRelativeModeText) = 0;
    // Empties the window list; each former window has its display buffer cleared and closes on the main thread,
    // prepared for close unless |stopStreaming|.
    virtual void closeAllWindowControllers(bool stopStreaming) = 0;
    virtual void closeSecondaryWindowControllers() = 0;
    virtual void centerWindowOnMainWindow(const std::shared_ptr<platform::ui::Window> &window) = 0;
    // Replaces every window with one windowed main window.
    virtual void createMainController(std::optional<platform::ui::Point> origin, platform::ui::Size contentSize) = 0;
    virtual void enterMultiMonitorMode(std::vector<ScreenEntity> screens) = 0;
    virtual void exitMultiMonitorMode() = 0;
};

} // namespace viewer
