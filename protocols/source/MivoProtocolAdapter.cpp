#include "protocols/MivoProtocolAdapter.h"

#include "protocols/MivoAVPlugin.h"
#include "protocols/MivoConversions.h"
#include "protocols/MivoFileStorage.h"
#include "protocols/MivoPrinter.h"
#include "protocols/MivoProtocolAdapterCustomChannel.h"
#include "protocols/ProtocolAdapterError.h"

#include "common/LogManager.h"
#include "common/StringExtensions.h"
#include "platform/async/CancellationError.h"
#include "platform/async/Continuation.h"
#include "platform/async/MainThread.h"
#include "platform/core/CallbackGuard.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/mivo/Display.h"
#include "platform/mivo/Keyboard.h"
#include "platform/mivo/Mivo.h"
#include "platform/mivo/Pointer.h"
#include "platform/mivo/Smartcard.h"
#include "platform/ui/FrameSurface.h"

#include <charconv>
#include <chrono>
#include <exception>

namespace protocols {

namespace {

using platform::mivo::Client;
using platform::mivo::MivoError;

// The library's transport selection of a configuration's: UDP 2, TCP 1, AUTO 0.
int librarySelection(ProtocolTransportSelection selection) {
    switch (selection) {
        case ProtocolTransportSelection::UDP:
            return 2;
        case ProtocolTransportSelection::TCP:
            return 1;
        case ProtocolTransportSelection::AUTO:
            return 0;
    }
    return 0;
}

// A library transport selection's name; |otherwise| for a value outside 0..2.
std::string selectionName(int selection, const char *otherwise = "(nil)") {
    switch (selection) {
        case 0:
            return "AUTO";
        case 1:
            return "WEBSOCKET";
        case 2:
            return "QUIC";
        default:
            return otherwise;
    }
}

// The name of the transport a connection uses (the connection information's 0 or 1).
std::string transportTypeName(const std::shared_ptr<Client> &client) {
    if (!client) {
        return "(nil)";
    }
    const auto type = client->info().transportType;
    return type == 0 ? "WEBSOCKET" : type == 1 ? "QUIC" : "(nil)";
}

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

std::string boolText(bool value) {
    return value ? "true" : "false";
}

// A coordinate as a decimal number that always shows a fraction: 1440.0, 0.5.
std::string decimal(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find_first_of(".en") == std::string::npos) {
        text += ".0";
    }
    return text;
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
            QLOG_ERROR(common::getLogger(), " MivoCocoa.probe returned False");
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
    return maxUnSuccessfulConnections_;
}

std::int64_t MivoProtocolAdapter::unSuccessfulConnections() const {
    std::lock_guard lock(mutex_);
    return unSuccessfulConnections_;
}

bool MivoProtocolAdapter::isFallbackConnection() const {
    std::lock_guard lock(mutex_);
    return isFallbackConnection_;
}

std::int64_t MivoProtocolAdapter::retriesBeforeFallback() const {
    std::lock_guard lock(mutex_);
    return retriesBeforeFallback_;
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

bool MivoProtocolAdapter::isClosedSince(const Opening &opening) const {
    std::lock_guard lock(mutex_);
    return closes_ != opening.closes;
}

bool MivoProtocolAdapter::isSessionClient(const std::weak_ptr<platform::mivo::Client> &client) const {
    std::lock_guard lock(mutex_);
    // By owner, so that a client already gone still compares.
    return !sessionClient_.owner_before(client) && !client.owner_before(sessionClient_);
}

void MivoProtocolAdapter::endOpening() {
    {
        std::lock_guard lock(mutex_);
        --openings_;
    }
    libraryIdle_.notify_all();
}

void MivoProtocolAdapter::endLibrarySession() {
    {
        std::lock_guard lock(mutex_);
        --librarySessions_;
    }
    libraryIdle_.notify_all();
}

void MivoProtocolAdapter::resetConnectionAttempts() {
    std::lock_guard lock(mutex_);
    unSuccessfulConnections_ = 0;
    isFallbackConnection_ = false;
    retriesBeforeFallback_ = 0;
    lastConnectErrorCode_ = "-1";
    lastConnectErrorMessage_.clear();
}

platform::async::Task<void> MivoProtocolAdapter::openSessionAsync() {
    auto self = shared_from_this();
    struct Counted {
        MivoProtocolAdapter *adapter;
        ~Counted() { adapter->endOpening(); }
    };
    {
        std::lock_guard lock(mutex_);
        ++openings_;
        // Whatever an earlier opening connected is replaced from here on, also before this one stores a client.
        sessionClient_.reset();
    }
    Counted counted{this};
    QLOG_DEBUG(logger_, "Mivo Protocol Adapter openSession called");
    if (mivoClient()) {
        QLOG_WARNING(logger_, "MivoClient is not nil when openSessionAsync is called");
        releaseClientResources();
    }
    const auto &init = *initProtocolConfig_;
    std::vector<ProtocolConnectionEndpoint> endpoints = init.extendedEndpoints();
    if (endpoints.empty()) {
        {
            std::lock_guard lock(mutex_);
            maxUnSuccessfulConnections_ = 2;
        }
        auto endpointOf = [&](ProtocolTransportType transport) {
            return ProtocolConnectionEndpoint{
                transport,
                false,
                init.host(),
                init.port(),
                init.webUrlPath().value_or(std::string()),
                init.webPort(),
                init.sessionTarget()->sessionId(),
                init.sessionTarget()->authToken(),
                ProtocolIpVersion::Ipv4,
                init.extensionData().value_or(std::string())};
        };
        const auto selection = init.transportSelection();
        if (selection != ProtocolTransportSelection::TCP) {
            endpoints.push_back(endpointOf(ProtocolTransportType::Quic));
        }
        if (selection != ProtocolTransportSelection::UDP) {
            endpoints.push_back(endpointOf(ProtocolTransportType::WebSocket));
        }
    }
    resetConnectionAttempts();
    Opening opening;
    {
        std::lock_guard lock(mutex_);
        opening.closes = closes_;
    }
    auto lastFailure = [this] {
        std::lock_guard lock(mutex_);
        return ProtocolAdapterError::connectFailed(lastConnectErrorCode_, lastConnectErrorMessage_);
    };
    // A close stopped the opening: no session of it has connected, so the library reports no end of it.
    auto closedFailure = [&] {
        if (!opening.connectedAfterClose->load()) {
            reportClosedDuringOpening();
        }
        return lastFailure();
    };
    if (endpoints.empty()) {
        throw lastFailure();
    }
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        const ProtocolConnectionEndpoint &endpoint = endpoints[i];
        if (isClosedSince(opening)) {
            QLOG_WARNING(logger_, "Mivo openSession stopped: the session was closed");
            throw closedFailure();
        }
        auto config = std::make_shared<MivoProtocolConfiguration>(init);
        config->setHost(endpoint.host);
        config->setPort(endpoint.port);
        config->setWebUrlPath(endpoint.webUrlPath);
        config->setWebPort(endpoint.webPort);
        config->setSessionTarget(
            std::make_shared<ProtocolSessionConfiguration>(endpoint.sessionID, endpoint.authToken));
        config->setExtensionData(endpoint.extensionData);
        config->setIsZentroGateway(endpoint.isZentroGateway);
        config->setTransportSelection(
            endpoint.transport == ProtocolTransportType::Quic ? ProtocolTransportSelection::UDP
                                                              : ProtocolTransportSelection::TCP);
        {
            std::lock_guard lock(mutex_);
            protocolConfig_ = config;
        }
        auto client = createMivoClient(
            config->transportSelection(),
            config->clientName(),
            config->host(),
            config->port(),
            config->webUrlPath(),
            config->webPort(),
            config->certificateStore(),
            config->proxyConfig(),
            config->customChannels());
        bool closed = false;
        {
            // Checked and stored at once: a close either sees this client (and disconnects it) or stops the opening.
            std::lock_guard lock(mutex_);
            closed = closes_ != opening.closes;
            if (!closed) {
                mivoClient_ = client;
                sessionClient_ = client;
            }
        }
        if (closed) {
            QLOG_WARNING(logger_, "Mivo openSession stopped: the session was closed");
            throw closedFailure();
        }
        std::exception_ptr failure;
        try {
            // Tasks are made before their co_await: g++ 12 destroys the arguments of a call inside one twice.
            auto attempt = connectAsync(opening);
            co_await std::move(attempt);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            QLOG_INFO(logger_, "** ConnectAsync succeeded for endpoint: " + endpoint.description() + " **");
            co_return;
        }
        bool wasFallback = false;
        std::int64_t retries = 0;
        {
            std::lock_guard lock(mutex_);
            wasFallback = isFallbackConnection_;
            retries = retriesBeforeFallback_;
        }
        QLOG_WARNING(
            logger_,
            "** ConnectAsync failed for endpoint: " + endpoint.description() +
                ", isFallback: " + boolText(wasFallback) + ", retriesBeforeFallback: " + std::to_string(retries) +
                ", Error: " + platform::core::describeFailure(failure) + " **");
        if (isClosedSince(opening)) {
            // The close released the client it saw; one stored after it is never kept. No fallback follows, so
            // the end is reported with the counters of the attempt the close stopped.
            abandonOpening(opening, client);
            throw closedFailure();
        }
        {
            std::lock_guard lock(mutex_);
            isFallbackConnection_ = true;
            ++retriesBeforeFallback_;
        }
        if (i + 1 == endpoints.size()) {
            throw lastFailure();
        }
    }
}

void MivoProtocolAdapter::abandonOpening(const Opening &, const std::shared_ptr<platform::mivo::Client> &client) {
    QLOG_WARNING(logger_, "Mivo openSession stopped: the session was closed");
    std::shared_ptr<Client> dropped;
    {
        std::lock_guard lock(mutex_);
        if (mivoClient_ == client) {
            dropped = std::move(mivoClient_);
        }
    }
    if (dropped) {
        dropped->disconnect();
    }
}

std::shared_ptr<platform::mivo::Client> MivoProtocolAdapter::createMivoClient(
    ProtocolTransportSelection transport,
    const std::string &clientName,
    const std::string &host,
    std::uint16_t port,
    const std::optional<std::string> &webUrlPath,
    std::uint16_t webPort,
    const std::optional<std::string> &certificateStore,
    const std::shared_ptr<ProtocolProxyConfiguration> &proxyConfig,
    const std::vector<ProtocolCustomChannel> &customChannels) {
    std::optional<platform::mivo::ProxyConfig> proxy;
    if (proxyConfig) {
        switch (proxyConfig->proxyType()) {
            case ProtocolProxyType::System:
                proxy = platform::mivo::ProxyConfig{platform::mivo::ProxyConfig::kSystem, {}, 0, {}, {}};
                break;
            case ProtocolProxyType::Custom:
                proxy = platform::mivo::ProxyConfig{
                    platform::mivo::ProxyConfig::kCustom,
                    proxyConfig->proxyHost().value_or(std::string()),
                    proxyConfig->proxyPort().value_or(0),
                    proxyConfig->proxyUsername(),
                    proxyConfig->proxyPassword()};
                break;
            case ProtocolProxyType::NoProxy:
                break;
        }
    }
    {
        std::lock_guard lock(mutex_);
        mivoProxyConfig_ = proxy;
    }
    auto client = Client::create(
        clientName,
        host,
        webPort,
        port,
        librarySelection(transport),
        proxy,
        webUrlPath.value_or(std::string()),
        {},
        certificateStore,
        10000);
    if (!client) {
        QLOG_ERROR(logger_, "Could not create MivoCocoaClient since MivoCocoaClient returned as nil");
        throw ProtocolAdapterError::nullReference("MivoCocoaClient");
    }
    // A replaced client's channels still report (its session's end closes them): they must not reach the viewer.
    auto isCurrent = [weak = weak_from_this(), weakClient = std::weak_ptr<Client>(client)] {
        auto self = weak.lock();
        if (!self || self->isSessionClient(weakClient)) {
            return true;
        }
        QLOG_INFO(self->logger_, "Custom channel report of a replaced Mivo client ignored");
        return false;
    };
    std::vector<std::shared_ptr<platform::mivo::CustomChannel>> channels;
    channels.reserve(customChannels.size());
    for (const auto &channel : customChannels) {
        channels.push_back(std::make_shared<MivoProtocolAdapterCustomChannel>(
            channel.namespace_, channel.name, customChannelDelegate_, isCurrent));
    }
    client->setCustomChannels(std::move(channels));
    return client;
}

platform::async::Task<void> MivoProtocolAdapter::connectAsync(Opening opening) {
    auto client = mivoClient();
    if (!client) {
        throw ProtocolAdapterError::nullReference("MivoCocoaClient");
    }
    QLOG_INFO(logger_, "Mivo Protocol Adapter connecting...");
    bool fallback = false;
    std::int64_t retries = 0;
    {
        std::lock_guard lock(mutex_);
        fallback = isFallbackConnection_;
        retries = retriesBeforeFallback_;
    }
    protocolStateMachine_->setState(
        ProtocolState::connecting, selectionName(client->transportSelection()), fallback, static_cast<int>(retries));
    auto config = protocolConfig();
    platform::mivo::SessionTarget target{config->sessionTarget()->sessionId(), config->sessionTarget()->authToken()};
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    // The handler knows its client: the end of a session that a later client replaced must not end that one's.
    Client::DisconnectionHandler handler = [weak, weakClient = std::weak_ptr<Client>(client)](std::uint32_t reason) {
        if (auto self = weak.lock()) {
            self->onLibraryDisconnection(weakClient, reason);
        }
    };
    auto connecting = connectAsync(std::move(target), config->extensionData(), std::move(handler));
    auto error = co_await std::move(connecting);
    const int selection = client->transportSelection();
    if (!error) {
        if (isClosedSince(opening)) {
            // Connected as the session was closed: the close's disconnect ends this session, and the library
            // reports its end.
            opening.connectedAfterClose->store(true);
            QLOG_WARNING(logger_, "Mivo Connect succeeded after the session was closed");
            std::lock_guard lock(mutex_);
            throw ProtocolAdapterError::connectFailed(lastConnectErrorCode_, lastConnectErrorMessage_);
        }
        onConnectSucceed(client, selection, opening);
        co_return;
    }
    auto failed = onConnectFailed(std::move(*error), selection, opening);
    co_await std::move(failed);
}

platform::async::Task<std::optional<platform::mivo::MivoError>> MivoProtocolAdapter::connectAsync(
    platform::mivo::SessionTarget target,
    std::optional<std::string> extensionData,
    platform::mivo::Client::DisconnectionHandler disconnectionHandler) {
    using Result = std::optional<MivoError>;
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    auto start = [&](platform::async::Continuation<Result> c) {
        {
            std::lock_guard lock(mutex_);
            ++openingsOnMainThread_;
        }
        platform::async::executeOnMainThread([weak,
                                              c,
                                              target = std::move(target),
                                              extensionData = std::move(extensionData),
                                              handler = std::move(disconnectionHandler)]() mutable {
            auto self = weak.lock();
            if (!self) {
                c.resume(Result(MivoError(static_cast<MivoError::Code>(-1), "MivoClient is nil")));
                return;
            }
            std::shared_ptr<Client> client;
            {
                std::lock_guard lock(self->mutex_);
                --self->openingsOnMainThread_;
                client = self->mivoClient_;
                if (client) {
                    ++self->librarySessions_;
                }
            }
            if (!client) {
                QLOG_ERROR(self->logger_, "MivoClient in nil in connectAysnc");
                c.resume(Result(MivoError(static_cast<MivoError::Code>(-1), "MivoClient is nil")));
                return;
            }
            // A failed attempt has no session: its completion is the library's last word on it.
            client->connectAsync(
                std::move(target),
                std::move(extensionData),
                std::nullopt,
                std::move(handler),
                [c, weak](std::optional<MivoError> error) {
                    if (error) {
                        if (auto adapter = weak.lock()) {
                            adapter->endLibrarySession();
                        }
                    }
                    c.resume(std::move(error));
                });
        });
    };
    co_return co_await platform::async::withContinuation<Result>(std::move(start));
}

void MivoProtocolAdapter::onConnectSucceed(
    const std::shared_ptr<platform::mivo::Client> &client, int transportSelection, Opening opening) {
    const std::string transport = selectionName(transportSelection);
    QLOG_INFO(logger_, "== Mivo Connect Succeeded (SelectedTransport: " + transport + " ==");
    metricTracker_->start();
    platform::async::executeOnMainThread([self = shared_from_this(), client, transport, opening] {
        {
            // A close in between released this client: nothing here may bring it back or report it connected.
            std::lock_guard lock(self->mutex_);
            if (self->closes_ != opening.closes || self->mivoClient_ != client) {
                QLOG_WARNING(self->logger_, "Mivo connection not completed: the session was closed");
                return;
            }
        }
        self->resetConnectionAttempts();
        if (auto extension = client->extensionData()) {
            self->extractReconnectInfo(*extension);
        }
        if (self->protocolConfig()->isZentroGateway()) {
            self->startGatewayTokenRefresher(client);
        }
        self->setupHandlers();
        self->protocolStateMachine_->setState(
            ProtocolState::connected, transport, self->isFallbackConnection(), int(self->retriesBeforeFallback()));
        try {
            self->requestNewLayout(false);
        } catch (...) {
            QLOG_ERROR(
                self->logger_,
                "requestNewLayout in OnConnectSucceed failed: " +
                    platform::core::describeFailure(std::current_exception()));
        }
    });
}

platform::async::Task<void>
MivoProtocolAdapter::onConnectFailed(platform::mivo::MivoError error, int transportSelection, Opening opening) {
    const std::string transport = selectionName(transportSelection, "WEBSOCKET");
    const std::string code = std::to_string(error.code());
    const std::string message = error.description();
    QLOG_WARNING(
        logger_,
        "== Mivo Connect Failed (SelectedTransport: " + transport + ", Error(code: " + code + ", message: " + message +
            ")) ==");
    std::int64_t attempts = 0;
    std::int64_t limit = 0;
    bool fallback = false;
    std::int64_t retries = 0;
    {
        std::lock_guard lock(mutex_);
        lastConnectErrorCode_ = code;
        lastConnectErrorMessage_ = message;
        attempts = ++unSuccessfulConnections_;
        limit = maxUnSuccessfulConnections_;
        fallback = isFallbackConnection_;
        retries = retriesBeforeFallback_;
    }
    if (isClosedSince(opening)) {
        QLOG_WARNING(logger_, "Mivo Connect not tried again: the session was closed");
        throw ProtocolAdapterError::connectFailed(code, message);
    }
    if (attempts < limit) {
        QLOG_WARNING(
            logger_, "Mivo Connect failed (code: " + code + ", message: " + message + "), will try again after 1 sec");
        // The pause: the clock's timer or a close ends it, whichever comes first. Once the timer is set, another
        // thread may resume and end this frame: the start function touches nothing of it after that.
        auto start = [adapter = this, closes = opening.closes](platform::async::Continuation<bool> c) {
            auto *self = adapter;
            const auto since = closes;
            auto pause = std::make_shared<PauseRace>(std::move(c));
            bool closed = false;
            {
                std::lock_guard lock(self->mutex_);
                closed = self->closes_ != since;
                if (!closed) {
                    self->retryPause_ = pause;
                }
            }
            if (closed) {
                pause->finish(false);
                return;
            }
            (void)self->clock_.scheduleAfter(std::chrono::seconds(1), [pause] { pause->finish(true); });
        };
        const bool elapsed = co_await platform::async::withContinuation<bool>(std::move(start));
        if (!elapsed) {
            throw platform::async::CancellationError();
        }
        renewClient(opening, code, message);
        auto retry = connectAsync(opening);
        co_await std::move(retry);
        co_return;
    }
    QLOG_ERROR(
        logger_,
        "Mivo Connect failed after " + std::to_string(attempts) + " attempts (code: " + code + ", message: " + message +
            ")");
    protocolStateMachine_->notifyEvent(std::make_shared<ProtocolEventNotification>(
        ProtocolEvent::connectAttemptFailed, transport, fallback, static_cast<int>(retries), message));
    throw ProtocolAdapterError::connectFailed(code, message);
}

void MivoProtocolAdapter::renewClient(const Opening &opening, const std::string &code, const std::string &message) {
    // The library's client connects once: the retry goes through a new client of the same endpoint.
    auto config = protocolConfig();
    auto client = createMivoClient(
        config->transportSelection(),
        config->clientName(),
        config->host(),
        config->port(),
        config->webUrlPath(),
        config->webPort(),
        config->certificateStore(),
        config->proxyConfig(),
        config->customChannels());
    std::lock_guard lock(mutex_);
    if (closes_ != opening.closes) {
        throw ProtocolAdapterError::connectFailed(code, message);
    }
    sessionClient_ = client;
    mivoClient_ = std::move(client);
}

// -- reconnect information ---------------------------------------------------------------------------------------

void MivoProtocolAdapter::extractReconnectInfo(const std::string &serverExtensionString) {
    if (common::isEmptyOrWhitesapce(serverExtensionString)) {
        QLOG_DEBUG(logger_, "Server extension data is empty and cannot be used to extract reconnect Info");
        return;
    }
    platform::foundation::Value root;
    try {
        root = platform::foundation::readJson(serverExtensionString);
    } catch (const std::exception &) {
        QLOG_WARNING(logger_, "serverExtension data could not be deserialized");
        return;
    }
    const auto *object = root.ifObject();
    if (object == nullptr) {
        QLOG_WARNING(logger_, "serverExtension data could not be deserialized");
        return;
    }
    const auto *info = root.find("reconnectInfo");
    if (object->empty() || info == nullptr) {
        QLOG_DEBUG(logger_, "serverExtension data does not have reconnectInfo");
        return;
    }
    if (info->ifObject() == nullptr) {
        QLOG_WARNING(logger_, "reconnectInfo could not be converted to dictionary");
        return;
    }
    bool enabled = false;
    std::int64_t timeout = 0;
    {
        std::lock_guard lock(mutex_);
        if (const auto *value = info->find("reconnectEnabled")) {
            reconnectEnabled_ = value->ifBool() != nullptr && *value->ifBool();
        }
        if (const auto *value = info->find("reconnectTimeout")) {
            reconnectTimeout_ = value->ifInteger() != nullptr ? *value->ifInteger() : 0;
        }
        if (const auto *value = info->find("reconnectToken")) {
            reconnectToken_ = value->ifString() != nullptr ? *value->ifString() : std::string();
        }
        enabled = reconnectEnabled_;
        timeout = reconnectTimeout_;
    }
    QLOG_INFO(
        logger_,
        "ReconnectInfo extracted from server extension data (enabled: " + boolText(enabled) +
            ", timeOut: " + std::to_string(timeout) + ")");
}

// -- handlers ----------------------------------------------------------------------------------------------------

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
    std::shared_ptr<AVPlugin> previousAvPlugin;
    std::shared_ptr<FileStorage> previousFileStorage;
    std::shared_ptr<Printer> previousPrinter;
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

void MivoProtocolAdapter::setupDisplayHandlers(const std::shared_ptr<platform::mivo::Client> &client) {
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    std::weak_ptr<Client> weakClient = client;
    auto layoutToken =
        client->display().layout().observe([weak, weakClient](
                                               const std::optional<platform::mivo::DisplayLayout> &,
                                               const std::optional<platform::mivo::DisplayLayout> &newValue) {
            platform::async::executeOnMainThread([weak, weakClient, newValue] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                // A replaced client's layout would be mapped onto the current client's display.
                if (!self->isSessionClient(weakClient)) {
                    QLOG_INFO(self->logger_, "Layout change of a replaced Mivo client ignored");
                    return;
                }
                QLOG_INFO(self->logger_, "mivoClient layout changed called");
                self->onDisplayLayoutChanged(newValue);
            });
        });
    auto statusToken = client->display().displayStatus().observe(
        [weak, weakClient](platform::mivo::StreamingStatus, platform::mivo::StreamingStatus) {
            platform::async::executeOnMainThread([weak, weakClient] {
                auto self = weak.lock();
                auto observed = weakClient.lock();
                if (self && observed && self->isSessionClient(weakClient)) {
                    self->onDisplayStatusChanged(observed);
                }
            });
        });
    platform::async::ObservationToken previousLayout;
    platform::async::ObservationToken previousStatus;
    {
        std::lock_guard lock(mutex_);
        previousLayout = std::exchange(displayLayoutObservation_, std::move(layoutToken));
        previousStatus = std::exchange(displayStatusObservation_, std::move(statusToken));
        observing_ = true;
    }
}

void MivoProtocolAdapter::onDisplayStatusChanged(const std::shared_ptr<platform::mivo::Client> &client) {
    QLOG_INFO(logger_, "mivoClient display status changed called");
    if (client->display().displayStatus().value() == platform::mivo::StreamingStatus::active) {
        QLOG_INFO(logger_, "mivoClient display Status changed to ACTIVE");
    }
}

// -- keyboard shortcuts ------------------------------------------------------------------------------------------

namespace {

constexpr ProtocolShortcutType kShortcutOrder[] = {
    ProtocolShortcutType::ControlAltShift,
    ProtocolShortcutType::ControlAlt,
    ProtocolShortcutType::ControlShift,
    ProtocolShortcutType::ShiftAlt};

platform::mivo::Shortcut libraryShortcut(ProtocolShortcutType type, const std::string &key) {
    platform::mivo::Shortcut shortcut;
    for (auto &name : keyItemNames(type, key)) {
        shortcut.items.push_back({std::move(name), 4});
    }
    return shortcut;
}

void callShortcutDelegate(
    ProtocolKeyboardShortcutDelegate &delegate, ProtocolShortcutType type, const std::string &key) {
    switch (type) {
        case ProtocolShortcutType::ControlAltShift:
            delegate.onControlAltShiftAndKeyShortcut(key);
            break;
        case ProtocolShortcutType::ControlAlt:
            delegate.onControlAltAndKeyShortcut(key);
            break;
        case ProtocolShortcutType::ControlShift:
            delegate.onControlShiftAndKeyShortcut(key);
            break;
        case ProtocolShortcutType::ShiftAlt:
            delegate.onShiftAltAndKeyShortcut(key);
            break;
    }
}

} // namespace

void MivoProtocolAdapter::RegisterKeyboardShortcuts(const std::shared_ptr<platform::mivo::Client> &client) {
    if (shortcutsMap_.empty()) {
        return;
    }
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    for (const auto type : kShortcutOrder) {
        const auto entry = shortcutsMap_.find(type);
        if (entry == shortcutsMap_.end()) {
            continue;
        }
        for (const auto &key : entry->second) {
            (void)client->keyboard().registerShortcut(libraryShortcut(type, key), [weak, type, key] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                QLOG_DEBUG(self->logger_, logPrefix(type) + key + " shortcut pressed");
                if (auto delegate = self->keyboardShortcutDelegate_.lock()) {
                    callShortcutDelegate(*delegate, type, key);
                }
            });
            QLOG_DEBUG(logger_, logPrefix(type) + key + " shortcut registered");
        }
    }
}

void MivoProtocolAdapter::UnRegisterKeyboardShortcuts(const std::shared_ptr<platform::mivo::Client> &client) {
    if (shortcutsMap_.empty()) {
        return;
    }
    for (const auto type : kShortcutOrder) {
        const auto entry = shortcutsMap_.find(type);
        if (entry == shortcutsMap_.end()) {
            continue;
        }
        for (const auto &key : entry->second) {
            (void)client->keyboard().unregisterShortcut(libraryShortcut(type, key));
            QLOG_DEBUG(logger_, logPrefix(type) + key + " shortcut unregistered");
        }
    }
}

bool MivoProtocolAdapter::triggerShortcut(ProtocolShortcutType type, const std::string &key) {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil, cannot trigger shortcut " + std::string(description(type)) + "+" + key);
        return false;
    }
    (void)client->keyboard().triggerShortcut(libraryShortcut(type, key));
    return true;
}

// -- gateway token -----------------------------------------------------------------------------------------------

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
    }
    if (!refresher) {
        return;
    }
    if (refresher->stop()) {
        QLOG_INFO(logger_, "Gateway Token Refresher task stopped");
    } else {
        QLOG_ERROR(logger_, "Gateway Token Refresher task failed to be stopped");
    }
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
    const auto config = protocolConfig();
    const std::string transport = selectionName(librarySelection(config->transportSelection()));
    bool fallback = false;
    std::int64_t retries = 0;
    {
        std::lock_guard lock(mutex_);
        fallback = isFallbackConnection_;
        retries = retriesBeforeFallback_;
    }
    QLOG_INFO(logger_, "Mivo session closed while connecting");
    protocolStateMachine_->setState(ProtocolState::disconnecting, transport, fallback, static_cast<int>(retries));
    protocolStateMachine_->setState(
        ProtocolState::disconnected,
        transport,
        fallback,
        static_cast<int>(retries),
        std::make_shared<ProtocolDisconnectReason>(ProtocolDisconnectReasonCode::DisconnectByUser, 12));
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
        fallback = isFallbackConnection_;
        retries = retriesBeforeFallback_;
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
    {
        std::lock_guard lock(mutex_);
        ++closes_;
        pause = std::exchange(retryPause_, nullptr);
    }
    if (pause) {
        pause->finish(false);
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
    bool idle = false;
    {
        std::unique_lock lock(mutex_);
        idle = libraryIdle_.wait_for(lock, std::chrono::seconds(5), [this] {
            return librarySessions_ == 0 && openings_ == openingsOnMainThread_;
        });
    }
    if (idle) {
        QLOG_INFO(logger_, "Mivo protocol client exited");
    } else {
        QLOG_WARNING(logger_, "Mivo protocol client exit: a session did not end within 5 s");
    }
}

void MivoProtocolAdapter::releaseClientResources() {
    std::shared_ptr<Client> client;
    platform::async::ObservationToken observations[4];
    {
        std::lock_guard lock(mutex_);
        isFirstDisplayLayoutUpdateReceived_ = false;
        client = std::move(mivoClient_);
        observations[0] = std::move(clientStatusObservation_);
        observations[1] = std::move(displayLayoutObservation_);
        observations[2] = std::move(displayStatusObservation_);
        observations[3] = std::move(smartcardObservation_);
        observing_ = false;
    }
    for (auto &observation : observations) {
        observation.reset();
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

void MivoProtocolAdapter::requestNewLayout(bool multiScreens) {
    auto client = mivoClient();
    if (!client) {
        QLOG_DEBUG(logger_, "requestNewLayout cannot be made since MIVO Client is nil");
        return;
    }
    const ProtocolState current = state();
    if (current == ProtocolState::disconnecting || current == ProtocolState::disconnected) {
        QLOG_WARNING(
            logger_,
            "requestNewLayout cannot be sent since protocol state: " + std::string(description(current)) +
                " is invalid");
        return;
    }
    auto delegate = displayLayoutChangeDelegate_.lock();
    auto pair = delegate ? delegate->getDisplayLayoutPair(multiScreens) : nullptr;
    if (!pair || !pair->displayLayout) {
        throw ProtocolAdapterError::requestToplogyFailed(
            "requestNewLayout cannot be made since returned screens displayLayot is nil");
    }
    if (pair->displayLayout->heads.empty()) {
        throw ProtocolAdapterError::requestToplogyFailed("List of display heads is empty");
    }
    client->display().setImageScaling(pair->displayScaling ? 1 : 0);
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    platform::async::executeOnMainThread([weak, client, layout = pair->displayLayout] {
        if (auto self = weak.lock()) {
            self->sendRequestNewLayout(client->display(), *layout);
        }
    });
    delegate->onDisplayLayoutRequested();
}

void MivoProtocolAdapter::sendRequestNewLayout(platform::mivo::Display &display, const DisplayLayout &newLayout) {
    auto converted = toMivoCocoaDisplayLayout(newLayout);
    if (!converted) {
        QLOG_ERROR(logger_, "sendRequestNewLayout failed since converting displayLayout to MIVO displayLayout failed");
        return;
    }
    const std::string text = toString(*converted);
    QLOG_DEBUG(logger_, "*** MIVO Requested Layout: " + text + " ***");
    (void)display.requestLayout(*converted);
    const int scaling = display.imageScaling();
    const char *scalingName = scaling == 0 ? "NOSCALING" : scaling == 1 ? "SCALING" : "UNKNOWN";
    QLOG_INFO(
        logger_,
        "==> MIVO Protocol Layout Requested (protocol state = " + std::string(description(state())) +
            ", display.imageScaling = " + scalingName + ") <==\n" + text);
}

bool MivoProtocolAdapter::isInHighDpiMode() {
    auto client = mivoClient();
    return client && state() == ProtocolState::streaming && client->display().imageScaling() == 1;
}

std::optional<platform::ui::Size> MivoProtocolAdapter::getMaxDisplayResolution() {
    auto client = mivoClient();
    if (!client) {
        return std::nullopt;
    }
    const auto caps = client->display().caps();
    if (caps.max_head_width != 0 && caps.max_head_height != 0) {
        return platform::ui::Size{static_cast<double>(caps.max_head_width), static_cast<double>(caps.max_head_height)};
    }
    QLOG_INFO(
        logger_,
        "The max caps width " + std::to_string(caps.max_head_width) + " or height " +
            std::to_string(caps.max_head_height) + " from mivo has zero value, returning nil for max size.");
    return std::nullopt;
}

std::optional<std::uint32_t> MivoProtocolAdapter::getMaxHeads() {
    auto client = mivoClient();
    if (!client) {
        return std::nullopt;
    }
    return client->display().caps().max_heads;
}

bool MivoProtocolAdapter::setDisplayMode(bool bestQuality) {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil");
        return false;
    }
    client->display().setStreamingMode(bestQuality ? 1 : 0);
    return true;
}

std::optional<bool> MivoProtocolAdapter::isDisplayModeBestQuality() {
    auto client = mivoClient();
    if (client && state() == ProtocolState::streaming) {
        return client->display().streamingMode() == 1;
    }
    QLOG_ERROR(logger_, "MivoClient is nil");
    return std::nullopt;
}

// -- received layouts and mapping --------------------------------------------------------------------------------

void MivoProtocolAdapter::onDisplayLayoutChanged(const std::optional<platform::mivo::DisplayLayout> &newLayout) {
    const ProtocolState current = state();
    if (current == ProtocolState::disconnecting || current == ProtocolState::disconnected) {
        QLOG_INFO(logger_, "Layout changed callback when protocol status is disconnected");
        return;
    }
    if (!newLayout) {
        QLOG_WARNING(logger_, "MIVO client layout change called, but layout is nil");
        return;
    }
    QLOG_DEBUG(logger_, "*** MIVO Received Layout : " + toString(*newLayout));
    if (newLayout->heads().empty()) {
        QLOG_INFO(logger_, "MIVO client layout changed while layout heads count is zero");
        return;
    }
    std::weak_ptr<MivoProtocolAdapter> weak = weak_from_this();
    platform::async::executeOnMainThread([weak, layout = *newLayout] {
        if (auto self = weak.lock()) {
            self->onDisplayLayoutReceived(layout);
        }
    });
}

void MivoProtocolAdapter::onDisplayLayoutReceived(const platform::mivo::DisplayLayout &layout) {
    auto displayLayout = toDisplayLayout(layout);
    auto delegate = displayLayoutChangeDelegate_.lock();
    if (!delegate) {
        return;
    }
    auto windows = delegate->onDisplayLayoutReceivedFromProtocol(displayLayout);
    if (windows.empty()) {
        QLOG_WARNING(logger_, "onDisplayLayoutReceivedFromProtocol failed");
        delegate->onReceivedDisplayLayoutUpdated(false);
        return;
    }
    auto client = mivoClient();
    if (!client) {
        QLOG_WARNING(logger_, "MivoClient is nil when onDisplayLayoutChanged called");
        delegate->onReceivedDisplayLayoutUpdated(false);
        return;
    }
    std::vector<platform::mivo::DisplayMapping> mappings;
    std::string mappingText;
    std::uint32_t k = 0;
    for (const auto &window : windows) {
        if (!window) {
            continue;
        }
        auto head = window->getReceivedDisplayHead();
        const std::string screenName = window->getScreenName();
        if (!head) {
            QLOG_ERROR(
                logger_,
                "Controller[" + screenName + "] displayHead is not assigned after onDisplayLayoutReceivedFromProtocol");
            continue;
        }
        const auto origin = window->getScreenOrigin();
        auto surface = std::dynamic_pointer_cast<platform::ui::FrameSurface>(window->getStreamingView());
        if (!surface) {
            QLOG_ERROR(
                logger_,
                "Controller [" + screenName + "] StreamingView is null after onDisplayLayoutReceivedFromProtocol");
            continue;
        }
        // The window shows the head it was assigned, wherever it stands in the list: a skipped window before it
        // must not shift it onto its neighbour's head.
        const auto headIndex = head->receivedIndex >= 0 ? static_cast<std::uint32_t>(head->receivedIndex) : k;
        mappings.push_back({surface, headIndex});
        const auto width = static_cast<std::uint32_t>(surface->frame().size.width);
        const auto height = static_cast<std::uint32_t>(surface->frame().size.height);
        if (k > 0) {
            mappingText += ",\n";
        }
        mappingText += "\thead[" + std::to_string(headIndex) + "] {name: " + head->name +
                       ", props: " + head->toString() + "} is MAPPED to taregetController[" + std::to_string(k) +
                       "] { screenName: " + screenName + ", screenOrigin: (" + decimal(origin.x) + ", " +
                       decimal(origin.y) + "),  width: " + std::to_string(width) +
                       ", height: " + std::to_string(height) + " }";
        ++k;
    }
    QLOG_INFO(
        logger_,
        "==> MIVO Protocol Layout Received (protocol state = " + std::string(description(state())) +
            " <==\nDisplayLayout:\n" + toString(layout) + "\nContentViewMapping:\n" + mappingText);
    if (auto error = client->display().map(mappings)) {
        delegate->onReceivedDisplayLayoutUpdated(false);
        QLOG_ERROR(logger_, "Unable to map layout displays: " + error->description());
        return;
    }
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = !std::exchange(isFirstDisplayLayoutUpdateReceived_, true);
    }
    if (first) {
        onDisplayChannelReady();
    }
    delegate->onReceivedDisplayLayoutUpdated(true);
}

void MivoProtocolAdapter::onDisplayChannelReady() {
    QLOG_DEBUG(logger_, "onDisplayChannelReady called.");
    auto client = mivoClient();
    if (!client) {
        QLOG_WARNING(logger_, "Could not set protocol state to Streaming as mivoClient is nil.");
    } else {
        QLOG_INFO(logger_, "Protocol state is set to Streaming");
        protocolStateMachine_->setState(
            ProtocolState::streaming,
            transportTypeName(client),
            isFallbackConnection(),
            static_cast<int>(retriesBeforeFallback()));
    }
    if (auto delegate = displayLayoutChangeDelegate_.lock()) {
        delegate->onDisplayChannelReady();
    }
}

// -- key modes and relative mouse ---------------------------------------------------------------------------------

bool MivoProtocolAdapter::triggerRelativeMouseMode() {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil when triggerRelativeMouseMode called.");
        return false;
    }
    auto &pointer = client->pointer();
    if (!pointer.supportsRelativePosition()) {
        QLOG_WARNING(logger_, "Relative mouse positioning is not supported by MIVO.");
        return false;
    }
    const bool old = pointer.prefersRelativePosition();
    pointer.setPrefersRelativePosition(!old);
    QLOG_INFO(
        logger_, "Changed the pointer prefersRelativePosition from " + boolText(old) + " to " + boolText(!old) + ".");
    return true;
}

bool MivoProtocolAdapter::isRelativeMouseModeActive() {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil when isRelativeMouseActive called.");
        return false;
    }
    return client->pointer().relativePositionActive();
}

bool MivoProtocolAdapter::setCommandKeyMode(bool asCtrlKey) {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil, cannot set Command key mode");
        return false;
    }
    client->keyboard().setCommandKeyMode(asCtrlKey ? 0 : 1);
    std::lock_guard lock(mutex_);
    isCommandToControlEnabled_ = asCtrlKey;
    return true;
}

bool MivoProtocolAdapter::setOptionKeyMode(bool asAltKey) {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MivoClient is nil, cannot set Option key mode");
        return false;
    }
    client->keyboard().setOptionKeyMode(asAltKey ? 0 : 1);
    std::lock_guard lock(mutex_);
    isOptionToAltEnabled_ = asAltKey;
    return true;
}

bool MivoProtocolAdapter::isCommandToControlEnabled() {
    std::lock_guard lock(mutex_);
    return isCommandToControlEnabled_;
}

bool MivoProtocolAdapter::isOptionToAltEnabled() {
    std::lock_guard lock(mutex_);
    return isOptionToAltEnabled_;
}

// -- custom channels -----------------------------------------------------------------------------------------------

bool MivoProtocolAdapter::sendCustomChannelMessage(
    const std::string &channelNamespace, const std::string &name, const std::vector<std::uint8_t> &message) {
    auto client = mivoClient();
    if (!client) {
        QLOG_ERROR(logger_, "MIVO Client is nil when sendCustomChannelMessage called");
        return false;
    }
    // The library sends from any thread: the caller gets its answer rather than a promise, so that a refused
    // message fails its request at once instead of waiting out the request's time-out.
    QLOG_DEBUG(logger_, "Send message to custom channel:  " + channelNamespace + "." + name);
    const bool sent = client->sendCustomChannelMessage(
        channelNamespace, name, std::as_bytes(std::span<const std::uint8_t>(message.data(), message.size())));
    if (!sent) {
        QLOG_ERROR(
            logger_, "MIVO Client sendCustomChannelMessage to channel " + channelNamespace + "." + name + " failed");
    }
    return sent;
}

void MivoProtocolAdapter::scanCodeDown(std::uint32_t, bool) {}
void MivoProtocolAdapter::scanCodeUp(std::uint32_t, bool) {}
void MivoProtocolAdapter::virtualKeyCodeDown(std::uint32_t) {}
void MivoProtocolAdapter::virtualKeyCodeUp(std::uint32_t) {}
void MivoProtocolAdapter::unicodeCharacterDown(const std::string &) {}
void MivoProtocolAdapter::unicodeCharacterUp(const std::string &) {}
void MivoProtocolAdapter::syncLockKeys(const LockKeyStates &, const LockKeyStates &) {}
void MivoProtocolAdapter::setUpdateLockKeyStatesAction(UpdateLockKeyStatesAction) {}

bool MivoProtocolAdapter::isControlClickAsRightClickEnabled() const {
    auto delegate = keyboardShortcutDelegate_.lock();
    return delegate && delegate->isControlClickAsRightClickEnabled();
}

void MivoProtocolAdapter::sendMouseButtonEvent(
    const platform::ui::Rect &, int, int, const MouseButtonPressedState &, MouseButtonChanged) {}
void MivoProtocolAdapter::sendMouseMoveEvent(
    const platform::ui::Rect &, int, int, const MouseButtonPressedState &, MouseButtonChanged) {}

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
