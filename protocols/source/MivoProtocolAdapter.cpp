#include "protocols/MivoProtocolAdapter.h"

#include "protocols/MivoAVPlugin.h"
#include "protocols/MivoConversions.h"
#include "protocols/MivoFileStorage.h"
#include "protocols/MivoPrinter.h"

#include "MivoAdapterText.h"

#include "platform/async/MainThread.h"
#include "platform/async/Spawn.h"
#include "platform/async/ThreadPool.h"
#include "platform/core/CallbackGuard.h"
#include "platform/logging/LogManager.h"
#include "platform/mivo/Display.h"
#include "platform/mivo/Mivo.h"
#include "platform/mivo/Pointer.h"
#include "platform/mivo/Smartcard.h"

#include <chrono>
#include <exception>

namespace protocols {

using namespace mivotext;

namespace {

using platform::mivo::Client;
using platform::mivo::MivoError;

struct ReasonEntry {
    const char *name;
    ProtocolDisconnectReasonCode code;
};

ReasonEntry reasonEntry(std::uint32_t reason) {
    using C = ProtocolDisconnectReasonCode;
    static constexpr ReasonEntry kEntries[] = {
        {"NOT_DISCONNECTED", C::NotDisconnected},
        {"REASON_NORMAL", C::Normal},
        {"GENERIC_ERROR", C::GenericError},
        {"INTERNAL_SERVER_ERROR", C::InternalServerError},
        {"TRANSPORT_ERROR", C::TransportError},
        {"PROTOCOL_ERROR", C::ProtocolError},
        {"AUTHORIZATION_DENIED", C::AuthorizationDenied},
        {"AUTHORIZATION_REVOKED", C::AuthorizationRevoked},
        {"ACCESS_REJECTED", C::AccessRejected},
        {"TIMEOUT_EXPIRED", C::IdleTimeoutExpired},
        {"REASON_EVICTED", C::Evicted},
        {"DISCONNECT_BY_OWNER", C::DisconnectByOwner},
        {"DISCONNECT_BY_USER", C::DisconnectByUser},
    };
    return reason < std::size(kEntries) ? kEntries[reason] : ReasonEntry{"Unknown", C::GenericError};
}

} // namespace

MivoProtocolAdapter::MivoProtocolAdapter(
    std::shared_ptr<MivoProtocolConfiguration> protocolConfig,
    std::weak_ptr<ProtocolCustomChannelDelegate> customChannelDelegate,
    std::weak_ptr<ProtocolDisplayLayoutChangeDelegate> displayLayoutChangeDelegate,
    std::weak_ptr<ProtocolAVStateChangeDelegate> avStateChangeDelegate,
    std::weak_ptr<ProtocolKeyboardShortcutDelegate> keyboardShortcutDelegate,
    std::weak_ptr<ProtocolNotificationHandlerDelegate> notificationHandlerDelegate,
    std::shared_ptr<ProtocolStateMachine> protocoStateMachine,
    std::shared_ptr<ProtocolSessionMetricTracker> metricTracker,
    std::shared_ptr<ProtocolGatewayTokenRefresherFactory> gwTokenRefresherFactory,
    ProtocolShortcutsMap shortcutsMap,
    platform::logging::Logger logger,
    platform::async::Clock *clock)
    : protocolStateMachine_(std::move(protocoStateMachine)),
      initialTransportSelection_(protocolConfig->transportSelection()), initProtocolConfig_(protocolConfig),
      customChannelDelegate_(std::move(customChannelDelegate)),
      displayLayoutChangeDelegate_(std::move(displayLayoutChangeDelegate)),
      keyboardShortcutDelegate_(std::move(keyboardShortcutDelegate)),
      avStateChangeDelegate_(std::move(avStateChangeDelegate)),
      notificationHandlerDelegate_(std::move(notificationHandlerDelegate)), shortcutsMap_(std::move(shortcutsMap)),
      metricTracker_(std::move(metricTracker)), gwTokenRefresherFactory_(std::move(gwTokenRefresherFactory)),
      logger_(std::move(logger)), clock_(clock != nullptr ? *clock : platform::async::Clock::system()),
      protocolConfig_(std::move(protocolConfig)) {
    QLOG_INFO(
        logger_,
        "Mivo protocol adapter initialized successfully.\nProtocol config:\n" + initProtocolConfig_->description());
}

// -- probing -----------------------------------------------------------------------------------------------------

platform::async::Task<std::vector<ProtocolProbeEndpoint>>
MivoProtocolAdapter::probeMivoEndPointsAsync(std::vector<ProtocolProbeEndpoint> endpoints) {
    std::vector<platform::mivo::ProbeEndpoint> targets;
    targets.reserve(endpoints.size());
    for (const auto &endpoint : endpoints) {
        targets.push_back(toMivoProbeEndpoint(endpoint));
    }
    using Result = std::vector<ProtocolProbeEndpoint>;
    auto start = [&](platform::async::Continuation<Result> c) {
        const bool started = platform::mivo::Mivo::probe(
            std::move(targets), 5000, [c](std::vector<platform::mivo::ProbeEndpoint> reachable) {
                Result result;
                result.reserve(reachable.size());
                for (const auto &endpoint : reachable) {
                    result.push_back(fromMivoProbeEndpoint(endpoint));
                }
                c.resume(std::move(result));
            });
        if (!started) {
            // The library will not call the handler: the caller still gets its answer, that nothing answered.
            QLOG_ERROR(platform::logging::getLogger(), " MivoCocoa.probe returned False");
            c.resume(Result{});
        }
    };
    co_return co_await platform::async::withContinuation<Result>(std::move(start));
}

// -- plug-ins and small queries ----------------------------------------------------------------------------------

std::shared_ptr<AVPlugin> MivoProtocolAdapter::avPlugin() const {
    std::lock_guard lock(mutex_);
    return fAvPlugin_;
}

std::shared_ptr<FileStorage> MivoProtocolAdapter::fileStorage() const {
    std::lock_guard lock(mutex_);
    return fFileStorage_;
}

std::shared_ptr<Printer> MivoProtocolAdapter::printer() const {
    std::lock_guard lock(mutex_);
    return fPrinter_;
}

std::shared_ptr<platform::mivo::Client> MivoProtocolAdapter::mivoClient() const {
    std::lock_guard lock(mutex_);
    return mivoClient_;
}

std::shared_ptr<MivoProtocolConfiguration> MivoProtocolAdapter::protocolConfig() const {
    std::lock_guard lock(mutex_);
    return protocolConfig_;
}

std::optional<platform::mivo::ProxyConfig> MivoProtocolAdapter::mivoProxyConfig() const {
    std::lock_guard lock(mutex_);
    return mivoProxyConfig_;
}

std::int64_t MivoProtocolAdapter::maxUnSuccessfulConnections() const {
    std::lock_guard lock(mutex_);
    return openingPolicy_.maxUnSuccessfulConnections();
}

std::int64_t MivoProtocolAdapter::unSuccessfulConnections() const {
    std::lock_guard lock(mutex_);
    return openingPolicy_.unSuccessfulConnections();
}

bool MivoProtocolAdapter::isFallbackConnection() const {
    std::lock_guard lock(mutex_);
    return openingPolicy_.isFallbackConnection();
}

std::int64_t MivoProtocolAdapter::retriesBeforeFallback() const {
    std::lock_guard lock(mutex_);
    return openingPolicy_.retriesBeforeFallback();
}

bool MivoProtocolAdapter::reconnectEnabled() const {
    std::lock_guard lock(mutex_);
    return reconnectEnabled_;
}

std::int64_t MivoProtocolAdapter::reconnectTimeout() const {
    std::lock_guard lock(mutex_);
    return reconnectTimeout_;
}

bool MivoProtocolAdapter::hasReconnectToken() const {
    std::lock_guard lock(mutex_);
    return !reconnectToken_.empty();
}

bool MivoProtocolAdapter::hasObservations() const {
    std::lock_guard lock(mutex_);
    return observing_;
}

bool MivoProtocolAdapter::isUsingFallbackTransport() const {
    auto client = mivoClient();
    return client && client->transportSelection() != librarySelection(initialTransportSelection_);
}

std::string MivoProtocolAdapter::getTransportSelection() {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil, cannot collect connection bandwidth data");
        return "(nil)";
    }
    return selectionName(client->transportSelection());
}

// -- opening -----------------------------------------------------------------------------------------------------

void MivoProtocolAdapter::setupHandlers() {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MIVO Client is nil when Setup handlers called");
        return;
    }
    std::optional<std::string> lastWebcamName;
    {
        std::lock_guard lock(mutex_);
        lastWebcamName = lastWebcamName_;
    }
    auto avPlugin = MivoAVPlugin::create(client, avStateChangeDelegate_, logger_);
    if (lastWebcamName) {
        avPlugin->setLastWebcamDeviceName(lastWebcamName);
    }
    auto fileStorage = std::make_shared<MivoFileStorage>(client, logger_);
    auto printer = MivoPrinter::create(client, notificationHandlerDelegate_, logger_);
    std::shared_ptr<MivoAVPlugin> previousAvPlugin;
    std::shared_ptr<MivoFileStorage> previousFileStorage;
    std::shared_ptr<MivoPrinter> previousPrinter;
    {
        std::lock_guard lock(mutex_);
        previousAvPlugin = std::exchange(fAvPlugin_, std::move(avPlugin));
        previousFileStorage = std::exchange(fFileStorage_, std::move(fileStorage));
        previousPrinter = std::exchange(fPrinter_, std::move(printer));
    }
    setupClientStatusChangeHandlers(client);
    setupDisplayHandlers(client);
    (void)setCommandKeyMode(isCommandToControlEnabled());
    (void)setOptionKeyMode(isOptionToAltEnabled());
    RegisterKeyboardShortcuts(client);
    client->pointer().setControlClickAsRightClick(isControlClickAsRightClickEnabled());
    setupSmartCardHandlers(client);
    setupIdleTimeoutWarningHandler(client);
    QLOG_INFO(logger_, "MIVO Protocol adapter setup handlers succcessfully");
}

void MivoProtocolAdapter::setupSmartCardHandlers(const std::shared_ptr<platform::mivo::Client> &client) {
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    std::weak_ptr<Client> weakClient = client;
    auto token = client->smartcard().smartcardStatus().observe(
        [weak, weakClient](platform::mivo::ClientStatus, platform::mivo::ClientStatus) {
            platform::async::executeOnMainThread([weak, weakClient] {
                auto self = weak.lock();
                auto observed = weakClient.lock();
                if (self && observed && self->isSessionClient(weakClient)) {
                    self->onSmartcardStatusChanged(observed);
                }
            });
        });
    platform::async::ObservationToken previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(smartcardObservation_, std::move(token));
    }
}

void MivoProtocolAdapter::onSmartcardStatusChanged(const std::shared_ptr<platform::mivo::Client> &client) {
    auto &smartcard = client->smartcard();
    QLOG_DEBUG(
        logger_,
        "mivoClient smartcard status changed to status: " +
            std::string(platform::mivo::clientStatusName(smartcard.smartcardStatus().value())));
    if (smartcard.smartcardStatus().value() == platform::mivo::ClientStatus::available) {
        QLOG_INFO(logger_, "Smartcard is available. Attaching smartcard");
        (void)smartcard.attach();
    }
}

void MivoProtocolAdapter::setupIdleTimeoutWarningHandler(const std::shared_ptr<platform::mivo::Client> &client) {
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    std::weak_ptr<Client> weakClient = client;
    client->registerIdleWarningHandler(
        [weak, weakClient](std::optional<std::chrono::system_clock::time_point> disconnectAt) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (!self->isSessionClient(weakClient)) {
                QLOG_INFO(self->logger_, "Idle warning of a replaced Mivo client ignored");
                return;
            }
            if (auto delegate = self->notificationHandlerDelegate_.lock()) {
                delegate->onHandleIdleWarningNotification(disconnectAt);
            }
        });
    QLOG_DEBUG(logger_, "Idle timeout handler registered");
}

void MivoProtocolAdapter::setupClientStatusChangeHandlers(const std::shared_ptr<platform::mivo::Client> &client) {
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    std::weak_ptr<Client> weakClient = client;
    auto token = client->status().observe(
        [weak, weakClient](platform::mivo::ClientStatus oldValue, platform::mivo::ClientStatus newValue) {
            platform::async::executeOnMainThread([weak, weakClient, oldValue, newValue] {
                auto self = weak.lock();
                auto observed = weakClient.lock();
                if (!self || !observed) {
                    return;
                }
                if (!self->isSessionClient(weakClient)) {
                    QLOG_INFO(self->logger_, "Status change of a replaced Mivo client ignored");
                    return;
                }
                QLOG_INFO(self->logger_, "mivoClient status changed called");
                self->onClientStatusChanged(observed, oldValue, newValue);
            });
        });
    platform::async::ObservationToken previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(clientStatusObservation_, std::move(token));
        observing_ = true;
    }
}

void MivoProtocolAdapter::onClientStatusChanged(
    const std::shared_ptr<platform::mivo::Client> &client,
    std::optional<platform::mivo::ClientStatus> oldValue,
    std::optional<platform::mivo::ClientStatus> newValue) {
    auto name = [](std::optional<platform::mivo::ClientStatus> status) {
        return status ? std::string(platform::mivo::clientStatusName(*status)) : std::string("nil");
    };
    QLOG_DEBUG(
        logger_,
        "MIVO client status changed to " + std::string(platform::mivo::clientStatusName(client->status().value())) +
            " [oldValue: " + name(oldValue) + ", newValue: " + name(newValue) + "]");
}

void MivoProtocolAdapter::startGatewayTokenRefresher(const std::shared_ptr<platform::mivo::Client> &client) {
    QLOG_DEBUG(logger_, "startGatewayTokenRefresher called");
    if (!gwTokenRefresherFactory_) {
        return;
    }
    auto config = protocolConfig();
    std::shared_ptr<ProtocolGatewayTokenRefresher> refresher;
    try {
        refresher = gwTokenRefresherFactory_->create(
            client->host(),
            client->webPort(),
            config->sessionTarget()->sessionId(),
            config->extensionData().value_or(std::string()),
            config->proxyConfig(),
            weak_from_this());
    } catch (...) {
        QLOG_ERROR(
            logger_,
            "Cannot start gateway token refresher: " + platform::core::describeFailure(std::current_exception()));
        return;
    }
    if (!refresher) {
        return;
    }
    // A refresher still stored runs on its own timer: stopped before it is replaced, so that schedules never pile up.
    stopGatewayTokenRefresher();
    {
        std::lock_guard lock(mutex_);
        gwTokenRefresher_ = refresher;
    }
    if (refresher->start()) {
        QLOG_INFO(logger_, "Gateway Token Refresher task started");
    } else {
        QLOG_ERROR(logger_, "Gateway Token Refresher task failed to start");
    }
}

void MivoProtocolAdapter::stopGatewayTokenRefresher() {
    std::shared_ptr<ProtocolGatewayTokenRefresher> refresher;
    {
        std::lock_guard lock(mutex_);
        refresher = std::exchange(gwTokenRefresher_, nullptr);
        if (refresher) {
            stoppingRefreshers_.push_back(refresher);
        }
    }
    if (!refresher) {
        return;
    }
    if (refresher->stop()) {
        QLOG_INFO(logger_, "Gateway Token Refresher task stopped");
    } else {
        QLOG_ERROR(logger_, "Gateway Token Refresher task failed to be stopped");
    }
    // Its schedule ends soon after (a request in flight is cancelled): until then the adapter counts it as running.
    platform::async::spawn(
        platform::async::ThreadPool::shared(),
        [weak = weak_from_this(), refresher]() -> platform::async::Task<void> {
            auto stopped = refresher->whenStopped();
            co_await std::move(stopped);
            if (auto self = weak.lock()) {
                {
                    std::lock_guard lock(self->mutex_);
                    std::erase(self->stoppingRefreshers_, refresher);
                }
                self->idle_.notify();
            }
        },
        logger_);
}

bool MivoProtocolAdapter::hasGatewayTokenRefresher() const {
    std::lock_guard lock(mutex_);
    return gwTokenRefresher_ != nullptr;
}

void MivoProtocolAdapter::onTokenReceived(const std::string &newToken) {
    QLOG_DEBUG(logger_, "onTokenReceived called");
    platform::async::executeOnMainThread([self = shared_from_this(), newToken] {
        if (auto client = self->mivoClient()) {
            (void)client->setExtensionData(newToken);
            QLOG_INFO(self->logger_, "New gateway token received and updated.");
        }
    });
}

// -- disconnection and release -----------------------------------------------------------------------------------

void MivoProtocolAdapter::onLibraryDisconnection(
    const std::weak_ptr<platform::mivo::Client> &client, std::uint32_t reason) {
    // A client released (by a close) or replaced before the library reported its end keeps its shortcuts until
    // they are unregistered here; the disconnection callback unregisters those of the client still held.
    if (auto ended = client.lock(); ended && !isCurrentClient(client)) {
        UnRegisterKeyboardShortcuts(ended);
    }
    if (isSessionClient(client)) {
        disconnectionCallback(reason);
    } else {
        QLOG_INFO(
            logger_,
            "Mivo disconnect callback of a replaced client ignored (reason: " + std::to_string(reason) + ", " +
                reasonEntry(reason).name + ")");
    }
    endLibrarySession();
}

void MivoProtocolAdapter::reportClosedDuringOpening() {
    if (state() == ProtocolState::disconnected) {
        return;
    }
    QLOG_INFO(logger_, "Mivo session closed while connecting");
    reportUnopenedSessionEnd(12); // DISCONNECT_BY_USER
}

void MivoProtocolAdapter::reportUnopenedSessionEnd(std::uint32_t reason) {
    const auto config = protocolConfig();
    const std::string transport = selectionName(librarySelection(config->transportSelection()));
    bool fallback = false;
    std::int64_t retries = 0;
    {
        std::lock_guard lock(mutex_);
        fallback = openingPolicy_.isFallbackConnection();
        retries = openingPolicy_.retriesBeforeFallback();
    }
    protocolStateMachine_->setState(ProtocolState::disconnecting, transport, fallback, static_cast<int>(retries));
    protocolStateMachine_->setState(
        ProtocolState::disconnected,
        transport,
        fallback,
        static_cast<int>(retries),
        std::make_shared<ProtocolDisconnectReason>(reasonEntry(reason).code, reason));
}

void MivoProtocolAdapter::disconnectionCallback(std::uint32_t mivoDisconnectReason) {
    const ReasonEntry entry = reasonEntry(mivoDisconnectReason);
    QLOG_INFO(
        logger_,
        "Mivo disconnect callback. reason(code: " + std::to_string(mivoDisconnectReason) +
            ", description: " + entry.name + ")");
    metricTracker_->stop();
    auto client = mivoClient();
    const std::string transport = transportTypeName(client);
    bool fallback = false;
    std::int64_t retries = 0;
    {
        std::lock_guard lock(mutex_);
        fallback = openingPolicy_.isFallbackConnection();
        retries = openingPolicy_.retriesBeforeFallback();
    }
    protocolStateMachine_->setState(ProtocolState::disconnecting, transport, fallback, static_cast<int>(retries));
    if (client) {
        UnRegisterKeyboardShortcuts(client);
    }
    // The plug-in is the main thread's: the webcam it attached is read there, ahead of a later connection's set-up.
    platform::async::executeOnMainThread([weak = weak_from_this(), plugin = avPlugin()] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto attachedWebcam = plugin ? plugin->getAttachedWebcamName() : std::nullopt;
        std::lock_guard lock(self->mutex_);
        self->lastWebcamName_ = std::move(attachedWebcam);
    });
    // The session is over: its refresher's schedule ends with it, also when the close never comes.
    stopGatewayTokenRefresher();
    protocolStateMachine_->setState(
        ProtocolState::disconnected,
        transport,
        fallback,
        static_cast<int>(retries),
        std::make_shared<ProtocolDisconnectReason>(entry.code, mivoDisconnectReason));
    releaseClientResources();
}

void MivoProtocolAdapter::closeSession() {
    if (state() == ProtocolState::disconnected) {
        QLOG_WARNING(logger_, "Mivo Protocol is already in disconnected state when closSession is called");
        return;
    }
    std::shared_ptr<PauseRace> pause;
    std::optional<std::uint32_t> failedOpening;
    {
        std::lock_guard lock(mutex_);
        ++closes_;
        pause = std::exchange(retryPause_, nullptr);
        if (std::exchange(openingFailed_, false)) {
            failedOpening = lastConnectErrorReason_;
        }
    }
    if (pause) {
        pause->finish(false);
    }
    if (failedOpening) {
        QLOG_INFO(
            logger_,
            "Mivo session closed after its opening failed on every endpoint (reason: " +
                std::to_string(*failedOpening) + ", " + reasonEntry(*failedOpening).name + ")");
        reportUnopenedSessionEnd(*failedOpening);
    }
    platform::async::executeOnMainThread([self = shared_from_this()] {
        if (auto client = self->mivoClient()) {
            client->disconnect();
        }
        self->releaseClientResources();
        self->stopGatewayTokenRefresher();
    });
}

void MivoProtocolAdapter::exitProtocolClient() {
    // A client held is connected or being connected (a released one is already being disconnected).
    if (mivoClient()) {
        closeSession();
    }
}

platform::async::Task<void> MivoProtocolAdapter::exitProtocolClientAsync() {
    auto self = shared_from_this();
    if (state() != ProtocolState::disconnected) {
        closeSession();
    }
    // The close stops the refresher on the main thread; here as well, for a caller elsewhere.
    stopGatewayTokenRefresher();
    auto idle = idle_.wait([this] {
        std::lock_guard lock(mutex_);
        return librarySessions_ == 0 && openings_ == 0 && stoppingRefreshers_.empty();
    });
    co_await std::move(idle);
    QLOG_INFO(logger_, "Mivo protocol client exited");
}

void MivoProtocolAdapter::releaseClientResources() {
    std::shared_ptr<Client> client;
    platform::async::ObservationToken observations[4];
    std::shared_ptr<MivoAVPlugin> avPlugin;
    std::shared_ptr<MivoFileStorage> fileStorage;
    std::shared_ptr<MivoPrinter> printer;
    {
        std::lock_guard lock(mutex_);
        isFirstDisplayLayoutUpdateReceived_ = false;
        client = std::move(mivoClient_);
        observations[0] = std::move(clientStatusObservation_);
        observations[1] = std::move(displayLayoutObservation_);
        observations[2] = std::move(displayStatusObservation_);
        observations[3] = std::move(smartcardObservation_);
        observing_ = false;
        avPlugin = fAvPlugin_;
        fileStorage = fFileStorage_;
        printer = fPrinter_;
    }
    for (auto &observation : observations) {
        observation.reset();
    }
    // The plug-ins stay until the next connection replaces them, but none of them keeps a client whose session is
    // over (nor its display): they drive the last connection's client, which is the one released here or one
    // released before.
    if (fileStorage) {
        fileStorage->releaseClient();
    }
    if (printer) {
        printer->releaseClient();
    }
    if (avPlugin) {
        // Main thread, behind the read of its attached webcam that a disconnection posted first.
        platform::async::executeOnMainThread([avPlugin] { avPlugin->releaseClient(); });
    }
    if (!client) {
        return;
    }
    QLOG_DEBUG(logger_, "Unmap display mappings");
    // Mappings are the main thread's: at once there, posted from the library's and the opening's threads.
    platform::async::executeOnMainThread([client, logger = logger_] {
        if (auto error = client->display().map({})) {
            QLOG_ERROR(logger, "Unable to unmap layout displays: " + error->description());
        }
    });
}

// -- layout requests and display mode ----------------------------------------------------------------------------

namespace {

// A library measure that is not negative (the library's -1 means unknown).
std::optional<std::uint64_t> measure(std::int64_t value) {
    return value < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(value));
}

} // namespace

std::optional<std::uint64_t> MivoProtocolAdapter::getStreamingLatency() {
    return getConnectToFirstFrameDuration();
}

std::optional<std::uint64_t> MivoProtocolAdapter::getLatency() {
    auto client = mivoClient();
    return client ? measure(client->info().statistics.latency) : std::nullopt;
}

std::optional<std::uint64_t> MivoProtocolAdapter::getFrameRate() {
    auto client = mivoClient();
    return client ? std::optional<std::uint64_t>(client->info().statistics.fps) : std::nullopt;
}

std::optional<std::uint64_t> MivoProtocolAdapter::getConnectToFirstFrameDuration() {
    auto client = mivoClient();
    return client ? measure(client->info().statistics.connectToFirstFrameDuration) : std::nullopt;
}

std::optional<std::uint64_t> MivoProtocolAdapter::getDisplayTopologySize() {
    auto delegate = displayLayoutChangeDelegate_.lock();
    auto layout = delegate ? delegate->getReceivedDisplayLayout() : nullptr;
    if (!layout) {
        return std::nullopt;
    }
    std::uint64_t total = 0;
    for (const auto &head : layout->heads) {
        if (head) {
            total += std::uint64_t{head->width} * std::uint64_t{head->height};
        }
    }
    return total;
}

} // namespace protocols
