#pragma once

#include "app/interfaces/IHeartBeatDelegate.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/ISessionTimeDelegate.h"

#include "services/models/PreSessionData.h"

#include "viewer/ViewerConnectionEndpoint.h"

#include "platform/logging/Logger.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace services {
class IKalvorPortalApiGatewayFactory;
class ILanguageService;
class IQuorvelSessionService;
class IQuorvelSettingsService;
class IQuorvelUserSettingCategoryProvider;
} // namespace services
namespace viewer {
class TarnikViewer;
class ViewerUserSettings;
struct ViewerClientInfo;
} // namespace viewer

namespace app {

class CurrentUserContext;
class IExternalSAMLManager;
class IHealthCheckManager;
class IQuorvelLogFileUploadManager;
class ISessionTimeManager;
class ITarnikViewerOrchestrator;
class IUIUtility;
class IUserpoolManager;

// The session hub of the application (one per process; make it with std::make_shared). It keeps no session state of
// its own: every per-user and per-session value lives in the shared CurrentUserContext. It reaches the viewer only
// through the orchestrator and opens pages and windows only through the window manager. Its forwarders run on their
// caller's thread; the streaming start, the closing of a session, the feedback request and the persisting of the
// regional settings run on the shared thread pool and hand every window step to the main thread without waiting;
// reconnect() and showErrorPage() always run on the main thread.
class QuorvelClientManager final : public IQuorvelClientManager,
                                   public ISessionTimeDelegate,
                                   public IHeartBeatDelegate,
                                   public std::enable_shared_from_this<QuorvelClientManager> {
public:
    struct Collaborators {
        std::shared_ptr<CurrentUserContext> currentUserContext;
        std::shared_ptr<IApplicationMenuManager> applicationMenuManager;
        std::shared_ptr<ITarnikViewerOrchestrator> tarnikViewerOrchestrator;
        std::shared_ptr<services::ILanguageService> languageService;
        std::shared_ptr<services::IQuorvelSessionService> quorvelSessionService;
        std::shared_ptr<services::IQuorvelUserSettingCategoryProvider> userSettingsCategoryProvider;
        std::shared_ptr<IUIUtility> uiUtility;
        std::shared_ptr<services::IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory;
        std::shared_ptr<ISessionTimeManager> sessionTimeManager;
        std::shared_ptr<IHealthCheckManager> healthCheckManager;
        std::shared_ptr<services::IQuorvelSettingsService> settingsService;
        std::shared_ptr<IExternalSAMLManager> externalSAMLManager;
        std::shared_ptr<IQuorvelLogFileUploadManager> quorvelLogFileUploadManager;
        std::shared_ptr<IQuorvelClientWindowManager> quorvelClientWindowManager;
        std::shared_ptr<IUserpoolManager> quorvelUserpoolManager;
        // Not a collaborator, and optional: the CA file (PEM) the instances' certificates are verified against;
        // none, the system's anchors.
        std::optional<std::string> trustedCaFile;
    };

    // Every collaborator is required; a missing one stops the program (a fault of the wiring). Logs on the default
    // logger, or on |logger|.
    explicit QuorvelClientManager(Collaborators collaborators);
    QuorvelClientManager(Collaborators collaborators, platform::logging::Logger logger);
    QuorvelClientManager(const QuorvelClientManager &) = delete;
    QuorvelClientManager &operator=(const QuorvelClientManager &) = delete;

    // IClientOptionWindowDelegate
    void onStartupUrlChanged(const std::string &oldUrl, const std::string &newUrl) override;

    // IQuorvelClientManager
    std::shared_ptr<IApplicationMenuManager> applicationMenuManager() override;
    std::shared_ptr<IQuorvelClientWindowManager> quorvelClientWindowManager() override;
    void start() override;
    void onEndUserAgreementAccepted() override;
    platform::async::Task<void> prepareForTermination() override;
    void applicationWillTerminate() override;
    bool toggleFullscreenSingleMonitor() override;
    bool toggleFullscreenSelectedMonitors() override;
    bool toggleFullscreenAllMonitors() override;
    void launchUrlFromBrowser(const platform::foundation::Url &url) override;
    bool isValidQuorvelDomain(const std::string &domain) override;
    void setStackInfo(const services::QuorvelStackEntity &from) override;
    void setAppLaunchStreamingInProgress(bool inProgress) override;
    void refreshLocalization(const std::string &code) override;
    // Throws ApplicationError (UnexpectedValidationErrorOccured) without pre-session data, and what the
    // orchestrator's start throws.
    platform::async::Task<void> startStreaming(std::optional<std::string> appId) override;
    viewer::ViewerCommandResult stopViewer(bool endSession, bool shouldNavigateHome) override;
    void reconnect(viewer::ViewerDisconnectReason disconnectReason) override;
    void showErrorPage(const ErrorViewModel &error) override;
    void closeSession(bool endSession, bool shouldNavigateHome) override;
    platform::async::Task<void> launchAppAsync(std::string appId, std::optional<std::string> launchParams) override;
    platform::async::Task<std::optional<platform::datachannel::LogonMessage>>
    sendLogonRequestAsync(std::string username, std::string password, std::string transitionMessage) override;
    void updateTransitionMessage(const std::string &text) override;
    platform::async::Task<void> switchWindowAsync(std::int64_t windowHandle, std::string applicationId) override;
    platform::async::Task<std::optional<platform::datachannel::SwitchUserMessage>> switchUserAsync() override;
    void sendCtrlAltDelete() override;
    bool triggerSwitchApp() override;
    void onApplicationsAdded(const std::vector<platform::datachannel::Application> &applications) override;
    void onApplicationsRemoved(const std::vector<std::string> &applicationIds) override;
    void onApplicationsCleared() override;
    void changeLanguage(const std::string &from, const std::string &to) override;
    std::string errorMessage(std::exception_ptr error) override;
    platform::async::Task<void> persistRegionalSettingsAsync(viewer::ViewerRegionalSettings regionalSettings) override;
    viewer::ViewerRegionalSettingsMetadata getSupportedRegionalSettings() override;
    viewer::ViewerRegionalSettings getCurrentRegionalSettings() override;
    viewer::ViewerRegionalSettings makeRegionalSettings(
        const std::string &locale, const std::string &timezone, const std::string &inputMethod) override;
    void updateSupportedRegionalSettings(
        const platform::datachannel::GetSupportedRegionalSettingsMessage &supportedRegionalSettings) override;
    void handleShortcut(const viewer::ViewerShortcut &shortcut) override;
    bool isBuilderSession() override;
    bool isApplicationSettingsEnabled() override;
    bool isOnDemandSession() override;
    bool isDomainJoinedSession() override;
    bool isLifecycleHookEnabled() override;
    void setIsReconnect(bool isReconnect) override;
    std::optional<std::string> getApplicationId() override;
    std::optional<double> getApplicationClickTimeInUtc() override;
    void toggleToolbarVisibility() override;
    void changeDisplayResolution(const std::shared_ptr<const viewer::ViewerDisplayResolution> &to) override;
    void openFeedbackUrl() override;
    void
    setSelectedDisplayResolution(const std::shared_ptr<const viewer::ViewerDisplayResolution> &resolution) override;
    void setShowStreamingWindowToolbar(bool show) override;
    void setEffectiveRegionalSettingsToCurrentRegionalSettings(
        const std::optional<platform::datachannel::RegionalSettings> &regionalSettings) override;

    // ISessionTimeDelegate and IHeartBeatDelegate
    void stopStreamingWithAlert(const std::string &alertMessage, bool shouldNavigateHome) override;
    void
    showSessionAboutToEndAlert(const std::string &title, const std::string &message, int remainingSeconds) override;

    bool triggerRelativeMouseMode();
    void stopStreaming(bool shouldNavigateHome);
    // Throws what the navigation throws.
    void navigateToPreSession(const std::string &url);
    void navigateToErrorPage(const std::string &errorTitle, const std::string &errorDescription);
    void showUserpoolRefreshFailedNotification();
    [[nodiscard]] std::shared_ptr<viewer::ViewerClientInfo> createViewerConfig(
        const services::PreSessionData &preSessionData,
        const std::vector<viewer::ViewerConnectionEndpoint> &extendedEndpoints);
    [[nodiscard]] std::shared_ptr<viewer::ViewerUserSettings> getViewerUserSettings();
    // Never throws.
    platform::async::Task<void> setupUserpool();

private:
    // The log and metric passes; starting them again does nothing.
    void startUploads();
    void reconnectOnMainThread(viewer::ViewerDisconnectReason disconnectReason);
    void showErrorPageOnMainThread(const ErrorViewModel &error);
    platform::async::Task<void> closeSessionTask(bool endSession, bool shouldNavigateHome);
    void finishClosingSession(bool endSession, const std::string &redirectUrl, bool shouldNavigateHome);
    // Routes a handed-over URL: whether the main window shows a page for it (the portal's, or the error page that
    // refuses it) rather than the browser a sign-in's start goes to.
    [[nodiscard]] bool showLaunchUrl(const platform::foundation::Url &url);
    // False when it refused |url| on the error page instead of opening the browser.
    [[nodiscard]] bool openSamlUrl(const std::string &url);
    void navigateToPreSessionWithAuthenticatedUrl(const std::string &url);
    // The error page with the label |titleKey| and the error message |descriptionKey|.
    void showLocalizedErrorPage(const std::string &titleKey, const std::string &descriptionKey);
    // The longest launch URL that is opened, in characters of its text.
    static constexpr std::size_t maximumLaunchUrlLength = 64 * 1024;
    // The error page for a launch URL that is not used: the label |titleKey|, and why (the error message
    // |reasonKey|, with the address it carried when there is one, masked as in the log).
    void refuseLaunchUrl(
        const std::string &titleKey, const std::string &reasonKey, const std::optional<std::string> &address);
    bool viewerCommand(const viewer::ViewerCommandResult &result, const std::string &warningPrefix);
    [[nodiscard]] std::shared_ptr<viewer::TarnikViewer> currentViewer();

    platform::logging::Logger logger;
    const std::shared_ptr<IApplicationMenuManager> _applicationMenuManager;
    const std::shared_ptr<ITarnikViewerOrchestrator> tarnikViewerOrchestrator;
    const std::shared_ptr<services::IQuorvelSessionService> quorvelSessionService;
    const std::shared_ptr<IUserpoolManager> quorvelUserpoolManager;
    const std::shared_ptr<services::IQuorvelUserSettingCategoryProvider> userSettingsCategoryProvider;
    const std::shared_ptr<services::ILanguageService> langaugeService;
    const std::shared_ptr<IUIUtility> uiUtility;
    const std::shared_ptr<CurrentUserContext> currentUserContext;
    const std::shared_ptr<services::IKalvorPortalApiGatewayFactory> kalvorPortalGatewayFactory;
    const std::shared_ptr<ISessionTimeManager> sessionTimeManager;
    const std::shared_ptr<IHealthCheckManager> healthCheckManager;
    const std::shared_ptr<IExternalSAMLManager> externalSAMLManager;
    const std::shared_ptr<IQuorvelLogFileUploadManager> quorvelLogFileUploadManager;
    const std::shared_ptr<services::IQuorvelSettingsService> settingsService;
    const std::shared_ptr<IQuorvelClientWindowManager> _quorvelClientWindowManager;
    const std::optional<std::string> trustedCaFile;
};

} // namespace app
