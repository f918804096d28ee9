/*
 * Runs the client's updates from the choice of a feed to the restart into the new version.
 * configureUpdater makes the controller and has to come before checkForUpdatesInBackground, which
 * starts the updater and passes the check to the main thread. The updater asks for the feed's URL
 * and reports its progress through the delegate methods. The end of a cycle decides what follows:
 * a restart offer after an installation, or a single retry on the global feed after an error other
 * than the user's cancellation. The global-feed flag steers both the URL and the names of the
 * metrics.
 */
#include "app/updates/UpdateManager.h"
#include "app/updates/UpdateAlert.h"

#include "app/interfaces/BundleVersion.h"
#include "app/interfaces/MainThreadRunner.h"
#include "services/MetricNames.h"
#include "services/metrics/Metrics.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/Url.h"

namespace app {
using platform::updater::AppcastItem;
using platform::updater::UpdaterError;
using services::Metrics;

namespace {

// Begins and ends with a slash, since the host stands directly before it and the region or
// "global" directly after.
const char *const feedPath = "/installers/mac/";

// A region enters the feed's path only as a region name: lower-case letters, digits and "-".
bool isRegionName(const std::string &region) {
    if (region.empty()) {
        return false;
    }
    for (char c : region) {
        // Refusing "/", "." and "%" keeps the text within one path segment: "us-west-2" passes,
        // "../x" does not.
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
            return false;
        }
    }
    return true;
}

// Goes up two levels from the executable, so /opt/client/bin/program gives /opt/client. If the
// link cannot be read the result is an empty path, not an exception.
std::filesystem::path runningInstallation() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path().parent_path();
}

} // namespace

// Collaborators passed as empty or null are replaced by the standard ones, so the other methods
// use them unchecked; sessionRunning_ has no default and is tested before its call.
// installedProgram_ is computed from deployment_, not from the moved-from parameter, and so relies
// on deployment_ being declared before it.
UpdateManager::UpdateManager(
    std::shared_ptr<services::IQuorvelSettingsService> settingsService,
    UpdateDeployment deployment,
    platform::logging::Logger logger,
    platform::async::Clock &clock,
    UpdaterControllerFactory controllerFactory,
    std::shared_ptr<platform::updater::UpdaterUserDriver> userDriver,
    std::shared_ptr<UpdateRestart> restart,
    std::function<bool()> sessionRunning)
    : settingsService_(std::move(settingsService)), deployment_(std::move(deployment)), logger_(std::move(logger)),
      clock_(clock), controllerFactory_(std::move(controllerFactory)), userDriver_(std::move(userDriver)),
      restart_(std::move(restart)), sessionRunning_(std::move(sessionRunning)),
      // Known before an update replaces the installation, which the running program then no longer lies in.
      installedProgram_(
          (deployment_.installationFolder.empty() ? runningInstallation() : deployment_.installationFolder) /
          deployment_.program) {
    if (!controllerFactory_) {
        controllerFactory_ = standardUpdaterControllerFactory(deployment_);
    }
    if (!userDriver_) {
        userDriver_ = std::make_shared<UpdateAlert>();
    }
    if (!restart_) {
        restart_ = std::make_shared<UpdateRestart>();
    }
}

std::string UpdateManager::globalFeedURL() const {
    return "https://" + deployment_.productionHost + feedPath + "global/appcast.xml";
}

// Cannot be done in the constructor: weak_from_this gives an empty pointer until a shared pointer
// owns the manager, and the updater would then have no delegate.
void UpdateManager::configureUpdater(bool useBetaEndpoint) {
    useBetaEndpoint_ = useBetaEndpoint;
    // Not started here: the background check starts it and says so only once that worked.
    updaterController_ = controllerFactory_(weak_from_this(), userDriver_);
}

void UpdateManager::checkForUpdatesInBackground() {
    if (!updaterController_) {
        logger_.error("Updater controller is not initialized.");
        return;
    }
    if (!settingsService_->silentUpdatesEnabled()) {
        logger_.info("Updates are disabled, skipping update check.");
        // The same metric is emitted on both paths, 1 when updates are disabled and 0 when they
        // are enabled.
        Metrics::emitCount(std::string(services::MetricNames::AutoUpdateDisabledMetric), 1, {});
        return;
    }
    logger_.info("Updates are enabled, initializing and checking for updates in the background.");
    Metrics::emitCount(std::string(services::MetricNames::AutoUpdateDisabledMetric), 0, {});
    auto updater = updaterController_->updater();
    // An updater that cannot start costs the update check but not the caller: the error is logged
    // and goes no further.
    try {
        updater->startUpdater();
    } catch (const std::exception &error) {
        logger_.error(std::string("Cannot start updater, encountered error: ") + error.what());
        return;
    }
    logger_.info("Updater configured and started.");
    runOnMainThread([updater] { updater->checkForUpdatesInBackground(); });
}

// Only asks for another check. It neither starts the updater nor looks at the silent-updates
// setting again, as it follows a cycle that has already run.
void UpdateManager::initiateUpdateCheck() {
    auto controller = updaterController_;
    runOnMainThread([controller] {
        if (controller) {
            controller->updater()->checkForUpdatesInBackground();
        }
    });
}

// Reads the flag and the region anew on each call, so the first request after a fallback already
// gets the global feed.
std::string UpdateManager::feedUrlString() {
    return generateFeedURL(isUsingGlobalFeed_, settingsService_->lastAccessedRegion());
}

// Beta wins over the other feeds and leaves the global flag as it is. Next comes the last region,
// if there is one and it is a valid name: "us-west-2" gives the path
// /installers/mac/us-west-2/appcast.xml. Otherwise the global feed is used.
std::string UpdateManager::generateFeedURL(bool isGlobalFeed, const std::optional<std::string> &region) {
    if (useBetaEndpoint_) {
        std::string beta = "https://" + deployment_.betaHost + feedPath + "global/appcast.xml";
        logger_.info("Using beta feed URL: " + beta);
        return beta;
    }
    if (!isGlobalFeed && region) {
        if (isRegionName(*region)) {
            std::string regional = "https://" + deployment_.productionHost + feedPath + *region + "/appcast.xml";
            logger_.info("Using regional feed URL: " + regional);
            return regional;
        }
        // The stored text is not written out: it may hold anything, line breaks included.
        logger_.warning("The last accessed region is not a region name; using the global feed.");
    }
    logger_.info("Using global feed URL: " + globalFeedURL());
    // A first check without a usable region is already a global one. With the flag set, a failure
    // does not lead to a retry of the same feed, and the metrics get their global names.
    setUseGlobalFeed();
    return globalFeedURL();
}

void UpdateManager::setUseGlobalFeed() {
    bool expected = false;
    // Only the call that turns the flag from false to true logs the switch. Nothing sets the flag
    // back, so a manager stays on the global feed.
    if (isUsingGlobalFeed_.compare_exchange_strong(expected, true)) {
        logger_.info("Switching to global feed URL");
    }
}

void UpdateManager::fallbackToGlobalAndRetryUpdateCheck() {
    // Limits the fallback to one per manager: a regional failure sets the flag and schedules a
    // check 60 s later, and if that fails too, this test ends the chain.
    if (isUsingGlobalFeed_) {
        logger_.info("Already using global feed, no further fallback possible.");
        return;
    }
    setUseGlobalFeed();
    // The timer holds the manager weakly, so a pending retry does not keep it alive and lapses
    // once it is gone.
    std::weak_ptr<UpdateManager> weak = weak_from_this();
    clock_.scheduleAfter(globalCheckDelay, [weak] {
        if (auto self = weak.lock()) {
            self->initiateUpdateCheck();
        }
    });
}

// Picks the name by the flag at the moment of the call, so a metric has to be emitted before
// anything switches the feed.
std::string UpdateManager::scoped(const char *regional, const char *global) const {
    return isUsingGlobalFeed_ ? global : regional;
}

// The release notes are an extra. Without a valid address, a status from 200 to 299 and a body,
// the method just returns and the notes stored earlier stay.
void UpdateManager::didFindValidUpdate(const AppcastItem &item) {
    logger_.info("Update available: " + item.version);
    Metrics::emitSuccess(scoped("UpdateAppAvailableRegional", "UpdateAppAvailableGlobal"), {});
    if (!item.releaseNotesUrl) {
        return;
    }
    auto url = platform::foundation::Url::parse(*item.releaseNotesUrl);
    if (!url) {
        return;
    }
    auto session = deployment_.session ? deployment_.session : platform::net::UrlSession::shared();
    // Waits for the whole download, so the updater's report returns only after it.
    auto result = platform::async::syncWait(session->load(platform::net::UrlRequest(*url)));
    if (result.error || !result.response || result.response->statusCode < 200 || result.response->statusCode > 299 ||
        !result.data) {
        return;
    }
    settingsService_->setLastReleaseNotes(std::string(result.data->begin(), result.data->end()));
    logger_.info("Release notes stored for version: " + item.version);
}

// Emits the error side of the metric whose success side is emitted by didFindValidUpdate.
void UpdateManager::didNotFindUpdate() {
    logger_.info("No update found.");
    Metrics::emitError(scoped("UpdateAppAvailableRegional", "UpdateAppAvailableGlobal"), {});
}

void UpdateManager::didAbort(const UpdaterError &error) {
    logger_.debug("Update aborted with error: " + error.description());
}

// A null error means success. "No update found" leads to the fallback without a failure metric,
// since the global feed may have one. A cancellation is counted but not retried, because the user
// has decided. Other errors are both counted and retried.
void UpdateManager::didFinishUpdateCycle(const UpdaterError *error) {
    if (error == nullptr) {
        logger_.info("Update cycle finished successfully.");
        Metrics::emitSuccess(scoped("UpdateAppRegional", "UpdateAppGlobal"), {});
        std::string installed;
        {
            std::lock_guard lock(mutex_);
            // Taken and cleared in one step, so a later cycle that installs nothing finds it empty
            // and offers no restart.
            installed = std::exchange(installingVersion_, {});
        }
        if (!installed.empty()) {
            std::weak_ptr<UpdateManager> weak = weak_from_this();
            // installedVersion_ belongs to the main thread, so it is set there, directly before
            // the offer that reads it.
            runOnMainThread([weak, installed] {
                if (auto self = weak.lock()) {
                    self->installedVersion_ = installed;
                    self->offerRestart();
                }
            });
        }
        return;
    }
    if (error->code() == UpdaterError::Code::noUpdateFound) {
        logger_.info("No new update was found.");
        fallbackToGlobalAndRetryUpdateCheck();
        return;
    }
    if (error->code() == UpdaterError::Code::installationCanceled) {
        logger_.info("Update installation was canceled by the user.");
        Metrics::emitError(scoped("UpdateAppRegional", "UpdateAppGlobal"), {});
        return;
    }
    logger_.error("Update cycle finished with error: " + error->description());
    // Has to precede the fallback, which sets the global flag; emitted after it, a regional
    // failure would be counted as a global one.
    Metrics::emitError(scoped("UpdateAppRegional", "UpdateAppGlobal"), {});
    fallbackToGlobalAndRetryUpdateCheck();
}

void UpdateManager::didFailToDownloadUpdate(const AppcastItem &item, const UpdaterError &error) {
    logger_.error("Failed to download update: " + item.version + " with error: " + error.description());
    Metrics::emitError(scoped("UpdateAppDownloadRegional", "UpdateAppDownloadGlobal"), {});
}

void UpdateManager::didExtractUpdate(const AppcastItem &item) {
    logger_.info("Successfully extracted update: " + item.version);
    Metrics::emitSuccess(scoped("UpdateAppExtractRegional", "UpdateAppExtractGlobal"), {});
}

// Only notes the version. Whether the installation worked is known when the cycle ends without an
// error, and didFinishUpdateCycle then takes the version from here.
void UpdateManager::willInstallUpdate(const AppcastItem &item) {
    logger_.info("Starting to install update: " + item.version);
    std::lock_guard lock(mutex_);
    installingVersion_ = item.version;
}

void UpdateManager::offerRestart() {
    // Empty once the offer has been made, so a recheck that comes later ends here without asking
    // again.
    if (installedVersion_.empty()) {
        return;
    }
    if (sessionRunning_ && sessionRunning_()) {
        // The recheck repeats every 30 s while a session runs; the flag keeps that to a single log
        // line.
        if (!std::exchange(restartWaitLogged_, true)) {
            logger_.info(
                "Version " + installedVersion_ + " is installed; the restart into it waits for the session's end.");
        }
        std::weak_ptr<UpdateManager> weak = weak_from_this();
        // The timer's callback goes back to the main thread first, because the version and the log
        // flag are used there without a lock.
        clock_.scheduleAfter(restartRecheckDelay, [weak] {
            runOnMainThread([weak] {
                if (auto self = weak.lock()) {
                    self->offerRestart();
                }
            });
        });
        return;
    }
    // Cleared before the question is asked, so "Later" is final for this installation and the user
    // is not asked about it again.
    const std::string version = std::exchange(installedVersion_, {});
    if (!restart_->shouldRestart(version)) {
        logger_.info("The restart into version " + version + " was put off; it runs from the next start.");
        return;
    }
    logger_.info("Restarting into version " + version + ": " + installedProgram_.string());
    restart_->restart(installedProgram_);
}

UpdaterControllerFactory standardUpdaterControllerFactory(UpdateDeployment deployment) {
    // Captures its own copy of the deployment, so the factory can be called after the caller's is
    // gone.
    return [deployment](
               std::weak_ptr<platform::updater::UpdaterDelegate> delegate,
               std::shared_ptr<platform::updater::UpdaterUserDriver> userDriver) {
        // The values are given by position, so their order has to follow that of
        // UpdaterConfiguration.
        platform::updater::UpdaterConfiguration configuration{
            appBundleVersion(),
            deployment.publicKeyBase64,
            deployment.installationFolder.empty() ? runningInstallation() : deployment.installationFolder,
            deployment.workFolder,
            deployment.session};
        return std::make_shared<UpdaterControllerWrapper>(
            std::make_shared<platform::updater::StandardUpdaterController>(
                std::move(configuration), std::move(delegate), std::move(userDriver)));
    };
}

} // namespace app
