#pragma once

#include "app/updates/IUpdateManager.h"
#include "app/updates/UpdateDeployment.h"
#include "app/updates/UpdateRestart.h"
#include "app/updates/UpdaterWrappers.h"

#include "services/IQuorvelSettingsService.h"

#include "platform/async/Clock.h"
#include "platform/logging/Logger.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace app {

// Chooses the feed (regional, global or beta), starts the updater and its one background check, falls back
// from the regional to the global feed with one more check after 60 s, and turns the updater's reports into
// log lines and metrics. Once an update is installed it offers the restart into it, never while a session runs
// (|sessionRunning| is asked again every restartRecheckDelay until none does). Made as a shared object: the
// updater holds it weakly as its delegate.
class UpdateManager final : public IUpdateManager,
                            public platform::updater::UpdaterDelegate,
                            public std::enable_shared_from_this<UpdateManager> {
public:
    UpdateManager(
        std::shared_ptr<services::IQuorvelSettingsService> settingsService,
        UpdateDeployment deployment,
        platform::logging::Logger logger,
        platform::async::Clock &clock = platform::async::Clock::system(),
        UpdaterControllerFactory controllerFactory = {},
        std::shared_ptr<platform::updater::UpdaterUserDriver> userDriver = {},
        std::shared_ptr<UpdateRestart> restart = {},
        std::function<bool()> sessionRunning = {});

    void configureUpdater(bool useBetaEndpoint) override;
    void checkForUpdatesInBackground() override;
    // The retry timer's target.
    void initiateUpdateCheck();

    std::string feedUrlString() override;
    void didFindValidUpdate(const platform::updater::AppcastItem &item) override;
    void didNotFindUpdate() override;
    void didAbort(const platform::updater::UpdaterError &error) override;
    void didFinishUpdateCycle(const platform::updater::UpdaterError *error) override;
    void didFailToDownloadUpdate(
        const platform::updater::AppcastItem &item, const platform::updater::UpdaterError &error) override;
    void didExtractUpdate(const platform::updater::AppcastItem &item) override;
    void willInstallUpdate(const platform::updater::AppcastItem &item) override;

    [[nodiscard]] std::string generateFeedURL(bool isGlobalFeed, const std::optional<std::string> &region);
    [[nodiscard]] bool isUsingGlobalFeed() const { return isUsingGlobalFeed_; }
    [[nodiscard]] std::string globalFeedURL() const;

    static constexpr std::chrono::seconds globalCheckDelay{60};
    static constexpr std::chrono::seconds restartRecheckDelay{30};

private:
    // Main thread: asks the user to restart into the installed update, or waits for the session's end.
    void offerRestart();
    void setUseGlobalFeed();
    void fallbackToGlobalAndRetryUpdateCheck();
    [[nodiscard]] std::string scoped(const char *regional, const char *global) const;

    const std::shared_ptr<services::IQuorvelSettingsService> settingsService_;
    const UpdateDeployment deployment_;
    const platform::logging::Logger logger_;
    platform::async::Clock &clock_;
    UpdaterControllerFactory controllerFactory_;
    std::shared_ptr<platform::updater::UpdaterUserDriver> userDriver_;
    std::shared_ptr<UpdateRestart> restart_;
    std::function<bool()> sessionRunning_;
    const std::filesystem::path installedProgram_; // what a restart starts
    std::shared_ptr<IStandardUpdaterController> updaterController_;
    std::mutex mutex_;
    std::string installingVersion_; // the cycle's, from its will-install report (guarded)
    std::string installedVersion_;  // main thread: the update a restart is offered for
    bool restartWaitLogged_ = false;
    std::atomic<bool> useBetaEndpoint_{false};
    std::atomic<bool> isUsingGlobalFeed_{false};
};

// The controller over platform/updater for a deployment: the running program's version, the deployment's key,
// installation, work folder and session.
[[nodiscard]] UpdaterControllerFactory standardUpdaterControllerFactory(UpdateDeployment deployment);

} // namespace app
