#pragma once

#include "app/interfaces/ErrorViewModel.h"
#include "app/interfaces/IClientOptionWindowDelegate.h"

#include "viewer/ViewerCommandResult.h"
#include "viewer/ViewerDisconnectReason.h"
#include "viewer/ViewerRegionalSettings.h"
#include "viewer/ViewerRegionalSettingsMetadata.h"

#include "platform/async/Task.h"
#include "platform/datachannel/Application.h"
#include "platform/datachannel/GetSupportedRegionalSettingsMessage.h"
#include "platform/datachannel/LogonMessage.h"
#include "platform/datachannel/RegionalSettings.h"
#include "platform/datachannel/SwitchUserMessage.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {
class Url;
}
namespace services {
class QuorvelStackEntity;
}
namespace viewer {
class ViewerDisplayResolution;
class ViewerShortcut;
} // namespace viewer

namespace app {

class IApplicationMenuManager;
class IQuorvelClientWindowManager;

// The session hub of the application: it wires the application together at launch, starts, stops, reconnects and
// ends streaming sessions, forwards in-session commands to the viewer and answers questions about the session.
// One per process. The requirements keep the order in which the implementation declares them.
class IQuorvelClientManager : public IClientOptionWindowDelegate {
public:
    [[nodiscard]] virtual std::shared_ptr<IApplicationMenuManager> applicationMenuManager() = 0;
    [[nodiscard]] virtual std::shared_ptr<IQuorvelClientWindowManager> quorvelClientWindowManager() = 0;
    // Once at launch, on the main thread; throws what the window or menu manager's set-up throws.
    virtual void start() = 0;
    // The user accepted the end-user agreement (main thread): what waited for the user's choice starts.
    virtual void onEndUserAgreementAccepted() = 0;
    // The application is about to quit (main thread): a session still open is closed, and its end awaited without
    // holding the main thread up, before the application goes (bounded by the viewer).
    virtual platform::async::Task<void> prepareForTermination() { co_return; }
    // The application is quitting (main thread): what of the session is left is let go of.
    virtual void applicationWillTerminate() = 0;
    virtual bool toggleFullscreenSingleMonitor() = 0;
    virtual bool toggleFullscreenSelectedMonitors() = 0;
    virtual bool toggleFullscreenAllMonitors() = 0;
    virtual void launchUrlFromBrowser(const platform::foundation::Url &url) = 0;
    [[nodiscard]] virtual bool isValidQuorvelDomain(const std::string &domain) = 0;
    virtual void setStackInfo(const services::QuorvelStackEntity &from) = 0;
    virtual void setAppLaunchStreamingInProgress(bool inProgress) = 0;
    virtual void refreshLocalization(const std::string &code) = 0;
    // |appId|: the application to launch once the session is up.
    virtual platform::async::Task<void> startStreaming(std::optional<std::string> appId) = 0;
    virtual viewer::ViewerCommandResult stopViewer(bool endSession, bool shouldNavigateHome) = 0;
    virtual void reconnect(viewer::ViewerDisconnectReason disconnectReason) = 0;
    virtual void showErrorPage(const ErrorViewModel &error) = 0;
    virtual void closeSession(bool endSession, bool shouldNavigateHome) = 0;
    virtual platform::async::Task<void> launchAppAsync(std::string appId, std::optional<std::string> launchParams) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::LogonMessage>>
    sendLogonRequestAsync(std::string username, std::string password, std::string transitionMessage) = 0;
    virtual void updateTransitionMessage(const std::string &text) = 0;
    virtual platform::async::Task<void> switchWindowAsync(std::int64_t windowHandle, std::string applicationId) = 0;
    virtual platform::async::Task<std::optional<platform::datachannel::SwitchUserMessage>> switchUserAsync() = 0;
    virtual void sendCtrlAltDelete() = 0;
    virtual bool triggerSwitchApp() = 0;
    virtual void onApplicationsAdded(const std::vector<platform::datachannel::Application> &applications) = 0;
    virtual void onApplicationsRemoved(const std::vector<std::string> &applicationIds) = 0;
    virtual void onApplicationsCleared() = 0;
    // |from|: the previous language's display name (empty when none was chosen); |to|: the chosen one's.
    virtual void changeLanguage(const std::string &from, const std::string &to) = 0;
    // The user's text for |error|: an application error's own, else the unexpected-error text.
    [[nodiscard]] virtual std::string errorMessage(std::exception_ptr error) = 0;
    // Returns once the portal call has been started.
    virtual platform::async::Task<void>
    persistRegionalSettingsAsync(viewer::ViewerRegionalSettings regionalSettings) = 0;
    [[nodiscard]] virtual viewer::ViewerRegionalSettingsMetadata getSupportedRegionalSettings() = 0;
    [[nodiscard]] virtual viewer::ViewerRegionalSettings getCurrentRegionalSettings() = 0;
    // The three display texts with the codes the session's supported lists give them.
    [[nodiscard]] virtual viewer::ViewerRegionalSettings
    makeRegionalSettings(const std::string &locale, const std::string &timezone, const std::string &inputMethod) = 0;
    virtual void updateSupportedRegionalSettings(
        const platform::datachannel::GetSupportedRegionalSettingsMessage &supportedRegionalSettings) = 0;
    virtual void handleShortcut(const viewer::ViewerShortcut &shortcut) = 0;
    // An image-builder or app-block-builder session.
    [[nodiscard]] virtual bool isBuilderSession() = 0;
    [[nodiscard]] virtual bool isApplicationSettingsEnabled() = 0;
    [[nodiscard]] virtual bool isOnDemandSession() = 0;
    [[nodiscard]] virtual bool isDomainJoinedSession() = 0;
    [[nodiscard]] virtual bool isLifecycleHookEnabled() = 0;
    virtual void setIsReconnect(bool isReconnect) = 0;
    [[nodiscard]] virtual std::optional<std::string> getApplicationId() = 0;
    // Milliseconds since 1970, UTC.
    [[nodiscard]] virtual std::optional<double> getApplicationClickTimeInUtc() = 0;
    virtual void toggleToolbarVisibility() = 0;
    virtual void changeDisplayResolution(const std::shared_ptr<const viewer::ViewerDisplayResolution> &to) = 0;
    virtual void openFeedbackUrl() = 0;
    virtual void
    setSelectedDisplayResolution(const std::shared_ptr<const viewer::ViewerDisplayResolution> &resolution) = 0;
    virtual void setShowStreamingWindowToolbar(bool show) = 0;
    virtual void setEffectiveRegionalSettingsToCurrentRegionalSettings(
        const std::optional<platform::datachannel::RegionalSettings> &regionalSettings) = 0;
};

} // namespace app
