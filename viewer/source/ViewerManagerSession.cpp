// A session's start and stop, the protocol's state changes and events, and what the instance sends: custom
// channels, idle warnings, print jobs.
#include "viewer/ViewerManager.h"

#include "viewer/IDisplayLayoutManager.h"
#include "viewer/IFileStorageManagerWindowController.h"
#include "viewer/INotificationManager.h"
#include "viewer/IPopupWindowController.h"
#include "viewer/IStreamingWindowController.h"
#include "viewer/IUserSettingsWindowController.h"
#include "viewer/IWindowControllerFactory.h"
#include "viewer/KeyboadHandler.h"
#include "viewer/TarnikViewerDelegate.h"
#include "viewer/ViewerClientInfo.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerDisplayResolution.h"
#include "viewer/ViewerError.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerShortcut.h"
#include "viewer/ViewerTextHelpers.h"
#include "viewer/streaming/StreamingWindowController.h"

#include "protocols/AVPlugin.h"
#include "protocols/DeviceEntity.h"
#include "protocols/MivoProtocolConfiguration.h"
#include "protocols/PCoIPProtocolConfiguration.h"
#include "protocols/PrintJobItem.h"
#include "protocols/ProtocolAdapter.h"
#include "protocols/ProtocolDisconnectReason.h"

#include "platform/logging/LogManager.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/MainThread.h"
#include "platform/async/ResumeOn.h"
#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/async/Timeout.h"
#include "platform/core/CallbackGuard.h"
#include "platform/core/Error.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Uuid.h"

#include <array>
#include <exception>

#include "ViewerManagerAdapterDelegates.h"

namespace viewer {

using platform::async::executeOnMainThread;
using protocols::ProtocolState;

namespace {

// The host name of every PCoIP configuration; the connection itself is addressed by the gateway's IP and port.
constexpr const char *kPCoIPHost = "pcoip.quorvel.local";

std::string_view stateText(ProtocolState state) {
    switch (state) {
        case ProtocolState::connecting:
            return "connecting";
        case ProtocolState::connected:
            return "connected";
        case ProtocolState::streaming:
            return "streaming";
        case ProtocolState::disconnecting:
            return "disconnecting";
        case ProtocolState::disconnected:
            return "disconnected";
    }
    return "disconnected";
}

protocols::ProtocolProxyType proxyType(ViewerProxyType type) {
    switch (type) {
        case ViewerProxyType::none:
            return protocols::ProtocolProxyType::NoProxy;
        case ViewerProxyType::system:
            return protocols::ProtocolProxyType::System;
        case ViewerProxyType::http:
            return protocols::ProtocolProxyType::Custom;
    }
    return protocols::ProtocolProxyType::NoProxy;
}

protocols::ProtocolTransportSelection transportSelection(const std::string &transport) {
    std::string text = trimmingWhitespace(transport);
    for (auto &c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text == "tcp" ? protocols::ProtocolTransportSelection::TCP : protocols::ProtocolTransportSelection::UDP;
}

} // namespace

// -- start ----------------------------------------------------------------------------------------------------------

platform::async::Task<ViewerCommandResult> ViewerManager::start(
    std::shared_ptr<ViewerClientInfo> client, std::shared_ptr<ViewerConfiguration> config, bool isReconnect) {
    auto keep = shared_from_this();
    logger_.info("TarnikViewer start called");
    co_await platform::async::resumeOn(platform::async::ThreadPool::shared());

    std::string failure;
    auto delegate = currentDelegate();
    if (!delegate) {
        failure = ViewerError::error("tarnikViewerDelegate is null").description();
    } else {
        {
            std::lock_guard lock(mutex_);
            fClientInfo = client;
            fViewerConfig = config;
        }
        delegate->onViewerStarted();
        executeOnMainThread([keep, config, isReconnect] { keep->configureWindowsForStart(config, isReconnect); });
        try {
            co_await startSession(client, isReconnect);
        } catch (...) {
            failure = platform::core::describeFailure(std::current_exception());
        }
        if (failure.empty()) {
            co_return ViewerCommandResult::succeeded();
        }
    }

    logger_.error("Start session failed with error: " + failure);
    const auto title = translate(ViewerTranslateType::label, "UnexpectedErrorOccured", "Unexpected error occurred");
    const auto message =
        translate(ViewerTranslateType::errorMessage, "UnexpectedErrorOccured", "An Unexpected error has happened");
    showInfoNotification(title, message);
    (void)stop(false);
    co_return ViewerCommandResult{false, std::nullopt};
}

void ViewerManager::configureWindowsForStart(const std::shared_ptr<ViewerConfiguration> &config, bool isReconnect) {
    if (!areWindowControllersConfigured) {
        auto panes = windowControllerFactory->createSettingsSidebarConfigurations(self());
        if (fUserSettingsWindowController) {
            fUserSettingsWindowController->configure(self(), std::move(panes));
        }
        auto fileStorageView =
            windowControllerFactory->createFileStorageManagerViewController(self(), notificationManager);
        if (fFileStorageManagerWindowController) {
            fFileStorageManagerWindowController->configure(self(), fileStorageView);
        }
        areWindowControllersConfigured = true;
    }
    if (config && config->viewerUserSettings) {
        displayLayoutManager->setRequestedDisplayResolution(config->viewerUserSettings->DisplayResolution);
    }
    if (fFileStorageManagerWindowController) {
        fFileStorageManagerWindowController->onStart(isReconnect);
    }
    // The settings window's start hook has nothing to do with the flag.
}

platform::async::Task<bool> ViewerManager::startSession(std::shared_ptr<ViewerClientInfo> client, bool isReconnect) {
    auto keep = shared_from_this();
    {
        std::lock_guard lock(mutex_);
        if (fStartSessionInProgress) {
            logger_.debug("startSession is already in progress, ignore a new start session");
            co_return false;
        }
        fStartSessionInProgress = true;
    }
    struct InProgress {
        ViewerManager *viewer;
        ~InProgress() {
            std::lock_guard lock(viewer->mutex_);
            viewer->fStartSessionInProgress = false;
        }
    } inProgress{this};

    auto &main = platform::async::MainExecutor::shared();
    auto &pool = platform::async::ThreadPool::shared();

    if (!isReconnect) {
        co_await platform::async::resumeOn(main);
        removeAllWindowControllers(true);
        co_await platform::async::resumeOn(pool);
    }

    auto delegates = std::make_shared<AdapterDelegates>(weak_from_this());
    auto adapter = createProtocolAdapter(*client, delegates);

    std::shared_ptr<protocols::ProtocolAdapter> earlier;
    std::shared_ptr<ViewerConfiguration> config;
    {
        std::lock_guard lock(mutex_);
        if (fAdapterDelegates) {
            fAdapterDelegates->revoke();
        }
        earlier = std::exchange(fProtocolAdapter, adapter);
        fAdapterDelegates = delegates;
        config = fViewerConfig;
    }
    // Two sessions must never report to one viewer: the replaced adapter reaches nothing any more and its session
    // is closed.
    if (earlier && earlier != adapter && earlier->state() != ProtocolState::disconnected) {
        earlier->closeSession();
    }
    if (config && config->viewerFeatureConfiguration.homeFoldersFeature) {
        config->viewerFeatureConfiguration.homeFoldersFeature = adapter->supportsHomeFolders();
    }

    logger_.info("Show and Activate Streaming Window");
    co_await platform::async::resumeOn(main);
    const auto profile = ViewerDisplayResolution::defaultStaticProfile();
    displayLayoutManager->createMainController(std::nullopt, {profile.width, profile.height});
    auto window = displayLayoutManager->mainWindowController();
    if (window) {
        if (!window->isVisible()) {
            window->showWindow();
        }
        window->center();
        window->makeKeyAndOrderFront();
    }
    window = displayLayoutManager->mainWindowController();
    co_await platform::async::resumeOn(pool);
    if (!window) {
        logger_.error("mainWindowController is nil in startSession!");
        throw ViewerError::error("main window controller is nil");
    }

    co_await startStreaming(window);

    if (!client->username.empty()) {
        executeOnMainThread(
            [keep, username = client->username] { keep->displayLayoutManager->updateUsername(username); });
    }

    co_await platform::async::resumeOn(main);
    std::exception_ptr layoutFailure;
    try {
        displayLayoutManager->sendRequestNewLayout(false);
        logger_.debug("startSession displayLayoutManager.sendRequestNewLayout succeed");
    } catch (...) {
        layoutFailure = std::current_exception();
        logger_.error(
            "startSession displayLayoutManager.sendRequestNewLayout failed. Error: " +
            platform::core::describeFailure(layoutFailure) + " ");
    }
    co_await platform::async::resumeOn(pool);
    if (layoutFailure) {
        std::rethrow_exception(layoutFailure);
    }
    co_return true;
}

std::shared_ptr<protocols::ProtocolAdapter>
ViewerManager::createProtocolAdapter(const ViewerClientInfo &c, const std::shared_ptr<AdapterDelegates> &delegates) {
    logger_.debug("TarnikViewer::createProtocolAdapter called.");
    protocols::ProtocolShortcutsMap shortcuts;
    for (const auto &shortcut : c.shortcutKeys) {
        auto type = protocols::protocolShortcutTypeFromRawValue(rawValue(shortcut.type()));
        if (!type) {
            logger_.error(
                "Cannot convert viewer shortcut type: " + std::string(rawValue(shortcut.type())) +
                " to protocol shortcut type");
            continue;
        }
        shortcuts[*type].emplace_back(rawValue(shortcut.key()));
    }
    // The application's certificate store: the anchors the host is checked against (none: the system's).
    std::optional<std::string> certificateStore;
    if (c.certificateManager && !c.certificateManager->value.empty()) {
        certificateStore = c.certificateManager->value;
    }

    if (c.protocolType == protocols::ProtocolType::Mivo) {
        std::vector<protocols::ProtocolConnectionEndpoint> endpoints;
        for (const auto &endpoint : c.extendedEndpoints) {
            endpoints.push_back(endpoint.toPrococolConnectionEndpoint());
        }
        std::vector<protocols::ProtocolCustomChannel> channels;
        for (const auto &channel : c.customChannels) {
            channels.emplace_back(channel.namespace_, channel.name);
        }
        auto configuration = std::make_shared<protocols::MivoProtocolConfiguration>(
            c.clientName,
            c.host,
            c.port,
            c.webUrlPath,
            c.webPort,
            transportSelection(c.transport),
            certificateStore,
            false,
            c.isImageScalingEnabled,
            c.sessionID,
            c.authToken,
            c.extensionData.value_or(std::string()),
            false,
            std::move(endpoints),
            std::move(channels),
            proxyType(c.proxy.type),
            c.proxy.host,
            c.proxy.port,
            c.proxy.username,
            c.proxy.password);
        platform::logging::LogManager::changeLogLevel("mivo", c.protocolLogFileLevel);
        return protocolAdapterFactory->createMivoAdapter(
            configuration,
            delegates,
            delegates,
            delegates,
            delegates,
            delegates,
            delegates,
            delegates,
            sessionMetricTrackerDelegate,
            shortcuts);
    }
    auto configuration = std::make_shared<protocols::PCoIPProtocolConfiguration>(
        c.clientName,
        kPCoIPHost,
        c.gatewayIp,
        c.port,
        c.sessionID,
        c.connectionTag,
        c.sni,
        c.protocolLogFileFolder,
        c.protocolLogFileLevel,
        proxyType(c.proxy.type),
        c.proxy.host,
        c.proxy.port,
        c.proxy.username,
        c.proxy.password);
    if (certificateStore) {
        configuration->setTrustedCaFile(*certificateStore);
    }
    return protocolAdapterFactory->createPCoIPAdapter(
        configuration,
        delegates,
        delegates,
        delegates,
        delegates,
        delegates,
        delegates,
        delegates,
        sessionMetricTrackerDelegate,
        shortcuts);
}

platform::async::Task<void> ViewerManager::startStreaming(std::shared_ptr<IStreamingWindowController> window) {
    if (!window->isMainWindow()) {
        co_return;
    }
    auto adapter = currentAdapter();
    if (!adapter) {
        logger_.error("Protocol adapter is nil, hence no session can be openned");
        co_return;
    }
    const auto state = adapter->state();
    if (state != ProtocolState::disconnected && state != ProtocolState::disconnecting) {
        logger_.debug(
            "Protocol session is already openned (current state: " + std::string(stateText(state)) +
            "), no need to open a new session");
        co_return;
    }
    window->showTransitionMessage(true, "...", true);
    std::exception_ptr failure;
    try {
        co_await adapter->openSessionAsync();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    logger_.error(
        "protocolAdapter cannot open session, hence viewer will be stopped. error: " +
        platform::core::describeFailure(failure));
    // The session never opened: the start reports its failure (or the reconnect tries again), so the end that the
    // close makes the adapter report is nobody's news, and the adapter is not left connecting.
    {
        std::lock_guard lock(mutex_);
        if (fProtocolAdapter == adapter && fAdapterDelegates) {
            fAdapterDelegates->revoke();
        }
    }
    if (adapter->state() != ProtocolState::disconnected) {
        adapter->closeSession();
    }
    std::rethrow_exception(failure);
}

// -- stop -----------------------------------------------------------------------------------------------------------

ViewerCommandResult ViewerManager::stop(bool shouldNavigateHome) {
    logger_.info("TarnikViewer stop");
    auto keep = shared_from_this();
    executeOnMainThread([keep] { keep->closeAuxiliaryWindows(); });
    executeOnMainThread([keep] { keep->removeAllWindowControllers(false); });
    closeSessionAndNotify(false, shouldNavigateHome);
    std::shared_ptr<TarnikViewerDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        fViewerConfig.reset();
        fClientInfo.reset();
        delegate = tarnikViewerDelegate_;
    }
    if (delegate) {
        delegate->onViewerStopped();
    }
    return ViewerCommandResult::succeeded();
}

void ViewerManager::confirmEndSession(bool endSession, bool shouldNavigateHome) {
    if (!endSession) {
        closeEverythingAndNotify(false, shouldNavigateHome);
        return;
    }
    auto keep = shared_from_this();
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [keep, shouldNavigateHome]() -> platform::async::Task<void> {
            co_await keep->confirmAndEndSession(shouldNavigateHome, false);
        },
        logger_);
}

ViewerCommandResult ViewerManager::stopAndEndSession(bool shouldNavigateHome) {
    logger_.info("TarnikViewer stop and end session");
    auto keep = shared_from_this();
    platform::async::spawn(
        platform::async::MainExecutor::shared(),
        [keep, shouldNavigateHome]() -> platform::async::Task<void> {
            co_await keep->confirmAndEndSession(shouldNavigateHome, true);
        },
        logger_);
    return ViewerCommandResult::succeeded();
}

platform::async::Task<void> ViewerManager::confirmAndEndSession(bool shouldNavigateHome, bool dropParameters) {
    auto keep = shared_from_this();
    const auto title = translate(ViewerTranslateType::label, "EndSession", "End Session");
    const auto message = translate(
        ViewerTranslateType::message,
        "ConfirmEndYourSession",
        "Do you want to end your session?\r\nSave your documents. Any changes that are unsaved will be lost if you "
        "don\u2019t save before ending your session.");
    const bool confirmed = co_await fviewerPopupController->showConfirmAlert(title, message);
    if (!confirmed) {
        co_return;
    }
    closeEverythingAndNotify(true, shouldNavigateHome);
    if (!dropParameters) {
        co_return;
    }
    std::shared_ptr<TarnikViewerDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        fViewerConfig.reset();
        fClientInfo.reset();
        delegate = tarnikViewerDelegate_;
    }
    if (delegate) {
        delegate->onViewerStopped();
    }
}

void ViewerManager::closeEverythingAndNotify(bool endSession, bool shouldNavigateHome) {
    auto keep = shared_from_this();
    executeOnMainThread([keep] { keep->closeAuxiliaryWindows(); });
    executeOnMainThread([keep] { keep->removeAllWindowControllers(false); });
    closeSessionAndNotify(endSession, shouldNavigateHome);
}

std::shared_ptr<protocols::ProtocolAdapter> ViewerManager::adapterOfAQuittingApplication() {
    std::lock_guard lock(mutex_);
    // The application is quitting: the end of its session is nobody's news any more.
    if (fAdapterDelegates) {
        fAdapterDelegates->revoke();
    }
    return fProtocolAdapter;
}

platform::async::Task<void> ViewerManager::shutdown() {
    auto keep = shared_from_this();
    logger_.info("TarnikViewer shutdown started");
    auto adapter = adapterOfAQuittingApplication();
    if (!adapter) {
        co_return;
    }
    // Awaited, never waited for: the windows stay responsive while the library ends its session. Past the bound
    // the application ends all the same.
    try {
        auto exiting = platform::async::withTimeout(adapter->exitProtocolClientAsync(), kShutdownBound);
        co_await std::move(exiting);
        logger_.info("TarnikViewer shutdown: the protocol client has exited");
    } catch (const platform::async::TimeoutError &) {
        logger_.warning(
            "TarnikViewer shutdown: the protocol client did not exit within " + std::to_string(kShutdownBound.count()) +
            " s");
    } catch (...) {
        logger_.error("TarnikViewer shutdown failed: " + platform::core::describeFailure(std::current_exception()));
    }
}

void ViewerManager::notifyShutdown() {
    logger_.info("TarnikViewer shutdown called");
    auto adapter = adapterOfAQuittingApplication();
    if (!adapter) {
        return;
    }
    // The connection ends before the application does (shutdown() has awaited its end already when it ran), so that
    // the library's threads have nothing left to report once the loggers are gone.
    if (adapter->state() != ProtocolState::disconnected) {
        adapter->closeSession();
    }
    adapter->exitProtocolClient();
}

ViewerCommandResult ViewerManager::updateStreamingWindowState(ViewerStreamingWindowStateAction to) {
    logger_.info("TarnikViewer updateStreaminWindow(" + std::string(description(to)));
    if (!displayLayoutManager->isMainWindowVisible()) {
        return {false, std::nullopt};
    }
    try {
        switch (to) {
            case ViewerStreamingWindowStateAction::toggleFullscreen:
                toggleFullscreen();
                break;
            case ViewerStreamingWindowStateAction::toggleFullscreenAllMonitors:
                toggleFullscreenAllMonitors();
                break;
            case ViewerStreamingWindowStateAction::toggleFullscreenSelectedMonitors:
                showSelectedMonitorsWindow();
                break;
            default:
                break;
        }
    } catch (...) {
        const auto text = platform::core::describeFailure(std::current_exception());
        logger_.error("updateStreaminWindow(state: " + std::string(description(to)) + ") failed, error: " + text);
        return {false, text};
    }
    return ViewerCommandResult::succeeded();
}

ViewerCommandResult
ViewerManager::sendCustomChannelMessage(const ViewerCustomChannel &channel, std::span<const std::uint8_t> data) {
    logger_.info("TarnikViewer sendCustomChannelMessage(" + channel.description() + " called");
    auto adapter = currentAdapter();
    if (!adapter) {
        return ViewerCommandResult::failed("protocolAdapter is nil");
    }
    if (!adapter->sendCustomChannelMessage(channel.namespace_, channel.name, {data.begin(), data.end()})) {
        return ViewerCommandResult::failed("sendCustomChannelMessage returned false");
    }
    return ViewerCommandResult::succeeded();
}

void ViewerManager::showTransitionMessage(bool show, const std::string &text, bool showProgress) {
    for (const auto &window : displayLayoutManager->windowControllers()) {
        window->showTransitionMessage(show, text, showProgress);
    }
}

// -- protocol state -------------------------------------------------------------------------------------------------

void ViewerManager::showTransitionOnAllWindows(bool show, const std::string &text, bool showProgress) {
    auto keep = shared_from_this();
    executeOnMainThread([keep, show, text, showProgress] { keep->showTransitionMessage(show, text, showProgress); });
}

void ViewerManager::onProtocolStateChanged(const std::shared_ptr<protocols::ProtocolStateChange> &change) {
    const auto oldState = change->getOldState();
    const auto newState = change->getNewState();
    const auto &transport = change->getTransport();
    logger_.info(
        "ViewerManager::onProtocolStateChanged ** " + std::string(stateText(oldState)) + "  ->  " +
        std::string(stateText(newState)) + " **");
    auto keep = shared_from_this();
    switch (newState) {
        case ProtocolState::connecting:
            showTransitionOnAllWindows(
                true, isInAutoReconnectMode() ? "Reconnecting...\nPlease check your network" : "Connecting...", true);
            break;
        case ProtocolState::connected:
            exitAutoReconnectMode();
            showTransitionOnAllWindows(true, "Connected", true);
            if (oldState != ProtocolState::disconnected) {
                if (auto delegate = currentDelegate()) {
                    delegate->onProtocolConnected(ViewerConnectEvent(
                        true, transport, change->isFallback(), change->getRetriesBeforeFallback(), ""));
                }
                executeOnMainThread([keep] { keep->refreshToolbars(); });
            }
            break;
        case ProtocolState::streaming:
            exitAutoReconnectMode();
            showTransitionOnAllWindows(false, "", false);
            if (oldState != ProtocolState::streaming) {
                if (auto delegate = currentDelegate()) {
                    delegate->onStreamingStarted();
                }
                executeOnMainThread([keep] { keep->refreshToolbars(); });
                // The audio and video plug-in is the main thread's: the state may come on the library's.
                executeOnMainThread([keep] { keep->updateAudioVideoFromSettings(); });
            }
            break;
        case ProtocolState::disconnecting:
            showTransitionOnAllWindows(true, "Disconnecting...", true);
            break;
        case ProtocolState::disconnected:
            if (oldState != ProtocolState::disconnected && handleDisconnect(*change)) {
                return;
            }
            break;
    }
    const bool streaming = newState == ProtocolState::streaming;
    {
        std::lock_guard lock(mutex_);
        fIsInStreamingMode = streaming;
    }
    setAllToolBarItemsEnabled(streaming);
}

void ViewerManager::onProtocolEvent(const std::shared_ptr<protocols::ProtocolEventNotification> &event) {
    logger_.debug("ViewerManager::onProtocolEvent called (event: protocols::ProtocolEventNotification)");
    if (event->getEvent() != protocols::ProtocolEvent::connectAttemptFailed) {
        return;
    }
    if (auto delegate = currentDelegate()) {
        delegate->onProtocolConnectFailed(ViewerConnectEvent(
            false,
            event->getTransport(),
            event->isFallback(),
            event->getRetriesBeforeFallback(),
            event->getErrorMessage()));
    }
}

// -- custom channels, idle warning, print jobs
// --------------------------------------------------------------------------

void ViewerManager::onCustomChannelOpened(const std::string &channelNamespace, const std::string &name) {
    if (auto delegate = currentDelegate()) {
        delegate->onCustomChannelOpened(ViewerCustomChannel(channelNamespace, name));
    }
}

void ViewerManager::onCustomChannelClosed(const std::string &channelNamespace, const std::string &name) {
    if (auto delegate = currentDelegate()) {
        delegate->onCustomChannelClosed(ViewerCustomChannel(channelNamespace, name));
    }
}

void ViewerManager::onReceivedCustomChannelMessage(
    const std::string &channelNamespace, const std::string &name, const std::vector<std::uint8_t> &message) {
    if (auto delegate = currentDelegate()) {
        delegate->onReceivedCustomChannelMessage(ViewerCustomChannel(channelNamespace, name), message);
    }
}

void ViewerManager::onHandleIdleWarningNotification(std::optional<std::chrono::system_clock::time_point> disconnectAt) {
    logger_.debug("Idle warning was found.");
    const auto config = currentConfig();
    if (!config) {
        logger_.error("viewerConfig is null");
        return;
    }
    if (!config->viewerUserSessionConfiguration.setupIdleWarningHandler) {
        return;
    }
    logger_.debug("Idle Warning Notification is being handled in quorvel client.");
    if (disconnectAt) {
        const auto &formatter =
            platform::foundation::DateFormatter::iso8601(platform::foundation::DateFormatter::Precision::milliseconds);
        logger_.info("Idle warning received, disconnect time is: " + formatter.string(*disconnectAt));
        const auto title = translate(ViewerTranslateType::label, "SessionEndAlertTitle", "Session Alert");
        const auto message = translate(
            ViewerTranslateType::errorMessage,
            "IdleWarningNotificationMessage",
            "You are about to be disconnected due to inactivity. Perform an action to prevent being disconnected. Time "
            "until disconnection:");
        const auto now = wallClock_();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*disconnectAt - now).count();
        auto item = std::make_shared<ViewerInfoJobItem>(
            platform::foundation::Uuid::random().uuidString(), title, message, true, seconds, now, std::nullopt);
        {
            std::lock_guard lock(mutex_);
            idleDisconnectInfoJobItem = item;
        }
        showSessionAlertWindow(item);
        return;
    }
    logger_.info(
        "Idle warning received, disconnect time is nil. The user brought the session to active and the idle warning "
        "is withdrawn");
    std::shared_ptr<ViewerInfoJobItem> item;
    {
        std::lock_guard lock(mutex_);
        item = idleDisconnectInfoJobItem;
    }
    if (!item) {
        logger_.error(
            "IdleDisconnectInfoJobItem is nil when trying to close warning notification for idle disconnect.");
    } else {
        auto keep = shared_from_this();
        executeOnMainThread([keep, id = item->id()] {
            keep->notificationManager->removeInfoJob(id);
            keep->fviewerPopupController->removeNotification(id);
        });
    }
    closeSessionAlertWindow();
}

void ViewerManager::onHandlePrintJobNotification(const std::string &resourceId) {
    notificationManager->addPrintJob(std::make_shared<protocols::PrintJobItem>(resourceId, wallClock_()));
}

} // namespace viewer
