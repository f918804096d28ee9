#pragma once

#include "viewer/ViewerToolbarAction.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace protocols {
class DeviceEntity;
}

namespace viewer {

class ViewerConfiguration;

// What the streaming window's toolbar asks the viewer for its labels and states. Main thread.
class IViewerToolbarController {
public:
    struct MainWindowState {
        bool visible = false;
        bool fullscreen = false;
        bool minimized = false;
        friend bool operator==(const MainWindowState &, const MainWindowState &) = default;
    };

    virtual ~IViewerToolbarController() = default;
    [[nodiscard]] virtual std::shared_ptr<ViewerConfiguration> getViewerConfiguration() = 0;
    [[nodiscard]] virtual std::string translateLabel(const std::string &key, const std::string &defaultText) = 0;
    [[nodiscard]] virtual std::vector<std::shared_ptr<protocols::DeviceEntity>> getWebcamDevices() = 0;
    virtual bool attachWebcam(const std::string &id) = 0;
    virtual bool detachWebcam() = 0;
    // Whether a webcam is attached, and its name.
    [[nodiscard]] virtual std::pair<bool, std::optional<std::string>> getActiveWebcam() = 0;
    [[nodiscard]] virtual bool isWebcamAvailable() = 0;
    [[nodiscard]] virtual bool isAudioInSupported() = 0;
    [[nodiscard]] virtual bool isAudioInEnabled() = 0;
    [[nodiscard]] virtual MainWindowState getMainWindowState() = 0;
    [[nodiscard]] virtual bool isDisplayResolutionAdaptive() = 0;
    [[nodiscard]] virtual bool hasNotifications() = 0;
};

// Where the streaming window's toolbar reports a clicked item. Main thread.
class IViewerToolbarDelegate {
public:
    virtual ~IViewerToolbarDelegate() = default;
    virtual void handleToolbarAction(ViewerToolbarAction action) = 0;
};

} // namespace viewer
