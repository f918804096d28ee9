#pragma once

#include "viewer/IWindowControllerFactory.h"

namespace viewer {

// The viewer's window factory: the streaming, performance, monitor-selection, settings and file storage windows.
// Main thread.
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
    // A new settings window; its window exists, without content until it is configured.
    [[nodiscard]] std::shared_ptr<IUserSettingsWindowController> createUserSettingsWindowController() override;
    // The six entries (general, display, language, audio and video, keyboard, accessibility), each with a new pane
    // over |viewerManager| and the delegate's translation of its title; the language entry hidden when the
    // session's configuration does not allow regional settings. Empty when the viewer has no delegate.
    [[nodiscard]] std::vector<SidebarButtonConfiguration>
    createSettingsSidebarConfigurations(const std::shared_ptr<IViewerManager> &viewerManager) override;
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
