#pragma once

#include "viewer/IWindowControllerFactory.h"

namespace viewer {

// The viewer's window factory. The streaming, performance, monitor-selection and file storage windows are built; the
// settings window is not yet, and its requirements answer null or an empty list. Main thread.
class WindowControllerFactory final : public IWindowControllerFactory {
public:
    // A controller of the layout "StreamingWindow" with a new streaming view controller that knows the viewer
    // manager; the window is neither loaded nor shown.
    [[nodiscard]] std::shared_ptr<IStreamingWindowController> createStreamingWindowController(
        std::optional<platform::ui::Point> origin,
        bool isMainWindow,
        const std::shared_ptr<IViewerManager> &viewerManager,
        platform::ui::Size contentSize) override;
    // A new controller of the layout "FileStorageManagerWindow"; the window is not loaded.
    [[nodiscard]] std::shared_ptr<IFileStorageManagerWindowController>
    createFileStorageManagerWindowController() override;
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
    // A new file table of the viewer manager, reporting its transfers to the notification manager.
    [[nodiscard]] std::shared_ptr<IFileStorageManagerViewController> createFileStorageManagerViewController(
        const std::shared_ptr<IViewerManager> &viewerManager,
        const std::shared_ptr<INotificationManager> &notificationManager) override;
};

} // namespace viewer
