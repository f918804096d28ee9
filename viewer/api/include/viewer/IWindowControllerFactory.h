#pragma once

#include "viewer/SidebarButtonConfiguration.h"

#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <vector>

namespace viewer {

class IFileStorageManagerViewController;
class IFileStorageManagerWindowController;
class INotificationManager;
class ISelectedMonitorsWindowController;
class IStreamingPerformanceWindowController;
class IStreamingWindowController;
class IUserSettingsWindowController;
class IViewerManager;

// Builds the viewer's windows and window-level view controllers; the caller owns what it gets. Main thread.
class IWindowControllerFactory {
public:
    virtual ~IWindowControllerFactory() = default;
    // Neither loads nor shows the window.
    [[nodiscard]] virtual std::shared_ptr<IStreamingWindowController> createStreamingWindowController(
        std::optional<platform::ui::Point> origin,
        bool isMainWindow,
        const std::shared_ptr<IViewerManager> &viewerManager,
        platform::ui::Size contentSize) = 0;
    [[nodiscard]] virtual std::shared_ptr<IFileStorageManagerWindowController>
    createFileStorageManagerWindowController() = 0;
    [[nodiscard]] virtual std::shared_ptr<IUserSettingsWindowController> createUserSettingsWindowController() = 0;
    // The six sidebar entries; empty when the viewer has no delegate.
    [[nodiscard]] virtual std::vector<SidebarButtonConfiguration>
    createSettingsSidebarConfigurations(const std::shared_ptr<IViewerManager> &viewerManager) = 0;
    [[nodiscard]] virtual std::shared_ptr<IStreamingPerformanceWindowController>
    createStreamingPerformanceWindowController() = 0;
    [[nodiscard]] virtual std::shared_ptr<ISelectedMonitorsWindowController>
    createSelectedMonitorsWindowController() = 0;
    [[nodiscard]] virtual std::shared_ptr<IFileStorageManagerViewController> createFileStorageManagerViewController(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<INotificationManager> &notificationManager) = 0;
};

} // namespace viewer
