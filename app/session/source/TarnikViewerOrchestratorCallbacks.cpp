// The viewer's callbacks: start and stop, the protocol's connection, streaming, the two channels and the launch of
// the chosen application once both are ready, windows, toolbar, settings and translations.
#include "app/session/TarnikViewerOrchestrator.h"

#include "TarnikViewerOrchestratorTexts.h"

#include "app/interfaces/ErrorViewModel.h"
#include "app/interfaces/IApplicationMenuManager.h"
#include "app/interfaces/ICertificateBasedAuthManager.h"
#include "app/interfaces/IQuorvelClientManager.h"
#include "app/interfaces/TranslationErrorMessages.h"
#include "app/interfaces/TranslationLabels.h"
#include "app/interfaces/TranslationMessages.h"
#include "app/windows/IQuorvelClientWindowManager.h"

#include "services/IKalvorDataChannelService.h"
#include "services/IQuorvelSettingsService.h"
#include "services/metrics/Metrics.h"

#include "viewer/TarnikViewer.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerDisplayResolution.h"

#include "platform/async/Spawn.h"
#include "platform/core/Error.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

namespace app {

namespace dc = platform::datachannel;
using platform::async::Task;

namespace {

std::string flagText(bool value) {
    return value ? "true" : "false";
}

// An empty string counts as blank, because all_of is true over an empty range. The lambda takes
// unsigned char since std::isspace is undefined for negative values, which a plain char can hold
// for non-ASCII bytes.
bool isBlank(const std::string &text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

} // namespace

void TarnikViewerOrchestrator::onReceivedCustomChannelMessage(
    const viewer::ViewerCustomChannel &channel, std::span<const std::uint8_t> data) {
    logger.info(
        "TarnikViewerOrchestrator received onReceivedCustomChannelMessage(channel: " + channel.description() +
        " event");
    _kalvorDataChannelService->onReceivedCustomChannelMessage(channel, data);
}

void TarnikViewerOrchestrator::onViewerStarted() {
    logger.info("TarnikViewerOrchestrator received onViewerStarted event");
    // The service gets the viewer and a shared pointer to this object. shared_from_this throws
    // unless the orchestrator is already owned by a shared_ptr, so it must not be created on the
    // stack or held by a unique_ptr.
    _kalvorDataChannelService->configure(_tarnikViewer, shared_from_this());
}

// Undoes the setup of onViewerStarted: the data channel service is reset, and the certificate
// manager is cleared as well, so logon material does not carry over from one viewer run to the
// next.
void TarnikViewerOrchestrator::onViewerStopped() {
    logger.info("TarnikViewerOrchestrator received onViewerStopped event");
    _kalvorDataChannelService->reset();
    certificateBasedAuthManager->clear();
}

// Shared by the connected and the failed callback. The fallback metric is sent in both cases, as
// 1.0 or 0.0, so that its average is the share of attempts that fell back. The retry count is sent
// only for a fallback that had at least one retry: a fallback after 2 retries gives 1.0 and 2.0,
// while a connection without fallback gives just 0.0.
void TarnikViewerOrchestrator::emitTransportMetrics(const viewer::ViewerConnectEvent &event) {
    services::Metrics::emitCount("TransportFallback", event.isFallback() ? 1.0 : 0.0, {});
    if (event.isFallback() && event.retriesBeforeFallback() >= 1) {
        services::Metrics::emitCount("QuicRetries", static_cast<double>(event.retriesBeforeFallback()), {});
    }
}

void TarnikViewerOrchestrator::onProtocolConnectFailed(const viewer::ViewerConnectEvent &event) {
    logger.info("TarnikViewerOrchestrator received onProtocolConnectFailed(event: " + event.description() + ") event");
    services::Metrics::emitCount("MivoConnectionFailure", 1.0, {});
    // A failure reports 0.0 under the name and transport dimension for which onProtocolConnected
    // reports 1.0, so the average is the success rate per transport. Change the name or the
    // dimension in both places or that rate breaks.
    services::Metrics::emitCount(
        "ConnectionSuccessWithTransportType", 0.0, {{std::string("TransportType"), event.transport()}});
    emitTransportMetrics(event);
}

void TarnikViewerOrchestrator::onProtocolConnected(const viewer::ViewerConnectEvent &event) {
    logger.info("TarnikViewerOrchestrator received onProtocolConnected(event: " + event.description() + ") event");
    emitAppClickMetric("AppClickToMivoConnect");
    services::Metrics::emitCount(
        "ConnectionSuccessWithTransportType", 1.0, {{std::string("TransportType"), event.transport()}});
    emitTransportMetrics(event);
}

// Clears the channel flags first, whatever the reason, and then decides by the reason whether to
// do nothing more, to reconnect or to show an error page.
void TarnikViewerOrchestrator::onProtocolDisconnected(const viewer::ViewerDisconnectEvent &event) {
    logger.info("TarnikViewerOrchestrator received onProtocolDisconnected(event: " + event.description() + ") event");
    // The reason text becomes part of the metric name, so each distinct text makes a metric of its
    // own.
    services::Metrics::emitCount("DisconnectionReason." + event.protocolReasonDesc(), 1.0, {});
    std::shared_ptr<IQuorvelClientManager> cm;
    {
        // Both flags must be cleared before the early return below. setChannelFlag ignores a flag
        // that is already set, so a flag left over from this connection would swallow the event of
        // the next one, and nothing would be launched after a reconnect. The manager is copied
        // under the same lock and called only after the lock is released.
        std::lock_guard lock(mutex_);
        isCustomChannelOpen_ = false;
        isDisplayChannelReady_ = false;
        cm = quorvelClientManager;
    }
    // Without a visible streaming window a disconnect ends here: there is neither a reconnect nor
    // an error page, even for an eviction.
    if (!cm || !_tarnikViewer->getStreamingWindowState().isVisible()) {
        return;
    }
    switch (event.reason()) {
        case viewer::ViewerDisconnectReason::Normal:
        case viewer::ViewerDisconnectReason::AccessPermissionError:
        case viewer::ViewerDisconnectReason::ServerError:
            // These reasons need no recovery here, so they only leave a debug line.
            logger.debug(std::string(viewer::description(event.reason())) + " disconnect");
            break;
        case viewer::ViewerDisconnectReason::IdleTimeoutExpired:
        case viewer::ViewerDisconnectReason::TransportError:
            // An expired idle timeout is handled like a broken transport. The reason goes along
            // with the call, so the manager can still tell the two apart.
            cm->reconnect(event.reason());
            break;
        case viewer::ViewerDisconnectReason::Evicted: {
            logger.info("Disconnected due to a server initiated eviction event");
            ErrorViewModel model(
                TranslationLabels::localizedString("SessionEviction", "SessionEviction"),
                TranslationErrorMessages::localizedString("SessionEvictionError", "SessionEvictionError"),
                ReturnAction::navigateHome);
            // The page is shown without an error code or a status code, as the disconnect event is
            // the only source here and neither is taken from it.
            model.setErrorCode(std::nullopt);
            model.setStatusCode(std::nullopt);
            model.setTroubleshootingEnabled(true);
            (void)cm->stopViewer(false, false);
            // The page comes after the request to stop the viewer, whose result is discarded, so
            // it is shown whatever that result says.
            cm->showErrorPage(model);
            break;
        }
    }
}

void TarnikViewerOrchestrator::onStreamingStarted() {
    logger.info("TarnikViewerOrchestrator received onStreamingStarted event");
    // The state is set before the manager is looked up, so it becomes Streaming even when there is
    // no manager and the rest is skipped.
    setUserControlState(UserControlState::Streaming);
    auto cm = clientManager();
    if (!cm) {
        return;
    }
    cm->setAppLaunchStreamingInProgress(false);
    // The window manager and the menu manager may each be null, and each is tested on its own, so
    // a missing one does not keep the other from being used.
    if (auto windowManager = cm->quorvelClientWindowManager()) {
        windowManager->minimizeMainWindow();
    }
    if (auto menuManager = cm->applicationMenuManager()) {
        menuManager->showViewerMenu();
    }
}

// The counterpart of onStreamingStarted: it closes the session, brings back the application menu
// and returns the user state to LoggedOut.
void TarnikViewerOrchestrator::onStreamingStopped(bool endSession, bool shouldNavigateHome) {
    logger.info("TarnikViewerOrchestrator received onStreamingStopped(endSession: " + flagText(endSession) + ") event");
    if (auto cm = clientManager()) {
        cm->closeSession(endSession, shouldNavigateHome);
        if (auto menuManager = cm->applicationMenuManager()) {
            menuManager->showApplicationMenu();
        }
        // The reconnect mark is taken away only after closeSession has been called, so that call
        // still runs with the mark as it was during streaming.
        cm->setIsReconnect(false);
    }
    // This stands outside the manager check, so the state leaves Streaming even when no manager is
    // left.
    setUserControlState(UserControlState::LoggedOut);
}

void TarnikViewerOrchestrator::onCustomChannelOpened(const viewer::ViewerCustomChannel &channel) {
    logger.info("TarnikViewerOrchestrator received onCustomChannelOpened(channel: " + channel.description() + " event");
    // An empty result means the channel was already marked open for this connection, and the
    // repeated event is dropped after its log line. Otherwise the flags are the pair as it stood
    // when this one was set.
    if (const auto flags = setChannelFlag(&TarnikViewerOrchestrator::isCustomChannelOpen_)) {
        onCustomAndDisplayChannelReady(flags->custom, flags->display, flags->custom && flags->display);
    }
}

void TarnikViewerOrchestrator::onDisplayChannelReady() {
    logger.info("TarnikViewerOrchestrator received onDisplayChannelReady event");
    // The early return on a repeated event also protects the metrics below: the first frame is
    // timed once per connection, until onProtocolDisconnected clears the flag.
    const auto flags = setChannelFlag(&TarnikViewerOrchestrator::isDisplayChannelReady_);
    if (!flags) {
        return;
    }
    emitAppClickMetric("AppClickToFirstFrame");
    services::Metrics::emitTime(
        "MivoConnectToFirstFrame",
        static_cast<double>(_tarnikViewer->getConnectToFirstFrameDuration()),
        services::MetrivoClientTypes::StandardUnit::milliseconds(),
        {});
    // Called after the metrics, so the first frame is measured whether or not the custom channel
    // is open yet.
    onCustomAndDisplayChannelReady(flags->custom, flags->display, flags->custom && flags->display);
}

std::optional<TarnikViewerOrchestrator::ChannelFlags>
TarnikViewerOrchestrator::setChannelFlag(bool TarnikViewerOrchestrator::*flag) {
    // Testing and setting a flag is one step with the other channel's, so one pair launches once.
    std::lock_guard lock(mutex_);
    // A flag that is already set yields nullopt, which tells the caller that this event brought
    // nothing new.
    if (this->*flag) {
        return std::nullopt;
    }
    this->*flag = true;
    // Both flags are read under the lock that set one of them. If the custom channel comes first,
    // its caller gets true and false, and the display channel's caller then gets true and true.
    // Reading them after the lock is released could show true and true to both callers and launch
    // twice.
    return ChannelFlags{isCustomChannelOpen_, isDisplayChannelReady_};
}

void TarnikViewerOrchestrator::onCustomAndDisplayChannelReady(
    bool customChannelOpen, bool displayChannelReady, bool bothReady) {
    if (!bothReady) {
        logger.debug(
            "TarnikViewerOrchestrator received CustomChannelOpen: " + flagText(customChannelOpen) +
            " and DisplayChannelReady: " + flagText(displayChannelReady));
        return;
    }
    logger.info("TarnikViewerOrchestrator received both CustomChannelOpen and DisplayChannelReady events");
    // The launch runs on the shared pool, so the viewer's callback returns without waiting for it.
    // The lambda holds a shared pointer because the coroutine uses members of this object after
    // the callback has returned.
    platform::async::spawn(
        orchestrator::sharedPool(), [self = shared_from_this()] { return self->launchChosenApplication(); }, logger);
}

// Runs once both channels are ready: it launches the stored application and then starts the
// exchange of regional settings. While a start is under way it does neither and leaves a mark
// instead.
Task<void> TarnikViewerOrchestrator::launchChosenApplication() {
    {
        std::lock_guard lock(mutex_);
        // The test and the mark below are one step under the lock. Otherwise the start could end
        // between them, find no mark, and the launch would never be made.
        if (startUnderWay_) {
            // The start's end runs this again once it has stored its application: the regional exchange waits too,
            // so that it follows the launch request as it always does.
            launchAwaitsStart_ = true;
            co_return;
        }
    }
    auto launching = launchStoredApplication();
    // The launch is awaited before the regional settings are asked for. launchStoredApplication
    // logs a failed launch instead of throwing it, so the settings are fetched even when the
    // launch failed or there was nothing to launch.
    co_await std::move(launching);
    platform::async::spawn(
        orchestrator::sharedPool(),
        [self = shared_from_this()] { return self->populateSupportedRegionalSettings(); },
        logger);
}

Task<void> TarnikViewerOrchestrator::launchStoredApplication() {
    std::optional<std::string> appId;
    std::optional<std::string> launchParams;
    {
        // The id and its parameters are copied together, so they belong to each other, and the
        // lock is released before the launch is awaited. A mutex must not be held across co_await,
        // since the coroutine may resume on another thread.
        std::lock_guard lock(mutex_);
        appId = appIdToUse;
        launchParams = launchParamsToUse;
    }
    // A missing, empty or all-whitespace id means there is nothing to launch, and the method ends
    // without an error.
    if (appId && !isBlank(*appId)) {
        std::exception_ptr failure;
        try {
            auto launching = launchAppAsync(*appId, launchParams);
            co_await std::move(launching);
        } catch (...) {
            // The exception is kept rather than reported here, so that the id is reset on success
            // and failure alike before the failure is logged.
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            // An id is used for one attempt. If it stayed, the next pair of channel events, such
            // as after a reconnect, would launch the application again. The launch parameters are
            // left as they are, and without an id they have no effect here.
            appIdToUse.reset();
        }
        if (failure) {
            logger.error("launchApp(" + *appId + " failed: " + platform::core::describeFailure(failure));
        }
    }
}

void TarnikViewerOrchestrator::onCustomChannelClosed(const viewer::ViewerCustomChannel &channel) {
    logger.info("TarnikViewerOrchestrator received onCustomChannelClosed(channel: " + channel.description() + " event");
}

void TarnikViewerOrchestrator::onSwitchUserTriggered() {
    logger.info("TarnikViewerOrchestrator received onSwitchUserTriggered event");
    platform::async::spawn(
        orchestrator::sharedPool(), [self = shared_from_this()] { return self->sendSwitchUserRequest(); }, logger);
}

// Sends the request and turns the outcome into one log line. No exception from the request reaches
// the spawned task, and the user state is not changed here.
Task<void> TarnikViewerOrchestrator::sendSwitchUserRequest() {
    std::optional<dc::SwitchUserMessage> answer;
    std::exception_ptr failure;
    try {
        auto request = _kalvorDataChannelService->switchUserRequestAsync(dc::SwitchUserRequest{});
        answer = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is tested first because it also leaves the answer empty: in another order a
    // failed call would be logged as a nil response. The last two branches may read the answer,
    // since it is known to be present by then.
    if (failure) {
        logger.error("Error while sending SwitchUserRequest: " + platform::core::describeFailure(failure));
    } else if (!answer) {
        logger.error("Error while sending SwitchUserRequest: Response is nil");
    } else if (!answer->success) {
        logger.error(
            "Error while sending SwitchUserRequest: " +
            (answer->error ? orchestrator::optionalText(answer->error->errorMessage) : std::string("nil")));
    } else {
        logger.info("Switch User message successfully sent to DataChannel");
    }
}

void TarnikViewerOrchestrator::onActivateApplicationManagerRequest() {
    logger.info("TarnikViewerOrchestrator received onActivateApplicationManagerRequest event");
    if (auto cm = clientManager()) {
        if (auto windowManager = cm->quorvelClientWindowManager()) {
            windowManager->activateMainWindow();
        }
    }
}

void TarnikViewerOrchestrator::onDisplayResolutionChangeUpdated(
    const std::shared_ptr<const viewer::ViewerDisplayResolution> &with) {
    logger.info("TarnikViewerOrchestrator received onDisplayResolutionChangeUpdated event");
    if (auto cm = clientManager()) {
        cm->setSelectedDisplayResolution(with);
    }
}

// Selecting a custom toolbar item has no effect beyond this log line, and the item itself is not
// looked at.
void TarnikViewerOrchestrator::onCustomToolbarItemSelected(const viewer::ViewerToolbarMenuItem &) {
    logger.info("TarnikViewerOrchestrator received onCustomToolbarItemSelected event");
}

void TarnikViewerOrchestrator::onToolbarVisibilityChanged(bool isVisible) {
    logger.info(
        "TarnikViewerOrchestrator received onToolbarVisibilityChanged event with isVisible value as " +
        flagText(isVisible) + ".");
    if (auto cm = clientManager()) {
        cm->setShowStreamingWindowToolbar(isVisible);
    }
}

void TarnikViewerOrchestrator::onStreamingWindowStatusChanged(const viewer::ViewerStreamingWindowState &newValue) {
    logger.info(
        "TarnikViewerOrchestrator received onStreamingWindowStatusChanged(new: " + newValue.description() + ") event");
    // The new state is only logged. The menus are rendered again without being given it, so they
    // have to find the current state themselves.
    if (auto cm = clientManager()) {
        if (auto menuManager = cm->applicationMenuManager()) {
            menuManager->renderMenus();
        }
    }
}

// Unlike most callbacks here, this one needs no client manager: the setting goes straight to the
// settings service, and the result of storing it is discarded.
void TarnikViewerOrchestrator::onViewerUserSettingUpdated(const viewer::ViewerUserSetting &newSetting) {
    (void)settingsService->setViewerSetting(newSetting);
}

void TarnikViewerOrchestrator::onKeyboardShortcut(const viewer::ViewerShortcut &shortcut) {
    logger.info("TarnikViewerOrchestrator received onKeyboardShortcut(shortcut: " + shortcut.description() + ")");
    if (auto cm = clientManager()) {
        cm->handleShortcut(shortcut);
    }
}

void TarnikViewerOrchestrator::onTarnikViewerBusy(bool isBusy) {
    logger.info("TarnikViewerOrchestrator received onTarnikViewerBusy(busy: " + flagText(isBusy) + ")");
    auto cm = clientManager();
    if (!cm) {
        logger.warning("quorvel client manager is null");
        return;
    }
    if (auto menuManager = cm->applicationMenuManager()) {
        // The flag is inverted: a busy viewer, true, disables the viewer's menu items, and false
        // enables them again.
        menuManager->setViewerMenuItemsEnabled(!isBusy);
    }
}

// Answers the viewer's request for a text by looking the key up in the table for its type, with
// the viewer's own text handed along as the default.
std::string TarnikViewerOrchestrator::onTranslationRequest(
    viewer::ViewerTranslateType type, const std::string &key, const std::string &defaultText) {
    // The name is used for the trace line alone. It starts as label, so a type outside the three
    // known ones is traced as a label too.
    const char *typeName = "label";
    if (type == viewer::ViewerTranslateType::message) {
        typeName = "message";
    } else if (type == viewer::ViewerTranslateType::errorMessage) {
        typeName = "errorMessage";
    }
    logger.trace(
        std::string("TarnikViewerOrchestrator onTranslationRequest (type: ") + typeName + ", key: " + key + ") called");
    switch (type) {
        case viewer::ViewerTranslateType::label:
            return TranslationLabels::localizedString(key, defaultText);
        case viewer::ViewerTranslateType::message:
            return TranslationMessages::localizedString(key, defaultText);
        case viewer::ViewerTranslateType::errorMessage:
            return TranslationErrorMessages::localizedString(key, defaultText);
    }
    // Reached only when the type holds none of the three values above. The viewer then gets its
    // own text back.
    return defaultText;
}

} // namespace app
