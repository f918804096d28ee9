/*
 * Makes an outgoing QUIC connection and hands it to an awaiting coroutine as a transport. An
 * Attempt carries the endpoint and the coroutine's continuation through the steps: a literal
 * address goes straight to the loop thread, a host name first through the resolver, whose callback
 * posts its result there. connectTo() then opens the socket, builds the connection and starts
 * reception. Success, failure and time-out compete for the one continuation; the first to take it
 * decides the result.
 */
#include "platform/remoting/QuicConnector.h"

#include "QuicConnection.h"
#include "QuicLoop.h"
#include "QuicTls.h"

#include "platform/async/Continuation.h"
#include "platform/remoting/TransportError.h"

#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/error.h>
#include <tazu/common/string.h>
#include <tazu/io/host_resolver.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <mutex>
#include <optional>

namespace platform::remoting {

namespace {

using quic::Loop;
using quic::QuicConnection;

// Parses literal addresses only, IPv4 before IPv6, with no lookup. A host name gives nullopt,
// which connect() takes as the sign that the resolver is needed.
std::optional<std::pair<sockaddr_storage, socklen_t>> addressOf(const std::string &text, std::uint16_t port) {
    sockaddr_storage address{};
    auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        return std::pair{address, static_cast<socklen_t>(sizeof(sockaddr_in))};
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        return std::pair{address, static_cast<socklen_t>(sizeof(sockaddr_in6))};
    }
    return std::nullopt;
}

// One connect, resumed exactly once: with the transport once the handshake is done, or with why it failed.
struct Attempt : std::enable_shared_from_this<Attempt> {
    TransportEndpoint at;
    std::vector<std::string> alpn;
    std::shared_ptr<quic::TlsCredentials> credentials;
    std::mutex mutex;
    std::optional<platform::async::Continuation<std::shared_ptr<Transport>>> pending;
    // Bounds the lookup alone, as the handshake has its own limit. With a connectTimeout of 5 s, a
    // lookup of 4 s still leaves the handshake its full 5 s.
    quic::Timer deadline; // the loop's
    // Weak because the connection's hooks hold this attempt; a strong pointer would make a cycle.
    std::weak_ptr<QuicConnection> connection;

    // Empties pending under the lock, so of several finishers one gets the continuation and the
    // rest get nullopt. The caller resumes it after the lock is released.
    std::optional<platform::async::Continuation<std::shared_ptr<Transport>>> take() {
        std::lock_guard lock(mutex);
        return std::exchange(pending, std::nullopt);
    }
    void fail(const std::string &why) {
        if (auto c = take()) {
            c->resumeThrowing(TransportError(TransportError::Code::connectFailed, why));
        }
    }

    // On the loop thread.
    void resolveTimedOut() { fail("QUIC: " + at.host + " did not resolve within the connect time-out"); }
    void connectTo(const sockaddr_storage &address, socklen_t length) {
        // Without this, the lookup's timer could fire during the handshake and fail an attempt
        // that is still going well.
        deadline.cancel();
        {
            // The time-out may have resumed the coroutine while the lookup was still running; its
            // late result must not open a socket nobody waits for.
            std::lock_guard lock(mutex);
            if (!pending) {
                return; // given up already
            }
        }
        try {
            auto socket = quic::UdpSocket::open(
                address.ss_family, nullptr, 0, reinterpret_cast<const sockaddr *>(&address), length);
            QuicConnection::Setup setup;
            setup.role = QuicConnection::Role::client;
            setup.socket = socket;
            setup.remote = address;
            setup.remoteLength = length;
            setup.tls = quic::TlsSession::client(credentials, at.serverName.empty() ? at.host : at.serverName, alpn);
            // At least 1 ms, so a zero or negative time-out becomes 1,000,000 ns; a negative count
            // cast to unsigned would be an enormous limit.
            setup.handshakeTimeoutNs =
                static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::max(at.connectTimeout, std::chrono::milliseconds(1)))
                                               .count());
            QuicConnection::Hooks hooks;
            auto self = shared_from_this();
            // The transport is made only if the continuation is still there, since dropping a
            // QuicTransport closes its connection.
            hooks.established = [self] {
                if (auto c = self->connection.lock()) {
                    if (auto p = self->take()) {
                        p->resume(std::shared_ptr<Transport>(std::make_shared<quic::QuicTransport>(c)));
                    }
                }
            };
            // Also runs when an established connection ends later: the continuation is gone by
            // then, so fail() does nothing and only the socket is stopped. A clean close, with why
            // empty, still fails an unfinished connect.
            hooks.gone = [self, socket](const std::string &why) {
                socket->stop();
                self->fail(why.empty() ? "QUIC: the connection closed during the handshake" : why);
            };
            auto connection = QuicConnection::create(std::move(setup), std::move(hooks));
            // Set before the socket starts, as the established hook looks the connection up here
            // and the server's reply can arrive only once datagrams are received.
            this->connection = connection;
            std::weak_ptr<QuicConnection> weak = connection;
            socket->start(
                [weak](std::span<const std::uint8_t> datagram, const sockaddr *from, socklen_t fromLength) {
                    if (auto c = weak.lock()) {
                        c->receive(datagram, from, fromLength);
                    }
                },
                [weak](int error) {
                    if (auto c = weak.lock()) {
                        c->socketFailed(error);
                    }
                });
        } catch (const TransportError &e) {
            fail(e.description());
        }
    }

    // The resolver's C callback. It takes back the shared_ptr that connect() put on the heap and
    // frees it. The address is chosen here, but the rest is posted, as the timer and the
    // connection belong to the loop thread.
    static void
    resolved(tazu_host_resolver *, const tazu_string *, int error, const tazu_array_list *addresses, void *data) {
        auto attempt = std::move(*static_cast<std::shared_ptr<Attempt> *>(data));
        delete static_cast<std::shared_ptr<Attempt> *>(data);
        std::optional<std::pair<sockaddr_storage, socklen_t>> chosen;
        std::optional<std::pair<sockaddr_storage, socklen_t>> other;
        const std::size_t count = error == 0 && addresses != nullptr ? tazu_array_list_length(addresses) : 0;
        // Stops at the first IPv4 record. Given two IPv6 records and then an IPv4 one, other keeps
        // the first and the third is chosen; without the third, other is used.
        for (std::size_t i = 0; i < count && !chosen; ++i) {
            tazu_host_address *address = nullptr;
            tazu_array_list_get_at_ptr(addresses, reinterpret_cast<void **>(&address), i);
            auto parsed = addressOf(tazu_string_c_str(address->address), attempt->at.port);
            // IPv4 first, as the websocket connects.
            if (parsed && address->record_type == TAZU_ADDRESS_RECORD_TYPE_A) {
                chosen = parsed;
            } else if (parsed && !other) {
                other = parsed;
            }
        }
        if (!chosen) {
            chosen = other;
        }
        std::string why;
        if (!chosen) {
            why = "QUIC: " + attempt->at.host + " did not resolve" +
                  (error != 0 ? ": " + std::string(tazu_error_name(error)) : std::string());
        }
        Loop::shared().post([attempt, chosen, why] {
            if (chosen) {
                attempt->connectTo(chosen->first, chosen->second);
            } else {
                attempt->deadline.cancel();
                attempt->fail(why);
            }
        });
    }
};

} // namespace

QuicConnector::QuicConnector(std::vector<std::string> alpn) : alpn_(std::move(alpn)) {}

std::shared_ptr<QuicConnector> QuicConnector::registerWith(TransportFactory &factory) {
    auto connector = std::make_shared<QuicConnector>();
    factory.setConnector(TransportKind::quic, connector);
    return connector;
}

platform::async::Task<std::shared_ptr<Transport>> QuicConnector::connect(const TransportEndpoint &endpoint) {
    if (endpoint.proxy.inUse()) {
        throw TransportError(
            TransportError::Code::unavailable, "QUIC cannot pass the HTTP proxy " + endpoint.proxy.name());
    }
    auto attempt = std::make_shared<Attempt>();
    attempt->at = endpoint;
    attempt->alpn = alpn_;
    attempt->credentials = quic::TlsCredentials::forClient(endpoint.caFile);
    // By value: once a resume is posted, the coroutine's frame may be gone before this returns. Made before the
    // co_await: g++ 12 destroys the arguments of a call inside one twice.
    auto start = [attempt](platform::async::Continuation<std::shared_ptr<Transport>> continuation) {
        // Written without the lock: nothing has been posted yet, so no other thread can reach the
        // attempt.
        attempt->pending = std::move(continuation);
        auto &loop = Loop::shared();
        if (auto address = addressOf(attempt->at.host, attempt->at.port)) {
            loop.post([attempt, address] { attempt->connectTo(address->first, address->second); });
            return;
        }
        const auto timeout = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(attempt->at.connectTimeout).count());
        // Posted ahead of the lookup, whose result cancels this timer; armed after that cancel, it
        // would run on into the handshake.
        loop.post([attempt, timeout] {
            attempt->deadline.arm(Loop::shared().now() + timeout, [attempt] { attempt->resolveTimedOut(); });
        });
        tazu_string *host = tazu_string_new_from_c_str(tazu_default_allocator(), attempt->at.host.c_str());
        // The resolver carries only a raw pointer, so this heap copy keeps the attempt alive until
        // resolved() deletes it, or the branch below if the lookup does not start.
        auto *data = new std::shared_ptr<Attempt>(attempt);
        const int started = tazu_host_resolver_resolve_host(loop.resolver(), host, &Attempt::resolved, nullptr, data);
        tazu_string_destroy(host);
        if (started != 0) {
            delete data;
            attempt->fail(
                "QUIC: " + attempt->at.host +
                " could not be resolved: " + std::string(tazu_error_name(tazu_last_error())));
        }
    };
    auto connected = platform::async::withContinuation<std::shared_ptr<Transport>>(std::move(start));
    co_return co_await connected;
}

} // namespace platform::remoting
