/*
 * Gives tests inert implementations of two wide interfaces, so that a derived fake has to write
 * only the methods it cares about. Queries return false, null, nullopt or a value-initialized
 * object, commands have empty bodies, and coroutines finish without awaiting anything. Nothing
 * passed in is stored, so a setter never changes what a later getter returns. The one piece of
 * state is the viewer held by the orchestrator. Parameters keep their names as a guide for
 * overriders, which is why the unused-parameter warning is switched off between the push and the
 * pop.
 */
#pragma once

#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/ITarnikViewerOrchestrator.h"

#include "viewer/TarnikViewer.h"

namespace testsupport {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// The client manager answering every requirement neutrally (false, none, empty, nothing done); tests derive from
// it and override what they watch.
class NeutralClientManager : public app::IQuorvelClientManager {
public:
    void onStartupUrlChanged(const std::string &oldUrl, const std::string &newUrl) override {}
    // A null pointer, as is the window manager below; code that needs either one must be given a
    // fake that overrides the getter.
    std::shared_ptr<app::IApplicationMenuManager> applicationMenuManager() override { return {}; }
    std::shared_ptr<app::IQuorvelClientWindowManager> quorvelClientWindowManager() override { return {}; }
    void start() override {}
    void onEndUserAgreementAccepted() override {}
    void applicationWillTerminate() override {}
    // False from all three toggles, whatever was called before: no fullscreen state is kept, so
    // two calls in a row do not alternate.
    bool toggleFullscreenSingleMonitor() override { return false; }
    bool toggleFullscreenSelectedMonitors() override { return false; }
    bool toggleFullscreenAllMonitors() override { return false; }
    void launchUrlFromBrowser(const platform::foundation::Url &url) override {}
    bool isValidQuorvelDomain(const std::string &domain) override { return false; }
    void setStackInfo(const services::QuorvelStackEntity &from) override {}
    void setAppLaunchStreamingInProgress(bool inProgress) override {}
    void refreshLocalization(const std::string &code) override {}
    // The co_return is what makes this body a coroutine. With empty braces it would be an ordinary
    // function that ends without returning its Task, which is undefined behaviour.
    platform::async::Task<void> startStreaming(std::optional<std::string> appId) override { co_return; }
    // Value-initialized, and the same for every combination of the two flags.
    viewer::ViewerCommandResult stopViewer(bool endSession, bool shouldNavigateHome) override { return {}; }
    void reconnect(viewer::ViewerDisconnectReason disconnectReason) override {}
    void showErrorPage(const app::ErrorViewModel &error) override {}
    void closeSession(bool endSession, bool shouldNavigateHome) override {}
    // Strings come by value, so a coroutine override owns copies in its frame and can still use
    // them after a suspension, when the caller's arguments may be gone.
    platform::async::Task<void> launchAppAsync(std::string appId, std::optional<std::string> launchParams) override {
        co_return;
    }
    // Completes with no message instead of an error, so awaiting callers take their "no answer"
    // path.
    platform::async::Task<std::optional<platform::datachannel::LogonMessage>>
    sendLogonRequestAsync(std::string username, std::string password, std::string transitionMessage) override {
        co_return std::nullopt;
    }
    void updateTransitionMessage(const std::string &text) override {}
    platform::async::Task<void> switchWindowAsync(std::int64_t windowHandle, std::string applicationId) override {
        co_return;
    }
    platform::async::Task<std::optional<platform::datachannel::SwitchUserMessage>> switchUserAsync() override {
        co_return std::nullopt;
    }
    void sendCtrlAltDelete() override {}
    bool triggerSwitchApp() override { return false; }
    void onApplicationsAdded(const std::vector<platform::datachannel::Application> &applications) override {}
    void onApplicationsRemoved(const std::vector<std::string> &applicationIds) override {}
    void onApplicationsCleared() override {}
    void changeLanguage(const std::string &from, const std::string &to) override {}
    // The exception is neither rethrown nor inspected; every error maps to the same empty text.
    std::string errorMessage(std::exception_ptr error) override { return {}; }
    platform::async::Task<void> persistRegionalSettingsAsync(viewer::ViewerRegionalSettings regionalSettings) override {
        co_return;
    }
    viewer::ViewerRegionalSettingsMetadata getSupportedRegionalSettings() override { return {}; }
    viewer::ViewerRegionalSettings getCurrentRegionalSettings() override { return {}; }
    // The three arguments do not reach the result: a locale passed in here cannot be read back
    // from the returned settings.
    viewer::ViewerRegionalSettings makeRegionalSettings(
        const std::string &locale, const std::string &timezone, const std::string &inputMethod) override {
        return {};
    }
    // Dropped, so getSupportedRegionalSettings() returns the same empty metadata before and after
    // this call.
    void updateSupportedRegionalSettings(
        const platform::datachannel::GetSupportedRegionalSettingsMessage &supportedRegionalSettings) override {}
    void handleShortcut(const viewer::ViewerShortcut &shortcut) override {}
    // The session kind queries from here on are all false, so the fake matches none of the special
    // kinds until a test overrides one.
    bool isBuilderSession() override { return false; }
    bool isApplicationSettingsEnabled() override { return false; }
    bool isOnDemandSession() override { return false; }
    bool isDomainJoinedSession() override { return false; }
    bool isLifecycleHookEnabled() override { return false; }
    void setIsReconnect(bool isReconnect) override {}
    // nullopt means no application at all, which callers can tell apart from an empty id; likewise
    // the click time below is absent, not 0.
    std::optional<std::string> getApplicationId() override { return std::nullopt; }
    std::optional<double> getApplicationClickTimeInUtc() override { return std::nullopt; }
    void toggleToolbarVisibility() override {}
    void changeDisplayResolution(const std::shared_ptr<const viewer::ViewerDisplayResolution> &to) override {}
    void openFeedbackUrl() override {}
    void
    setSelectedDisplayResolution(const std::shared_ptr<const viewer::ViewerDisplayResolution> &resolution) override {}
    void setShowStreamingWindowToolbar(bool show) override {}
    void setEffectiveRegionalSettingsToCurrentRegionalSettings(
        const std::optional<platform::datachannel::RegionalSettings> &regionalSettings) override {}
};

// The orchestrator answering every requirement neutrally around the viewer it is given.
class NeutralOrchestrator : public app::ITarnikViewerOrchestrator {
public:
    // Null until a test assigns it. Ownership is shared, so the viewer lives at least as long as
    // this orchestrator unless the field is reassigned.
    std::shared_ptr<viewer::TarnikViewer> viewer;

    std::shared_ptr<viewer::TarnikViewer> tarnikViewer() override { return viewer; }
    bool isFullscreenMode() override { return false; }
    bool isMultiMonitorMode() override { return false; }
    int getStreamingWindowLevel() override { return 0; }
    // The pointer is released on return, so an orchestrator owned by its client manager forms no
    // ownership cycle.
    void configure(std::shared_ptr<app::IQuorvelClientManager> clientManager) override {}
    // Leaves |viewer| untouched: starting neither creates nor replaces one, and stopStreaming()
    // does not clear it.
    platform::async::Task<void> startStreaming(
        std::shared_ptr<viewer::ViewerClientInfo> client,
        std::shared_ptr<viewer::ViewerConfiguration> config,
        bool isReconnect,
        std::optional<std::string> applicationId,
        std::optional<std::string> launchParams) override {
        co_return;
    }
    viewer::ViewerCommandResult stopStreaming(bool endSession, bool shouldNavigateHome) override { return {}; }
    void notifyShutdown() override {}
    platform::async::Task<void> launchAppAsync(std::string appId, std::optional<std::string> launchParams) override {
        co_return;
    }
    platform::async::Task<std::optional<platform::datachannel::LogonMessage>>
    logonRequestAsync(std::string username, std::string password) override {
        co_return std::nullopt;
    }
    platform::async::Task<void> switchWindowsAsync(std::int64_t windowHandle, std::string applicationId) override {
        co_return;
    }
    // Finishes at once with nullopt, as logonRequestAsync() does.
    platform::async::Task<std::optional<platform::datachannel::SwitchUserMessage>> triggerSwitchUserAsync() override {
        co_return std::nullopt;
    }
    void sendCtrlAltDeleteShortcut(const viewer::ViewerShortcut &shortcut) override {}
    void showUserSettingsUI() override {}
    void showPerformanceWindow() override {}
};

#pragma GCC diagnostic pop

} // namespace testsupport
