#pragma once

#include "platform/async/Observable.h"
#include "platform/mivo/ClientStatus.h"
#include "platform/mivo/ConnectionInfo.h"
#include "platform/mivo/CustomChannel.h"
#include "platform/mivo/MivoError.h"
#include "platform/mivo/ProxyConfig.h"
#include "platform/mivo/SessionTarget.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::mivo {

class Audio;
class Display;
class Filestorage;
class Keyboard;
class Pointer;
class Printer;
class Smartcard;
class Webcam;

// One session of the Mivo protocol with one endpoint. Transport selection: 0 AUTO (QUIC, then WEBSOCKET), 1
// WEBSOCKET, 2 QUIC, each through the connector Mivo::transports() has for it (a transport without one fails at
// once). The proxy: type 1 the one the system's settings name for the server (platform::remoting::systemProxyFor),
// type 3 the one given; a CONNECT tunnel through it, with Basic credentials when a user name is given. QUIC cannot
// pass an HTTP proxy: with a proxy in use AUTO goes straight to WEBSOCKET and QUIC alone fails (transportUnavailable,
// naming the proxy). A custom proxy without a host or a port fails the attempt before any I/O.
//
// Handlers (completion, disconnection, idle warning, channel handlers) are called on the library's threads. The
// completion handler is called exactly once per connectAsync(). The disconnection handler is called only for a
// session that connected, exactly once, when it ends: also after disconnect(). A failed attempt reports through its
// completion only, and its disconnection handler is let go of.
//
// A client whose attempt failed (a cancel included) may connect again, as often as it likes, until one attempt
// connects: that session is its only one.
//
// The auth token, the extension data in both directions and the proxy password are secrets: no log line holds them.
// Thread-safe.
class Client final : public std::enable_shared_from_this<Client> {
public:
    using CompletionHandler = std::function<void(std::optional<MivoError> error)>;
    using DisconnectionHandler = std::function<void(std::uint32_t reason)>;
    // The moment of the idle disconnect, or none when the warning is withdrawn.
    using IdleWarningHandler = std::function<void(std::optional<std::chrono::system_clock::time_point> disconnectAt)>;

    // Null for an empty host, a selection outside 0..2 or no web port for a selection that may use WEBSOCKET. The
    // certificate store is a CA file the server is verified against (the system's anchors when none); verification
    // is never off. The ALPN versions and the QUIC statistics period are unused: the QUIC transport speaks its own
    // protocol and keeps no statistics of its own.
    [[nodiscard]] static std::shared_ptr<Client> create(
        std::string clientName,
        std::string host,
        std::uint16_t webPort,
        std::uint16_t quicPort,
        int transportSelection,
        std::optional<ProxyConfig> proxy,
        std::string webUrlPath,
        std::vector<std::string> alpnVersions,
        std::optional<std::string> certificateStore,
        std::uint32_t logQuicStatsPeriodMs);
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // One attempt, with the client's transports, proxy, channels and timings as for a first attempt: nothing of an
    // attempt that failed before it reaches it (a transport that one still gets is closed unused). A call while an
    // attempt is under way, or once one has connected, completes at once with a `busy` error and leaves that alone.
    void connectAsync(
        SessionTarget target,
        std::optional<std::string> extensionData,
        std::optional<std::map<std::string, std::string>> metadata,
        DisconnectionHandler disconnectionHandler,
        CompletionHandler completionHandler);
    // Ends the session (reason 12, DISCONNECT_BY_USER, to the server), or stops a connection under way, whose
    // completion then reports `cancelled`. Returns at once; nothing when there is nothing to end.
    void disconnect();

    // The channels opened once the session is accepted; set them before connecting.
    [[nodiscard]] std::vector<std::shared_ptr<CustomChannel>> customChannels() const;
    void setCustomChannels(std::vector<std::shared_ptr<CustomChannel>> channels);
    // False unless that channel is open, or when the session's queue is full (a flood meets false).
    [[nodiscard]] bool sendCustomChannelMessage(
        std::string_view channelNamespace, std::string_view name, std::span<const std::byte> message);

    [[nodiscard]] int transportSelection() const { return transportSelection_; }
    [[nodiscard]] const std::string &host() const { return host_; }
    [[nodiscard]] std::uint16_t webPort() const { return webPort_; }

    // The server's extension data (from its hello, then as it sends new ones); none before.
    [[nodiscard]] std::optional<std::string> extensionData() const;
    // Hands the server new extension data of the client (a renewed gateway token). False unless connected.
    bool setExtensionData(std::string data);

    [[nodiscard]] platform::async::Observable<ClientStatus> &status();
    [[nodiscard]] ConnectionInfo info() const;

    void registerIdleWarningHandler(IdleWarningHandler handler);

    [[nodiscard]] Display &display() { return *display_; }
    [[nodiscard]] Keyboard &keyboard() { return *keyboard_; }
    [[nodiscard]] Pointer &pointer() { return *pointer_; }
    [[nodiscard]] Smartcard &smartcard();
    [[nodiscard]] Audio &audio();
    [[nodiscard]] Webcam &webcam();
    [[nodiscard]] Printer &printer();
    [[nodiscard]] Filestorage &filestorage();

    // How the session keeps itself alive; before connecting (for tests and slow links). The handshake time-out also
    // bounds each step of the transport's connect: TCP, TLS and the websocket's upgrade.
    struct Timings {
        std::chrono::milliseconds pingInterval{5000};
        std::chrono::milliseconds keepAliveTimeout{15000};
        std::chrono::milliseconds handshakeTimeout{10000};
        std::uint16_t frameWindow = 4;
    };
    void setTimings(Timings timings);

    struct Core;

private:
    Client(
        std::string clientName,
        std::string host,
        std::uint16_t webPort,
        std::uint16_t quicPort,
        int selection,
        std::optional<ProxyConfig> proxy,
        std::string webUrlPath,
        std::optional<std::string> certificateStore);

    std::string host_;
    std::uint16_t webPort_;
    int transportSelection_;
    std::shared_ptr<Core> core_;
    std::shared_ptr<Display> display_;
    std::shared_ptr<Keyboard> keyboard_;
    std::shared_ptr<Pointer> pointer_;
};

} // namespace platform::mivo
