#pragma once

#include "viewer/ViewerCommandResult.h"

#include "platform/async/Task.h"
#include "platform/datachannel/LogonMessage.h"
#include "platform/datachannel/SwitchUserMessage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace viewer {
class TarnikViewer;
class ViewerConfiguration;
class ViewerShortcut;
struct ViewerClientInfo;
} // namespace viewer

namespace app {

class IQuorvelClientManager;

// The one object between the client manager, the viewer and the data channel: it starts and stops the viewer for a
// session and carries the user's in-session requests to the instance. One per process; any thread.
class ITarnikViewerOrchestrator {
public:
    virtual ~ITarnikViewerOrchestrator() = default;
    [[nodiscard]] virtual std::shared_ptr<::viewer::TarnikViewer> tarnikViewer() = 0;
    [[nodiscard]] virtual bool isFullscreenMode() = 0;
    [[nodiscard]] virtual bool isMultiMonitorMode() = 0;
    [[nodiscard]] virtual int getStreamingWindowLevel() = 0;
    // Replaces any earlier client manager.
    virtual void configure(std::shared_ptr<IQuorvelClientManager> clientManager) = 0;
    // Starts the viewer; |applicationId| is launched once both the custom and the display channel are ready.
    // Throws ApplicationError when the viewer does not start.
    virtual platform::async::Task<void> startStreaming(
        std::shared_ptr<::viewer::ViewerClientInfo> client,
        std::shared_ptr<::viewer::ViewerConfiguration> config,
        bool isReconnect,
        std::optional<std::string> applicationId,
        std::optional<std::string> launchParams) = 0;
    virtual ::viewer::ViewerCommandResult stopStreaming(bool endSession, bool shouldNavigateHome) = 0;
    // The application is quitting: tells the viewer, which closes its session; returns at once.
    virtual void notifyShutdown() = 0;
    // The application is about to quit: the viewer ends its session and completes once that has ended (bounded).
    virtual platform::async::Task<void> shutdown() {
        notifyShutdown();
        co_return;
    }
    // The data-channel requests throw the data-channel service's errors unchanged.
    virtual platform::async::Task<void> launchAppAsync(std::string appId, std::optional<std::string> launchParams) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::LogonMessage>>
    logonRequestAsync(std::string username, std::string password) = 0;
    virtual platform::async::Task<void> switchWindowsAsync(std::int64_t windowHandle, std::string applicationId) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::SwitchUserMessage>> triggerSwitchUserAsync() = 0;
    virtual void sendCtrlAltDeleteShortcut(const ::viewer::ViewerShortcut &shortcut) = 0;
    virtual void showUserSettingsUI() = 0;
    virtual void showPerformanceWindow() = 0;
};

} // namespace app
