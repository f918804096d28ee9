// MivoProtocolAdapter: opening a session, its endpoints one after the other with retry and transport fallback,
// and what a connection that succeeded sets up.

#include "protocols/MivoProtocolAdapter.h"

#include "protocols/MivoProtocolAdapterCustomChannel.h"
#include "protocols/ProtocolAdapterError.h"

#include "MivoAdapterText.h"

#include "platform/async/CancellationError.h"
#include "platform/async/MainThread.h"
#include "platform/core/CallbackGuard.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/foundation/StringExtensions.h"

#include <chrono>
#include <exception>

namespace protocols {

using namespace mivotext;
using platform::mivo::Client;
using platform::mivo::MivoError;

bool MivoProtocolAdapter::isClosedSince(const Opening &opening) const {
    std::lock_guard lock(mutex_);
    return closes_ != opening.closes;
}

bool MivoProtocolAdapter::isSessionClient(const std::weak_ptr<platform::mivo::Client> &client) const {
    std::lock_guard lock(mutex_);
    // By owner, so that a client already gone still compares.
    return !sessionClient_.owner_before(client) && !client.owner_before(sessionClient_);
}

bool MivoProtocolAdapter::isCurrentClient(const std::weak_ptr<platform::mivo::Client> &client) const {
    auto held = client.lock();
    std::lock_guard lock(mutex_);
    return held && held == mivoClient_;
}

void MivoProtocolAdapter::endOpening() {
    {
        std::lock_guard lock(mutex_);
        --openings_;
    }
    idle_.notify();
}

void MivoProtocolAdapter::endLibrarySession() {
    {
        std::lock_guard lock(mutex_);
        --librarySessions_;
    }
    idle_.notify();
}

void MivoProtocolAdapter::resetConnectionAttempts() {
    std::lock_guard lock(mutex_);
    openingPolicy_.reset();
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
        openingFailed_ = false;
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
    std::vector<ProtocolConnectionEndpoint> endpoints;
    {
        std::lock_guard lock(mutex_);
        endpoints = openingPolicy_.planEndpoints(init);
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
            wasFallback = openingPolicy_.isFallbackConnection();
            retries = openingPolicy_.retriesBeforeFallback();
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
            openingPolicy_.endpointFailed();
            // The last one: the session never opened, and the library reports no end of it; the close does.
            openingFailed_ = i + 1 == endpoints.size();
        }
        if (i + 1 == endpoints.size()) {
            QLOG_WARNING(logger_, "Mivo openSession failed on every endpoint");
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
        fallback = openingPolicy_.isFallbackConnection();
        retries = openingPolicy_.retriesBeforeFallback();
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
    bool again = false;
    bool fallback = false;
    std::int64_t retries = 0;
    std::uint32_t reason = 2; // GENERIC_ERROR
    switch (error.code()) {
        case MivoError::refused:
            reason = error.reason() != 0 ? error.reason() : reason;
            break;
        case MivoError::connectFailed:
        case MivoError::timedOut:
        case MivoError::transportUnavailable:
            reason = 4; // TRANSPORT_ERROR
            break;
        default:
            break;
    }
    {
        std::lock_guard lock(mutex_);
        lastConnectErrorCode_ = code;
        lastConnectErrorMessage_ = message;
        lastConnectErrorReason_ = reason;
        again = openingPolicy_.connectFailed();
        attempts = openingPolicy_.unSuccessfulConnections();
        fallback = openingPolicy_.isFallbackConnection();
        retries = openingPolicy_.retriesBeforeFallback();
    }
    if (isClosedSince(opening)) {
        QLOG_WARNING(logger_, "Mivo Connect not tried again: the session was closed");
        throw ProtocolAdapterError::connectFailed(code, message);
    }
    if (again) {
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
        if (isClosedSince(opening)) {
            // Closed as the pause ended: no attempt after it.
            throw ProtocolAdapterError::connectFailed(code, message);
        }
        // The same client again: a client whose attempt failed connects as at its first.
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

// -- reconnect information ---------------------------------------------------------------------------------------

void MivoProtocolAdapter::extractReconnectInfo(const std::string &serverExtensionString) {
    if (platform::foundation::isEmptyOrWhitesapce(serverExtensionString)) {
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

} // namespace protocols
