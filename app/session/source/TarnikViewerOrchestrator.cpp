// The orchestrator made, its shared state, and what the client manager drives: the viewer and its windows, the
// start and stop of streaming, shutdown and the application-click metric.
#include "app/session/TarnikViewerOrchestrator.h"

#include "TarnikViewerOrchestratorTexts.h"

#include "app/interfaces/ApplicationError.h"
#include "app/interfaces/ErrorViewModel.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/ICertificateBasedAuthManager.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/LocalizedText.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/interfaces/UserLoginType.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "services/metrics/Metrics.h"

#include "viewer/TarnikViewer.h"

#include "platform/async/Spawn.h"
#include "platform/logging/LogManager.h"

#include <chrono>
#include <utility>

namespace app {

using platform::async::Task;

namespace {

// A double keeps fractions of a millisecond, as far as the system clock delivers them: 1500250
// microseconds give 1500.25.
double systemMillisSince1970() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

} // namespace

TarnikViewerOrchestrator::TarnikViewerOrchestrator(
    std::shared_ptr<viewer::TarnikViewer> tarnikViewer,
    std::shared_ptr<services::IKalvorDataChannelService> kalvorDataChannelService,
    std::shared_ptr<services::IJsonConverterService> jsonConverterService,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService,
    std::shared_ptr<ICertificateBasedAuthManager> certificateBasedAuthManager)
    : TarnikViewerOrchestrator(
          std::move(tarnikViewer),
          std::move(kalvorDataChannelService),
          std::move(jsonConverterService),
          std::move(settingsService),
          std::move(certificateBasedAuthManager),
          platform::logging::getLogger(),
          systemMillisSince1970) {}

// now is the clock that emitAppClickMetric measures against; it has to count in the same unit and
// from the same start as the manager's click time.
TarnikViewerOrchestrator::TarnikViewerOrchestrator(
    std::shared_ptr<viewer::TarnikViewer> tarnikViewer,
    std::shared_ptr<services::IKalvorDataChannelService> kalvorDataChannelService,
    std::shared_ptr<services::IJsonConverterService> jsonConverterService,
    std::shared_ptr<services::IQuorvelSettingsService> settingsService,
    std::shared_ptr<ICertificateBasedAuthManager> certificateBasedAuthManager,
    platform::logging::Logger logger,
    WallClock now)
    : logger(std::move(logger)), _tarnikViewer(std::move(tarnikViewer)),
      _kalvorDataChannelService(std::move(kalvorDataChannelService)),
      jsonConverterService(std::move(jsonConverterService)), settingsService(std::move(settingsService)),
      certificateBasedAuthManager(std::move(certificateBasedAuthManager)), now_(std::move(now)) {}

UserControlState TarnikViewerOrchestrator::userControlState() const {
    std::lock_guard lock(mutex_);
    return userControlState_;
}

bool TarnikViewerOrchestrator::isCustomChannelOpen() const {
    std::lock_guard lock(mutex_);
    return isCustomChannelOpen_;
}

bool TarnikViewerOrchestrator::isDisplayChannelReady() const {
    std::lock_guard lock(mutex_);
    return isDisplayChannelReady_;
}

// Hands out a copy made under the lock, so a caller's manager stays alive even if configure
// replaces it meanwhile.
std::shared_ptr<IQuorvelClientManager> TarnikViewerOrchestrator::clientManager() const {
    std::lock_guard lock(mutex_);
    return quorvelClientManager;
}

// Gives the same pointer as clientManager, but a null one is logged as critical with the caller's
// position. It is still returned, so callers have to check it.
std::shared_ptr<IQuorvelClientManager>
TarnikViewerOrchestrator::requiredClientManager(platform::logging::CallSite where) const {
    auto cm = clientManager();
    if (!cm) {
        logger.critical("quorvelClientManager is nil in TarnikViewerOrchestrator", where);
    }
    return cm;
}

void TarnikViewerOrchestrator::setUserControlState(UserControlState state) {
    std::lock_guard lock(mutex_);
    userControlState_ = state;
}

std::shared_ptr<viewer::TarnikViewer> TarnikViewerOrchestrator::tarnikViewer() {
    return _tarnikViewer;
}

bool TarnikViewerOrchestrator::isFullscreenMode() {
    return _tarnikViewer->getStreamingWindowState().isFullscreen();
}

bool TarnikViewerOrchestrator::isMultiMonitorMode() {
    return _tarnikViewer->getStreamingWindowState().isMultiMonitorMode();
}

int TarnikViewerOrchestrator::getStreamingWindowLevel() {
    return _tarnikViewer->getStreamingWindowState().windowLevel();
}

void TarnikViewerOrchestrator::configure(std::shared_ptr<IQuorvelClientManager> clientManager) {
    std::lock_guard lock(mutex_);
    quorvelClientManager = std::move(clientManager);
}

// Starts the viewer and keeps startUnderWay_ set for as long as that takes. A success and a
// failure both run endStart first; a failed start then reaches the caller as an exception, either
// the viewer's own or UnexpectedErrorOccured. A shared_ptr must own the object, since
// shared_from_this is used.
Task<void> TarnikViewerOrchestrator::startStreaming(
    std::shared_ptr<viewer::ViewerClientInfo> client,
    std::shared_ptr<viewer::ViewerConfiguration> config,
    bool isReconnect,
    std::optional<std::string> applicationId,
    std::optional<std::string> launchParams) {
    // An earlier delegate is just reported; it is replaced in either case.
    if (_tarnikViewer->tarnikViewerDelegate()) {
        logger.info("TarnikViewerDelegate is already set.");
    }
    // Set before start, so that calls the viewer makes while starting already reach this object.
    _tarnikViewer->setTarnikViewerDelegate(shared_from_this());
    {
        std::lock_guard lock(mutex_);
        startUnderWay_ = true;
    }
    // Ends the start: stores the application of a successful one, then runs the launch that waited for it.
    auto endStart = [this](bool succeeded, std::optional<std::string> appId, std::optional<std::string> params) {
        // The choice is made under mutex_ and acted on after its release, so nothing is spawned
        // with the lock held.
        bool launch = false;
        {
            std::lock_guard lock(mutex_);
            // A failed start, or one without an application, leaves the stored application and
            // parameters as they were.
            if (succeeded && appId) {
                // The parameters belong to the application: an absent one must not leave an earlier application's.
                appIdToUse = std::move(appId);
                launchParamsToUse = std::move(params);
            }
            startUnderWay_ = false;
            // The exchange stands first, so the waiting mark is cleared even when a channel is not
            // open and the rest of the condition is false.
            launch = std::exchange(launchAwaitsStart_, false) && isCustomChannelOpen_ && isDisplayChannelReady_;
        }
        if (launch) {
            // The task holds its own shared_ptr, because endStart does not wait for the launch to
            // finish.
            platform::async::spawn(
                orchestrator::sharedPool(),
                [self = shared_from_this()] { return self->launchChosenApplication(); },
                logger);
        }
    };
    viewer::ViewerCommandResult result;
    try {
        auto starting = _tarnikViewer->start(std::move(client), std::move(config), isReconnect);
        result = co_await std::move(starting);
    } catch (...) {
        // Without this the start would still count as under way after the exception, and a waiting
        // launch would stay marked.
        endStart(false, std::nullopt, std::nullopt);
        throw;
    }
    // Comes before the check of success, as the throw below would skip it.
    endStart(result.success, std::move(applicationId), std::move(launchParams));
    if (!result.success) {
        logger.error("Could not start viewer: " + result.errorMessage.value_or("(null)"));
        throw ApplicationError::error(TranslationErrorMessages::UnexpectedErrorOccured);
    }
}

// endSession decides between ending the session and just stopping the viewer; shouldNavigateHome
// is passed on in both cases.
viewer::ViewerCommandResult TarnikViewerOrchestrator::stopStreaming(bool endSession, bool shouldNavigateHome) {
    return endSession ? _tarnikViewer->stopAndEndSession(shouldNavigateHome) : _tarnikViewer->stop(shouldNavigateHome);
}

void TarnikViewerOrchestrator::notifyShutdown() {
    _tarnikViewer->notifyShutdown();
}

platform::async::Task<void> TarnikViewerOrchestrator::shutdown() {
    // The local shared_ptr is kept in the coroutine's frame, so the viewer lives until its
    // shutdown has finished, even if this object goes first.
    auto viewer = _tarnikViewer;
    auto ending = viewer->shutdown();
    co_await std::move(ending);
}

void TarnikViewerOrchestrator::emitAppClickMetric(const std::string &metricName) {
    auto cm = clientManager();
    std::optional<double> clickTime;
    // The click time is read just when there is a manager with an application id, so clickTime
    // stays empty otherwise. The check below thus covers a missing manager, id or time, and cm can
    // be used after it without a further test.
    if (cm && cm->getApplicationId()) {
        clickTime = cm->getApplicationClickTimeInUtc();
    }
    if (!clickTime) {
        logger.error(
            "Cannot emit AppClick metrics as either quorvelClientManager or applicationId or appClickTime is nil.");
        return;
    }
    if (cm->isBuilderSession() || cm->isDomainJoinedSession() || cm->isLifecycleHookEnabled()) {
        logger.info("No AppClick metrics emitted for BuilderSession or DomainJoined or LifecycleHookEnabled sessions.");
        return;
    }
    const double nowMillis = now_();
    // Suffixes come in a fixed order: a metricName of Launch in an on-demand session with
    // application settings becomes Launch.OnDemand.ApplicationSettingsEnabled.
    std::string name = metricName;
    if (cm->isOnDemandSession()) {
        name += ".OnDemand";
    }
    if (cm->isApplicationSettingsEnabled()) {
        name += ".ApplicationSettingsEnabled";
    }
    // A click at 1000 and a present time of 3500 are emitted as 2500 milliseconds.
    services::Metrics::emitTime(
        name, nowMillis - *clickTime, services::MetrivoClientTypes::StandardUnit::milliseconds(), {});
}

} // namespace app
