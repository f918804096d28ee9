#pragma once

#include "viewer/IWindowControllerFactory.h"

namespace viewer {

// The viewer's window factory. The streaming, performance and monitor-selection windows are built; the
// file-storage and settings windows are not yet, and their requirements answer null or an empty list. Main thread.
class WindowControllerFactory final : public IWindowControllerFactory {
public:
    // A controller of the layout "StreamingWindow" with a new streaming view controller that knows the viewer
    // manager; the window is neither loaded nor shown.
    [[nodiscard]] std::shared_ptr<IStreamingWindowController> createStreamingWindowController(
        std::optional<platform::ui::Point> origin,
        bool isMainWindow,
        const std::shared_ptr<IViewerManager> &viewerManager,
        platform::ui::Size contentSize) override;
    [[nodiscard]] std::shared_ptr<IFileStorageManagerWindowController>
    createFileStorageManagerWindowController() override {
        return nullptr;
    }
    [[nodiscard]] std::shared_ptr<IUserSettingsWindowController> createUserSettingsWindowController() override {
        return nullptr;
    }
    [[nodiscard]] std::vector<SidebarButtonConfiguration>
    createSettingsSidebarConfigurations(const std::shared_ptr<IViewerManager> &) override {
        return {};
    }
    // A new controller of the layout "StreamingPerformanceWindow"; the window is not loaded.
    [[nodiscard]] std::shared_ptr<IStreamingPerformanceWindowController>
    createStreamingPerformanceWindowController() override;
    // A new controller of the layout "SelectedMonitorsWindow"; the viewer keeps the one it asks for.
    [[nodiscard]] std::shared_ptr<ISelectedMonitorsWindowController> createSelectedMonitorsWindowController() override;
    [[nodiscard]] std::shared_ptr<IFileStorageManagerViewController> createFileStorageManagerViewController(
        const std::shared_ptr<IViewerManager> &, const std::shared_ptr<INotificationManager> &) override {
        return nullptr;
    }
};

} // namespace viewer
