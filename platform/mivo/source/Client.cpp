/*
 * Runs a client's connection to a remote host, from choosing a transport to the session's end, and
 * hands what the server sends to the display, pointer, devices and custom channels. Client is a
 * thin shell over a shared Core: connectAsync() starts an attempt on the thread pool, which
 * settles the proxy route, tries the transports in turn and starts a session that reports back to
 * Core. Core's mutex guards the phase, the handlers and the channel tables; handlers are taken out
 * under it and called after its release. The phase goes from idle through connecting and connected
 * to ended, and a failed attempt leads back to idle.
 */
#include "platform/mivo/Client.h"

#include "Log.h"
#include "SessionLink.h"

#include "platform/async/Spawn.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"
#include "platform/mivo/Audio.h"
#include "platform/mivo/Display.h"
#include "platform/mivo/Filestorage.h"
#include "platform/mivo/Keyboard.h"
#include "platform/mivo/Mivo.h"
#include "platform/mivo/Pointer.h"
#include "platform/mivo/Printer.h"
#include "platform/mivo/Smartcard.h"
#include "platform/mivo/Webcam.h"
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/DisconnectReason.h"
#include "platform/remoting/Session.h"
#include "platform/remoting/SystemProxy.h"
#include "platform/remoting/TransportError.h"
#include "platform/remoting/TransportFactory.h"

#include <map>
#include <mutex>

namespace platform::mivo {

namespace remoting = platform::remoting;

namespace {

std::string reasonText(std::uint32_t reason) {
    return std::string(remoting::disconnectReasonName(reason)) + " (" + std::to_string(reason) + ")";
}

// The reason with the session's own account of the end, when it gave one ("TRANSPORT_ERROR (4): keep-alive
// time-out"). That text may be the server's: a control character in it would start a log line of its own.
std::string endText(const remoting::SessionEnd &end) {
    std::string text = reasonText(end.reason);
    if (!end.message.empty()) {
        text += ": ";
        for (char c : end.message) {
            // Plain char may be signed: without the cast, UTF-8 bytes from 0x80 up would be
            // negative, count as below 0x20 and turn into spaces.
            const auto byte = static_cast<unsigned char>(c);
            text += byte < 0x20 || byte == 0x7F ? ' ' : c;
        }
    }
    return text;
}

} // namespace

// One connection attempt at a time. An attempt that fails leaves the client as it was made (idle), so that it may
// connect again; one that connects is the client's only session (connected, then ended).
//
// Every attempt has a number of its own. Before each step an attempt checks, under the mutex, that it is still the
// caller's; once it is over for the caller (cancelled, or a later attempt begun) it does nothing more: its late
// failure completes nothing, and a transport it still gets is closed unused. Only the current attempt's session is
// ever started, and it stays current until it reports its own end, so every session report reaching the core is the
// current attempt's.
struct Client::Core final : remoting::SessionDelegate, std::enable_shared_from_this<Core> {
    // connecting lasts until the server accepts, so it also covers a session that is started but
    // not yet accepted. disconnect() tells the two cases apart by whether link holds a session.
    enum class Phase { idle, connecting, connected, ended };

    // What one attempt was started with.
    struct Attempt {
        std::uint64_t id = 0;
        std::string sessionId;
        std::string token;
        std::optional<std::string> extensionData;
        Timings timings;
    };

    // From here to caFile the fields are written by Client's constructor alone, so an attempt
    // reads them without the mutex.
    std::string clientName;
    std::string host;
    std::uint16_t webPort = 0;
    std::uint16_t quicPort = 0;
    // 0 to 2, as Client::create() ensures; connectInner() turns it into the list of transports to
    // try.
    int selection = 1;
    std::optional<ProxyConfig> proxy;
    std::string path;
    std::optional<std::string> caFile;

    // Declared before the device objects because their initialisers use it, and members are
    // initialised in the order of declaration.
    std::shared_ptr<SessionLink> link = std::make_shared<SessionLink>();
    std::shared_ptr<Keyboard> keyboard;
    std::shared_ptr<Pointer> pointer;
    std::shared_ptr<Display> display;
    std::shared_ptr<Smartcard> smartcard = std::make_shared<Smartcard>(link);
    std::shared_ptr<Printer> printer = std::make_shared<Printer>(link);
    std::shared_ptr<Audio> audio = std::make_shared<Audio>(link);
    std::shared_ptr<Webcam> webcam = std::make_shared<Webcam>(link);
    std::shared_ptr<Filestorage> filestorage = std::make_shared<Filestorage>(link);
    platform::async::Observable<ClientStatus> status{ClientStatus::notAvailable};

    mutable std::mutex mutex;
    Timings timings;
    Phase phase = Phase::idle;
    std::uint64_t currentAttempt = 0; // the number of the last attempt begun
    std::string token;                // secrets, kept only to keep them out of log lines
    std::string extension;            //
    std::string routePassword;        // the system's proxy's, when its URL carries one
    // Taken out with std::exchange before it is called, so an attempt is answered once at most.
    CompletionHandler completion;
    DisconnectionHandler disconnection;
    IdleWarningHandler idleWarning;
    std::vector<std::shared_ptr<CustomChannel>> channels;
    // Keyed by the id openChannel() gave. A channel is listed as soon as it is asked for, before
    // its opened status arrives.
    std::map<std::uint16_t, std::shared_ptr<CustomChannel>> open;
    std::optional<std::string> serverExtension;
    // -1 until a session starts, then 0 for WEBSOCKET or 1 for QUIC. It keeps its value after the
    // session's end.
    std::int32_t transportType = -1;
    std::shared_ptr<Core> keepAlive; // a live session reports its end even when the client is gone

    // Writes |text| with every secret of this client blanked out (a server may echo what it was sent).
    void log(LogLevel level, std::string text) const {
        // Tested first, so that a level that is not logged costs no lock and no copies of the
        // secrets. The caller must not hold the mutex: it is taken below and is not recursive.
        if (!detail::logs(level)) {
            return;
        }
        std::vector<std::string> secrets;
        {
            std::lock_guard lock(mutex);
            secrets = {token, extension};
            if (proxy && proxy->password) {
                secrets.push_back(*proxy->password);
            }
            secrets.push_back(routePassword);
        }
        for (const auto &secret : secrets) {
            // find() matches an empty string at every position, so an unset secret would insert
            // asterisks without end.
            if (secret.empty()) {
                continue;
            }
            // The search goes on behind the three asterisks just written, so a secret made of
            // asterisks is not found again in its own replacement. With the secret abc, "abc or
            // abc" becomes "*** or ***".
            for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
                text.replace(at, secret.size(), "***");
            }
        }
        detail::log(level, text);
    }

    // Under the mutex: attempt |id| is still the caller's.
    [[nodiscard]] bool current(std::uint64_t id) const { return currentAttempt == id && phase == Phase::connecting; }

    // Ends the current attempt as failed, under the mutex: the client may connect again. The attempt's disconnection
    // handler moves to |dropped|, for the caller to let go of (with what it holds) once the lock is released and
    // before the completion it answers is called.
    CompletionHandler endAttempt(DisconnectionHandler &dropped) {
        phase = Phase::idle;
        dropped = std::exchange(disconnection, nullptr);
        return std::exchange(completion, nullptr);
    }

    // Fails attempt |id| before it has a session: nothing when that attempt is over for its caller already (its late
    // failure is no news).
    void failBeforeSession(std::uint64_t id, MivoError error) {
        CompletionHandler handler;
        DisconnectionHandler dropped;
        {
            std::lock_guard lock(mutex);
            if (!current(id)) {
                return;
            }
            handler = endAttempt(dropped);
        }
        dropped = nullptr;
        log(LogLevel::error, "connection failed: " + error.description());
        if (handler) {
            handler(std::move(error));
        }
    }

    // The outermost step of an attempt. An exception that connectInner() lets through ends here as
    // connectFailed, so that the caller's completion is still answered.
    platform::async::Task<void> connect(Attempt attempt) {
        // Lives in the coroutine frame, so Core outlasts every suspension even when the client is
        // destroyed meanwhile.
        auto self = shared_from_this();
        // Copied first, since the attempt has been moved away by the time the catch needs its
        // number.
        const auto id = attempt.id;
        try {
            co_await connectInner(std::move(attempt));
        } catch (const std::exception &e) {
            failBeforeSession(id, MivoError(MivoError::connectFailed, e.what()));
        }
    }

    platform::async::Task<void> connectInner(Attempt attempt) {
        const auto id = attempt.id;
        // One limit, given anew to each step. With a handshakeTimeout of 10 s the proxy lookup,
        // each transport and the session's handshake are each given 10 s, so a whole attempt can
        // last longer than that.
        const auto stepTimeout =
            std::chrono::duration_cast<std::chrono::milliseconds>(attempt.timings.handshakeTimeout);
        auto route = routeToServer(id, stepTimeout);
        // No route means that routeToServer() has failed the attempt already, with its reason.
        if (!route) {
            co_return;
        }
        // The order here is the order of trial. Without a proxy, selection 0 gives QUIC and then
        // WEBSOCKET, 1 gives WEBSOCKET alone and 2 gives QUIC alone. Through a proxy, 0 and 1 give
        // WEBSOCKET alone and 2 fails at once.
        std::vector<remoting::TransportKind> kinds;
        if (selection != 1) {
            if (route->inUse() && selection == 2) {
                failBeforeSession(
                    id, MivoError(MivoError::transportUnavailable, "QUIC cannot pass the HTTP proxy " + route->name()));
                co_return;
            }
            // QUIC cannot pass an HTTP proxy: AUTO goes straight to WEBSOCKET through it.
            if (!route->inUse()) {
                kinds.push_back(remoting::TransportKind::quic);
            }
        }
        if (selection != 2) {
            kinds.push_back(remoting::TransportKind::webSocket);
        }
        std::shared_ptr<remoting::Transport> transport;
        // Keeps the newest failure only: when QUIC and then WEBSOCKET fail, the caller gets the
        // WEBSOCKET error and the QUIC one is just a log line.
        std::optional<MivoError> last;
        for (auto kind : kinds) {
            {
                // A disconnect while connecting completed the attempt already: it opens nothing more.
                std::lock_guard lock(mutex);
                // The lock ends with this block, ahead of the co_await below: the coroutine may
                // resume on another thread, and a std::mutex has to be unlocked by the thread that
                // locked it.
                if (!current(id)) {
                    co_return;
                }
            }
            const auto name = std::string(remoting::transportKindName(kind));
            remoting::TransportEndpoint endpoint;
            endpoint.host = host;
            endpoint.port = kind == remoting::TransportKind::quic ? quicPort : webPort;
            endpoint.path = path;
            endpoint.caFile = caFile.value_or("");
            endpoint.connectTimeout = stepTimeout;
            endpoint.proxy = *route;
            try {
                log(LogLevel::info,
                    "connecting to " + host + ":" + std::to_string(endpoint.port) + " over " + name +
                        (route->inUse() ? " through the proxy " + route->name() : std::string()));
                transport = co_await Mivo::transports().connect(kind, endpoint);
                break;
            } catch (const remoting::TransportError &e) {
                // Only a TransportError leads on to the next transport. Any other exception leaves
                // the loop and is answered in connect().
                const auto code = e.code() == remoting::TransportError::Code::unavailable
                                      ? MivoError::transportUnavailable
                                      : MivoError::connectFailed;
                last = MivoError(code, name + ": " + e.description());
                log(LogLevel::warning, last->description());
            }
        }
        if (!transport) {
            failBeforeSession(id, last.value_or(MivoError(MivoError::connectFailed, "no transport")));
            co_return;
        }

        remoting::SessionConfiguration c;
        c.clientName = clientName;
        c.sessionId = std::move(attempt.sessionId);
        c.authToken = std::move(attempt.token);
        c.extensionData = attempt.extensionData.value_or("");
        c.pingInterval = attempt.timings.pingInterval;
        c.keepAliveTimeout = attempt.timings.keepAliveTimeout;
        c.handshakeTimeout = attempt.timings.handshakeTimeout;
        c.frameWindow = attempt.timings.frameWindow;
        c.capabilities = remoting::capabilities::kAll | remoting::capabilities::kDevices;
        c.protocol = remoting::ProtocolKind::mivo;
        std::shared_ptr<remoting::Session> session;
        try {
            // The session gets a weak pointer to Core; keepAlive below is what holds Core for it.
            // When creation throws, the transport has no user yet and is closed here.
            session = remoting::Session::create(transport, std::move(c), weak_from_this());
        } catch (const std::invalid_argument &e) {
            transport->close();
            failBeforeSession(id, MivoError(MivoError::invalidArgument, e.what()));
            co_return;
        }
        // Set before start(), so that the first frame already has somewhere to go.
        session->setFrameSink(display);
        bool cancelled = false;
        {
            // Under the lock that disconnect() and a new attempt take: a disconnect either sees the session or
            // cancels it here, and a session starts only while its attempt is current.
            std::lock_guard lock(mutex);
            cancelled = !current(id);
            if (!cancelled) {
                transportType = transport->kind() == remoting::TransportKind::quic ? 1 : 0;
                // A deliberate cycle, Core holding itself, so that the session's reports still
                // find it after the client is destroyed. sessionFailed() and sessionEnded() break
                // it; without one of them Core would never be freed.
                keepAlive = shared_from_this();
                // Attached before start(), because sessionAccepted() and disconnect() look the
                // session up through link.
                link->attach(session);
                session->start(); // it only sends and arms timers; what it reports comes later, on its thread
            }
        }
        if (cancelled) {
            // The cancel completed the attempt already; the session was never started.
            transport->close();
            co_return;
        }
    }

    // The proxy on the way to the server: the custom one, the one the system names (type 1), or none. Fails the
    // attempt, before any I/O, for a custom proxy without a host or a port and for a type it does not know.
    std::optional<remoting::TransportProxy> routeToServer(std::uint64_t id, std::chrono::milliseconds timeout) {
        // A default TransportProxy means a direct connection and lets the attempt go on, unlike
        // nullopt, which stops it.
        if (!proxy) {
            return remoting::TransportProxy{};
        }
        if (proxy->type == ProxyConfig::kSystem) {
            // The lookup gets the QUIC port only when QUIC is the sole choice. Selection 0 asks
            // with the web port, since a proxy that is found will carry WEBSOCKET.
            auto route = remoting::systemProxyFor(host, selection == 2 ? quicPort : webPort, timeout);
            std::lock_guard lock(mutex);
            // Stored before the route is returned, so that log() can blank the password in every
            // line written about this route.
            routePassword = route.password.value_or("");
            return route;
        }
        if (proxy->type != ProxyConfig::kCustom) {
            failBeforeSession(
                id,
                MivoError(
                    MivoError::transportUnavailable,
                    "the proxy setting has a type this library does not know (" + std::to_string(proxy->type) + ")"));
            return std::nullopt;
        }
        if (proxy->host.empty() || proxy->port == 0) {
            // An empty host with port 0 gives "host and no port", so the message ends in "has no
            // host and no port"; a host with port 0 ends it in "has no port".
            const std::string missing = proxy->host.empty() ? (proxy->port == 0 ? "host and no port" : "host") : "port";
            failBeforeSession(
                id,
                MivoError(
                    MivoError::transportUnavailable,
                    "the custom proxy setting (host: " + (proxy->host.empty() ? std::string("(none)") : proxy->host) +
                        ", port: " + std::to_string(proxy->port) + ") has no " + missing));
            return std::nullopt;
        }
        return remoting::TransportProxy{
            remoting::TransportProxy::Kind::custom, proxy->host, proxy->port, proxy->username, proxy->password};
    }

    // Acts by phase. Idle or ended, there is nothing to do. Connecting without a session, the
    // attempt is cancelled here and its completion runs on the calling thread. With a session,
    // that session is asked to end, and the outcome comes later through sessionFailed() or
    // sessionEnded().
    void disconnect() {
        std::shared_ptr<remoting::Session> session;
        CompletionHandler cancelled;
        DisconnectionHandler dropped;
        {
            std::lock_guard lock(mutex);
            if (phase == Phase::idle || phase == Phase::ended) {
                return;
            }
            // Looked up under the same mutex under which connectInner() attaches, so no session
            // can start between this look and endAttempt().
            session = link->session();
            if (!session) {
                if (phase != Phase::connecting) {
                    return; // the session is ending
                }
                // The transport's set-up (a TLS handshake with a server that never answers waits out its
                // time-out) cannot be broken off: the attempt is over for the caller now, and the transport, once
                // had, is closed unused.
                cancelled = endAttempt(dropped);
            }
        }
        if (!session) {
            dropped = nullptr;
            log(LogLevel::info, "connection cancelled");
            if (cancelled) {
                cancelled(MivoError(MivoError::cancelled, "the connection was cancelled"));
            }
            return;
        }
        log(LogLevel::info, "disconnecting");
        // Called without the mutex, which the session's reports take for themselves.
        session->disconnect(remoting::disconnect_reason::kDisconnectByUser, "disconnected by the user");
    }

    // SessionDelegate, on the transport's thread.
    void sessionAccepted(const remoting::ServerHello &hello) override {
        auto session = link->session();
        {
            std::lock_guard lock(mutex);
            // From here a disconnect() ends the session and no longer cancels the attempt. The
            // completion is still pending and is called at the end of this method.
            phase = Phase::connected;
            if (!hello.extensionData.empty()) {
                serverExtension = std::string(hello.extensionData);
            }
        }
        display->serverCaps({hello.maxHeadWidth, hello.maxHeadHeight, hello.maxHeads});
        // The hello tells only whether relative mode is supported; it counts as inactive until
        // pointerModeChanged() says otherwise.
        pointer->serverModeChanged((hello.capabilities & remoting::capabilities::kRelativePointer) != 0, false);
        log(LogLevel::info, "session accepted over " + std::string(transportName()));
        std::vector<std::shared_ptr<CustomChannel>> wanted;
        {
            std::lock_guard lock(mutex);
            // A copy, so that openChannel() runs without the mutex and a setCustomChannels()
            // meanwhile cannot disturb the loop.
            wanted = channels;
        }
        for (const auto &channel : wanted) {
            const auto ns = channel->channelNamespace();
            const auto name = channel->name();
            // A channel without a namespace or a name cannot be addressed and is passed over.
            if (!ns || !name || !session) {
                continue;
            }
            // openChannel() throws invalid_argument for names it does not accept. That costs this
            // one channel, not the session, and the loop goes on.
            const auto id = [&]() -> std::optional<std::uint16_t> {
                try {
                    return session->openChannel(*ns, *name);
                } catch (const std::invalid_argument &) {
                    return std::nullopt;
                }
            }();
            if (id) {
                std::lock_guard lock(mutex);
                open[*id] = channel;
            } else {
                log(LogLevel::warning, "custom channel " + *ns + "." + *name + " could not be opened");
            }
        }
        display->connected();
        pointer->connected();
        audio->connected(hello.capabilities);
        CompletionHandler handler;
        {
            std::lock_guard lock(mutex);
            // Taken last, so that the caller's handler finds the display, pointer, audio and
            // channels already told of the session. The disconnection handler stays in place for
            // sessionEnded().
            handler = std::exchange(completion, nullptr);
        }
        if (handler) {
            handler(std::nullopt);
        }
    }

    // Turns the origin of the failure into the caller's error. A disconnect() during the handshake
    // comes back here as a local end and so reads as cancelled; only a refusal by the server
    // passes its reason number on.
    void sessionFailed(const remoting::SessionEnd &end) override {
        std::optional<MivoError> error;
        switch (end.origin) {
            case remoting::SessionEnd::Origin::peer:
                error = MivoError(
                    MivoError::refused,
                    "the server refused the session: " + reasonText(end.reason) +
                        (end.message.empty() ? "" : " " + end.message),
                    end.reason);
                break;
            case remoting::SessionEnd::Origin::local:
                error = MivoError(MivoError::cancelled, "the connection was cancelled");
                break;
            case remoting::SessionEnd::Origin::protocol:
                error = MivoError(MivoError::protocolError, "the server broke the protocol: " + end.message);
                break;
            case remoting::SessionEnd::Origin::timeout:
                error = MivoError(MivoError::timedOut, "the server did not answer the hello in time");
                break;
            case remoting::SessionEnd::Origin::transport:
                error = MivoError(MivoError::connectFailed, "the connection closed during the handshake");
                break;
        }
        log(LogLevel::error, "connection failed: " + error->description());
        std::shared_ptr<Core> self;
        CompletionHandler handler;
        DisconnectionHandler dropped;
        {
            // The session goes with the attempt's end, under one lock: a disconnect meanwhile finds it (and asks an
            // ended session to end, which does nothing) rather than cancelling the attempt, or the next one.
            std::lock_guard lock(mutex);
            link->detach();
            // Held until the method returns. With the client gone this may be the last reference,
            // and dropping it here would destroy the mutex while it is locked.
            self = std::exchange(keepAlive, nullptr);
            handler = endAttempt(dropped);
        }
        dropped = nullptr;
        // The phase is idle and the mutex is free by now, so the handler may start the next
        // attempt itself.
        if (handler) {
            handler(std::move(error));
        }
    }

    // Winds a session down in order: detach() takes the session from the link first, then the
    // channels, the status and the devices are told. The caller's disconnection handler comes
    // last, when all of them already show the end.
    void sessionEnded(const remoting::SessionEnd &end) override {
        link->detach();
        std::map<std::uint16_t, std::shared_ptr<CustomChannel>> closing;
        DisconnectionHandler handler;
        {
            std::lock_guard lock(mutex);
            phase = Phase::ended;
            // Emptied before the channels are told, so a late status or message for one of them
            // finds no entry and is dropped.
            closing = std::exchange(open, {});
            handler = std::exchange(disconnection, nullptr);
        }
        log(LogLevel::info, "session ended: " + endText(end));
        for (const auto &[id, channel] : closing) {
            channel->deliverStatus(CustomChannel::kClosed);
        }
        if (status.value() != ClientStatus::notAvailable) {
            status.set(ClientStatus::notAvailable);
        }
        smartcard->ended();
        audio->ended();
        webcam->ended();
        printer->ended();
        filestorage->ended();
        std::shared_ptr<Core> self;
        {
            std::lock_guard lock(mutex);
            // The local reference takes over from keepAlive, so that Core lasts until the handler
            // below has returned.
            self = std::exchange(keepAlive, nullptr);
        }
        if (handler) {
            handler(end.reason);
        }
    }

    void layoutChanged(const remoting::Layout &layout) override { display->serverLayout(layout); }
    void displayCapsChanged(const remoting::DisplayCaps &caps) override {
        display->serverCaps({caps.maxHeadWidth, caps.maxHeadHeight, caps.maxHeads});
    }
    void displayStatusChanged(std::uint8_t s) override { display->serverStatus(s); }
    void sessionStatusChanged(std::uint8_t s) override {
        log(LogLevel::info, "status " + std::string(clientStatusName(static_cast<ClientStatus>(s))));
        status.set(static_cast<ClientStatus>(s));
    }
    void idleWarningChanged(const remoting::IdleWarning &w) override {
        IdleWarningHandler handler;
        {
            std::lock_guard lock(mutex);
            // Copied and not taken, since warnings can come again. The call is made without the
            // mutex, so the handler may register another one.
            handler = idleWarning;
        }
        log(LogLevel::info,
            w.warning ? "idle warning: " + std::to_string(w.secondsLeft) + " s left" : "idle warning withdrawn");
        if (handler) {
            // The server counts the seconds left, while the caller gets a point in time: 60 s left
            // at 12:00:00 gives 12:01:00. An empty value means that the warning was withdrawn.
            handler(
                w.warning ? std::optional(std::chrono::system_clock::now() + std::chrono::seconds(w.secondsLeft))
                          : std::nullopt);
        }
    }
    void cursorShapeChanged(const remoting::CursorShape &shape) override { display->serverCursorShape(shape); }
    void cursorMoved(const remoting::CursorPosition &p) override { display->serverCursorPosition(p.headId, p.x, p.y); }
    void pointerModeChanged(const remoting::PointerMode &mode) override {
        pointer->serverModeChanged(mode.relativeSupported, mode.relativeActive);
    }
    void extensionDataChanged(std::string_view data) override {
        std::lock_guard lock(mutex);
        // Replaces what the hello brought; Client::extensionData() returns the newest.
        serverExtension = std::string(data);
    }
    void channelStatusChanged(std::uint16_t id, remoting::ChannelStatus::Status s) override {
        std::shared_ptr<CustomChannel> channel;
        {
            std::lock_guard lock(mutex);
            const auto it = open.find(id);
            if (it == open.end()) {
                return;
            }
            channel = it->second;
            // Any status but opened is final for the channel. Its entry goes before the channel is
            // told, so a message sent from its status handler no longer finds this id.
            if (s != remoting::ChannelStatus::Status::opened) {
                open.erase(it);
            }
        }
        channel->deliverStatus(
            s == remoting::ChannelStatus::Status::opened ? CustomChannel::kOpened : CustomChannel::kClosed);
    }
    void channelMessage(std::uint16_t id, std::span<const std::byte> data) override {
        std::shared_ptr<CustomChannel> channel;
        {
            std::lock_guard lock(mutex);
            const auto it = open.find(id);
            if (it == open.end()) {
                return;
            }
            // The shared pointer keeps the channel alive while it handles the message without the
            // mutex.
            channel = it->second;
        }
        channel->deliverMessage(data);
    }

    // Sends each device message to the object it belongs to, chosen by type at compile time. Where
    // a branch returns a bool, the device says whether the message fits something it asked for;
    // the other branches, and types not listed, come out as true. A false ends the session with a
    // protocol error.
    void deviceMessage(const remoting::Message &message) override {
        const bool fits = std::visit(
            [&]<typename M>(const M &m) {
                if constexpr (std::is_same_v<M, remoting::SmartcardStatus>) {
                    smartcard->serverStatus(m.status);
                } else if constexpr (std::is_same_v<M, remoting::WebcamStatus>) {
                    webcam->serverStatus(m.status);
                } else if constexpr (std::is_same_v<M, remoting::AudioStatus>) {
                    audio->serverStatus(m);
                } else if constexpr (std::is_same_v<M, remoting::AudioFrame>) {
                    audio->serverFrame(m);
                } else if constexpr (std::is_same_v<M, remoting::PrintJob>) {
                    printer->serverJob(std::string(m.resourceId));
                } else if constexpr (std::is_same_v<M, remoting::PrintData>) {
                    return printer->serverData(m);
                } else if constexpr (std::is_same_v<M, remoting::PrintResult>) {
                    return printer->serverResult(m);
                } else if constexpr (std::is_same_v<M, remoting::FileEntry>) {
                    return filestorage->serverEntry(m);
                } else if constexpr (std::is_same_v<M, remoting::FileItem>) {
                    return filestorage->serverItem(m);
                } else if constexpr (std::is_same_v<M, remoting::FileData>) {
                    return filestorage->serverData(m);
                } else if constexpr (std::is_same_v<M, remoting::FileResult>) {
                    return filestorage->serverResult(m);
                } else if constexpr (std::is_same_v<M, remoting::FileAck>) {
                    return filestorage->serverAck(m);
                }
                return true;
            },
            message);
        if (!fits) {
            const auto name = remoting::messageTypeInfo(remoting::messageType(message)).name;
            log(LogLevel::error, std::string(name) + " answers no request of this client");
            if (auto session = link->session()) {
                session->disconnect(
                    remoting::disconnect_reason::kProtocolError, std::string(name) + ": a reply to no request");
            }
        }
    }

    [[nodiscard]] std::string_view transportName() const {
        // Taken here, so callers must have released the mutex. The result points to a literal and
        // stays valid after the lock.
        std::lock_guard lock(mutex);
        return transportType == 1 ? "QUIC" : transportType == 0 ? "WEBSOCKET" : "(nil)";
    }
};

// Returns null for settings it rejects: an empty host, a selection outside 0 to 2, or a web port
// of 0 unless the selection is 2 and WEBSOCKET is not wanted. The unnamed parameters are accepted
// and not used.
std::shared_ptr<Client> Client::create(
    std::string clientName,
    std::string host,
    std::uint16_t webPort,
    std::uint16_t quicPort,
    int transportSelection,
    std::optional<ProxyConfig> proxy,
    std::string webUrlPath,
    std::vector<std::string>,
    std::optional<std::string> certificateStore,
    std::uint32_t) {
    if (host.empty() || transportSelection < 0 || transportSelection > 2 || (transportSelection != 2 && webPort == 0)) {
        return nullptr;
    }
    return std::shared_ptr<Client>(new Client(
        std::move(clientName),
        std::move(host),
        webPort,
        quicPort,
        transportSelection,
        std::move(proxy),
        std::move(webUrlPath),
        std::move(certificateStore)));
}

// host_ takes a copy of the host before the body moves the original into Core; the initialiser
// list runs first.
Client::Client(
    std::string clientName,
    std::string host,
    std::uint16_t webPort,
    std::uint16_t quicPort,
    int selection,
    std::optional<ProxyConfig> proxy,
    std::string webUrlPath,
    std::optional<std::string> certificateStore)
    : host_(host), webPort_(webPort), transportSelection_(selection), core_(std::make_shared<Core>()) {
    core_->clientName = std::move(clientName);
    core_->host = std::move(host);
    core_->webPort = webPort;
    core_->quicPort = quicPort;
    core_->selection = selection;
    core_->proxy = std::move(proxy);
    core_->path = webUrlPath.empty() ? "/" : std::move(webUrlPath);
    core_->caFile = std::move(certificateStore);
    keyboard_ = std::make_shared<Keyboard>(core_->link);
    pointer_ = std::make_shared<Pointer>(core_->link);
    // Built last of the three, because it takes the keyboard and the pointer. Core shares them
    // with the client, since its session may still report to them after the client is destroyed.
    display_ = std::make_shared<Display>(core_->link, keyboard_, pointer_);
    core_->keyboard = keyboard_;
    core_->pointer = pointer_;
    core_->display = display_;
}

// A live session is only asked to end; Core lasts until the end has been reported. An attempt that
// has no session yet is cancelled on the spot, so its completion runs inside this destructor and
// must not use the client.
Client::~Client() {
    core_->disconnect();
}

// Returns without waiting for the connection; completionHandler gets the result, with no error
// meaning success. disconnectionHandler is called only for a session that was accepted, and is
// dropped when the attempt fails. The map of strings is not used.
void Client::connectAsync(
    SessionTarget target,
    std::optional<std::string> extensionData,
    std::optional<std::map<std::string, std::string>>,
    DisconnectionHandler disconnectionHandler,
    CompletionHandler completionHandler) {
    Core::Attempt attempt;
    {
        std::lock_guard lock(core_->mutex);
        // The phase is tested and changed under one lock, so of two calls at the same time one
        // starts an attempt and the other is answered busy.
        if (core_->phase != Core::Phase::idle) {
            const char *why = core_->phase == Core::Phase::connecting
                                  ? "a connection of this client is under way"
                                  : "this client has connected already (a client has one session)";
            auto handler = std::move(completionHandler);
            // Posted and not called here: the mutex is held, and a handler that calls back into
            // the client would lock it a second time. The text behind why is a literal, so it
            // outlives this call.
            platform::async::ThreadPool::shared().post([handler = std::move(handler), why] {
                if (handler) {
                    handler(MivoError(MivoError::busy, why));
                }
            });
            return;
        }
        // A first attempt, or one after an attempt that failed: that one left no session, handler or transport
        // behind that could reach this one.
        core_->phase = Core::Phase::connecting;
        // The new number cuts off a cancelled attempt that still waits for its transport: when
        // attempt 2 begins, current(1) stays false although the phase is connecting again.
        attempt.id = ++core_->currentAttempt;
        // A copy, since the original is moved into the attempt below.
        core_->token = target.authToken;
        core_->extension = extensionData.value_or("");
        core_->completion = std::move(completionHandler);
        core_->disconnection = std::move(disconnectionHandler);
        core_->transportType = -1;
        attempt.timings = core_->timings;
    }
    attempt.sessionId = std::move(target.sessionId);
    attempt.token = std::move(target.authToken);
    attempt.extensionData = std::move(extensionData);
    auto core = core_;
    // The task holds Core and not the client, which may be destroyed before the pool gets to it.
    platform::async::spawn(platform::async::ThreadPool::shared(), [core, attempt = std::move(attempt)]() mutable {
        return core->connect(std::move(attempt));
    });
}

void Client::disconnect() {
    core_->disconnect();
}

std::vector<std::shared_ptr<CustomChannel>> Client::customChannels() const {
    std::lock_guard lock(core_->mutex);
    return core_->channels;
}

// Read when a session is accepted. Channels set after that are not opened in the running session,
// and those already open stay open.
void Client::setCustomChannels(std::vector<std::shared_ptr<CustomChannel>> channels) {
    std::lock_guard lock(core_->mutex);
    core_->channels = std::move(channels);
}

// False when no listed channel has this namespace and name, when there is no session, or when the
// session does not take the message. If two listed channels share both names, the one with the
// lowest id is used.
bool Client::sendCustomChannelMessage(
    std::string_view channelNamespace, std::string_view name, std::span<const std::byte> message) {
    std::optional<std::uint16_t> id;
    {
        std::lock_guard lock(core_->mutex);
        for (const auto &[channelId, channel] : core_->open) {
            if (channel->channelNamespace() == channelNamespace && channel->name() == name) {
                id = channelId;
                break;
            }
        }
    }
    auto session = core_->link->session();
    return id && session && session->sendChannelMessage(*id, message);
}

// What the server sent, not what setExtensionData() was given; empty until the server has sent
// some.
std::optional<std::string> Client::extensionData() const {
    std::lock_guard lock(core_->mutex);
    return core_->serverExtension;
}

// The result tells whether the link took the data, not whether the server accepted it. The data is
// stored even when sending fails, but only to be blanked out of log lines; the next connectAsync()
// brings its own.
bool Client::setExtensionData(std::string data) {
    {
        std::lock_guard lock(core_->mutex);
        core_->extension = data; // a renewed token is as secret as the first
    }
    const bool sent = core_->link->send(platform::remoting::ExtensionData{data});
    core_->log(
        sent ? LogLevel::info : LogLevel::warning,
        sent ? "extension data handed to the server (" + std::to_string(data.size()) + " bytes)"
             : "extension data not sent: not connected");
    return sent;
}

// The observable is part of Core, so the reference must not be used once the client is gone.
platform::async::Observable<ClientStatus> &Client::status() {
    return core_->status;
}

// The transport type remains after the session has ended, while latency and time to first frame
// are filled in only when a session is there and has a value for them. Both are cut to whole
// milliseconds, so 12.7 ms becomes 12.
ConnectionInfo Client::info() const {
    ConnectionInfo info;
    {
        std::lock_guard lock(core_->mutex);
        info.transportType = core_->transportType;
    }
    if (auto session = core_->link->session()) {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        if (auto l = session->latency()) {
            info.statistics.latency = duration_cast<milliseconds>(*l).count();
        }
        if (auto f = session->connectToFirstFrame()) {
            info.statistics.connectToFirstFrameDuration = duration_cast<milliseconds>(*f).count();
        }
    }
    info.statistics.fps = display_->framesPerSecond();
    return info;
}

// This reference, like those of the device accessors below, is good for as long as the client
// lives: Core keeps the object and does not replace it.
Smartcard &Client::smartcard() {
    return *core_->smartcard;
}

Audio &Client::audio() {
    return *core_->audio;
}

Webcam &Client::webcam() {
    return *core_->webcam;
}

Printer &Client::printer() {
    return *core_->printer;
}

Filestorage &Client::filestorage() {
    return *core_->filestorage;
}

// Replaces the earlier handler and works during a session too, as idleWarningChanged() reads it
// anew for each warning. An empty handler turns the calls off.
void Client::registerIdleWarningHandler(IdleWarningHandler handler) {
    std::lock_guard lock(core_->mutex);
    core_->idleWarning = std::move(handler);
}

// Takes effect with the next connectAsync(); an attempt under way keeps the copy it began with.
void Client::setTimings(Timings timings) {
    std::lock_guard lock(core_->mutex);
    core_->timings = timings;
}

} // namespace platform::mivo
