/*
 * Accepts QUIC connections on one UDP socket and hands each to the owner as a transport once its
 * handshake completes. A datagram is routed by its destination connection ID: a known ID leads to
 * its connection, an unknown one can start a new connection if it is an acceptable first packet.
 * The connections' hooks keep the routing map and the live set current. After listen() has set it
 * up, the core is worked on the loop thread, and destroying the listener stops it there before the
 * destructor returns.
 */
#include "platform/remoting/QuicListener.h"

#include "QuicConnection.h"
#include "QuicLoop.h"
#include "QuicTls.h"

#include "platform/remoting/TransportError.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace platform::remoting {

using quic::Loop;
using quic::QuicConnection;

// The listener's state on the loop thread: the socket and the connections by the IDs they gave out.
struct QuicListener::Core : std::enable_shared_from_this<QuicListener::Core> {
    Options options;
    Accepted accepted;
    std::shared_ptr<quic::TlsCredentials> credentials;
    std::shared_ptr<quic::UdpSocket> socket;
    // A connection can have several IDs and so several entries here, which is why the connection
    // limit is counted from live instead.
    std::map<std::string, std::shared_ptr<QuicConnection>> byId;
    std::set<std::shared_ptr<QuicConnection>> live;
    bool stopped = false;

    static std::string key(const std::uint8_t *data, std::size_t length) {
        return std::string(reinterpret_cast<const char *>(data), length);
    }

    void received(std::span<const std::uint8_t> datagram, const sockaddr *from, socklen_t fromLength) {
        ngtcp2_version_cid vc{};
        // A short header carries its connection ID without a length, so the parser has to be told
        // the fixed length this side gives its own IDs.
        if (ngtcp2_pkt_decode_version_cid(&vc, datagram.data(), datagram.size(), QuicConnection::kIdLength) != 0) {
            return; // not ours to answer, or a version we do not speak: the client gives up on its own
        }
        if (const auto it = byId.find(key(vc.dcid, vc.dcidlen)); it != byId.end()) {
            auto connection = it->second; // the map may change under the call
            connection->receive(datagram, from, fromLength);
            return;
        }
        ngtcp2_pkt_hd header{};
        // Known IDs were served above, so the limit touches new connections only: with
        // maxConnections at 2 and two live, both go on working and a third client gets no answer.
        if (ngtcp2_accept(&header, datagram.data(), datagram.size()) != 0 || live.size() >= options.maxConnections) {
            return;
        }
        try {
            QuicConnection::Setup setup;
            setup.role = QuicConnection::Role::server;
            setup.socket = socket;
            std::memcpy(&setup.remote, from, fromLength);
            setup.remoteLength = fromLength;
            setup.tls = quic::TlsSession::server(credentials, options.alpn);
            setup.clientInitial = &header;
            QuicConnection::Hooks hooks;
            std::weak_ptr<Core> weak = weak_from_this();
            // The hooks must exist before the connection they refer to, so they share this slot,
            // filled after create(). It is weak because the connection owns the hooks.
            auto slot = std::make_shared<std::weak_ptr<QuicConnection>>();
            hooks.addId = [weak, slot](const ngtcp2_cid &id) {
                if (auto core = weak.lock(); core && !core->stopped) {
                    if (auto c = slot->lock()) {
                        core->byId[key(id.data, id.datalen)] = c;
                    } else {
                        core->pendingIds.push_back(id);
                    }
                }
            };
            hooks.removeId = [weak](const ngtcp2_cid &id) {
                if (auto core = weak.lock()) {
                    core->byId.erase(key(id.data, id.datalen));
                }
            };
            hooks.established = [weak, slot] {
                auto core = weak.lock();
                auto c = slot->lock();
                if (core && c && core->accepted) {
                    core->accepted(std::make_shared<quic::QuicTransport>(c));
                }
            };
            hooks.gone = [weak, slot](const std::string &) {
                auto core = weak.lock();
                auto c = slot->lock();
                if (!core || !c) {
                    return;
                }
                // byId holds strong pointers, so an entry left behind would keep the finished
                // connection alive and still route datagrams to it.
                for (const auto &id : c->ids()) {
                    core->byId.erase(key(id.data, id.datalen));
                }
                core->live.erase(c);
            };
            // Drops IDs left by an earlier create() that threw, which would otherwise be mapped to
            // this connection.
            pendingIds.clear();
            auto connection = QuicConnection::create(std::move(setup), std::move(hooks));
            *slot = connection;
            for (const auto &id : pendingIds) {
                byId[key(id.data, id.datalen)] = connection;
            }
            pendingIds.clear();
            // Comes before receive(), which can end the connection: the gone hook must find the
            // entry to erase it. create() was given only the parsed header, so the datagram itself
            // is still to be processed.
            live.insert(connection);
            connection->receive(datagram, from, fromLength);
        } catch (const TransportError &) {
            // A connection that cannot be made is not answered.
        }
    }

    // The IDs a connection gives out while it is being made, before the map can name it.
    std::vector<ngtcp2_cid> pendingIds;

    void stop() {
        stopped = true;
        // Iterated as a copy because abort() can run the gone hook, which erases from live. The
        // socket is stopped last, as abort() still has to tell the peer.
        auto connections = live;
        for (const auto &c : connections) {
            c->abort("QUIC: the listener stopped");
        }
        live.clear();
        byId.clear();
        if (socket) {
            socket->stop();
        }
    }
};

// Parses the address and opens the socket on the caller's thread, so a bad address throws from
// here. Only literal addresses are taken; a host name is refused.
std::unique_ptr<QuicListener> QuicListener::listen(Options options, Accepted accepted) {
    auto core = std::make_shared<Core>();
    core->credentials = quic::TlsCredentials::forServer(options.certificateFile, options.keyFile);
    sockaddr_storage address{};
    socklen_t length = 0;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
    if (inet_pton(AF_INET, options.address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(options.port);
        length = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, options.address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(options.port);
        length = sizeof(sockaddr_in6);
    } else {
        throw TransportError(
            TransportError::Code::connectFailed, "QUIC: not an address to listen on: " + options.address);
    }
    core->socket = quic::UdpSocket::open(address.ss_family, reinterpret_cast<sockaddr *>(&address), length, nullptr, 0);
    core->options = std::move(options);
    core->accepted = std::move(accepted);
    std::weak_ptr<Core> weak = core;
    Loop::shared().post([weak] {
        auto c = weak.lock();
        if (!c || c->stopped) {
            return;
        }
        c->socket->start(
            [weak](std::span<const std::uint8_t> datagram, const sockaddr *from, socklen_t fromLength) {
                if (auto core = weak.lock(); core && !core->stopped) {
                    core->received(datagram, from, fromLength);
                }
            },
            [](int) {});
    });
    auto listener = std::unique_ptr<QuicListener>(new QuicListener());
    // Asked of the socket, as port 0 in the options lets the system choose one.
    listener->port_ = core->socket->port();
    listener->core_ = std::move(core);
    return listener;
}

QuicListener::~QuicListener() {
    auto core = std::move(core_);
    // Waiting here for a posted task would block the very thread that has to run it, so the stop
    // is made directly.
    if (Loop::shared().onLoopThread()) {
        core->stop();
        return;
    }
    std::promise<void> stopped;
    auto done = stopped.get_future();
    Loop::shared().post([core, &stopped] {
        core->stop();
        stopped.set_value();
    });
    // The posted task refers to the local promise, so this frame has to last until the core has
    // stopped.
    done.wait();
}

} // namespace platform::remoting
