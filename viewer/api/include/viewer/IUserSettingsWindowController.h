#pragma once

#include "viewer/SidebarButtonConfiguration.h"

#include "platform/core/Size.h"

#include <memory>
#include <vector>

namespace viewer {

class IViewerManager;

// The settings window, as the viewer drives it. Main thread.
class IUserSettingsWindowController {
public:
    virtual ~IUserSettingsWindowController() = default;
    virtual void configure(
        const std::shared_ptr<IViewerManager> &viewerManager,
        std::vector<SidebarButtonConfiguration> configurations) = 0;
    // False when the controller has no window.
    virtual bool show(platform::core::Size contentSize) = 0;
    virtual void closeWindow() = 0;
    // Each asks its pane to refresh; a pane that does not show in a visible window ignores it.
    virtual void refreshGeneralSettings() = 0;
    virtual void refreshDisplaySettings() = 0;
    virtual void refreshAudioVideoSettings() = 0;
    virtual void refreshKeyboardSettings() = 0;
    // Hides or shows the language and region entry.
    virtual void refreshRegionalSettings(bool isHidden) = 0;
};

} // namespace viewer
