#pragma once

#include "QuicLoop.h"
#include "QuicTls.h"

#include "platform/remoting/Transport.h"

#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform::remoting::quic {

// One QUIC connection, the client's or the server's, with the one bidirectional stream the client opens: the
// protocol's bytes in both directions. It keeps itself alive from its start until it is gone.
//
// Everything runs on the loop thread, but for the Transport calls (start, send, close), which any thread may make:
// they take a lock and hand the work to the loop.
//
// Closing: close() sends what is queued and the stream's end; once the peer has acknowledged all of it (or has made
// no progress for kCloseWait), the connection is closed with NO_ERROR. A peer that ends the stream or closes the
// connection ends it too.
class QuicConnection final : public std::enable_shared_from_this<QuicConnection> {
public:
    enum class Role { client, server };

    struct Setup {
        Role role = Role::client;
        std::shared_ptr<UdpSocket> socket;
        // The peer's address; the socket's own is the local one.
        sockaddr_storage remote{};
        socklen_t remoteLength = 0;
        std::unique_ptr<TlsSession> tls;
        // What the handshake may take.
        std::uint64_t handshakeTimeoutNs = 10'000'000'000ull;
        // Server: the client's first packet's header (its connection IDs and version).
        const ngtcp2_pkt_hd *clientInitial = nullptr;
    };

    // The owner's hooks, on the loop thread. |established|: the handshake completed (and, for a client, the
    // stream was opened). |gone|: the connection is over; |why| is empty after a clean close, else says what ended
    // it (a connect that never completed fails with it).
    struct Hooks {
        std::function<void()> established;
        std::function<void(const std::string &why)> gone;
        // Server: connection IDs the peer may now use, and those it has retired.
        std::function<void(const ngtcp2_cid &)> addId;
        std::function<void(const ngtcp2_cid &)> removeId;
    };

    // Loop thread: makes the connection and sends its first packets (the client's Initial). Throws TransportError.
    static std::shared_ptr<QuicConnection> create(Setup setup, Hooks hooks);
    ~QuicConnection();
    QuicConnection(const QuicConnection &) = delete;
    QuicConnection &operator=(const QuicConnection &) = delete;

    // Loop thread: a datagram of this connection.
    void receive(std::span<const std::uint8_t> datagram, const sockaddr *from, socklen_t fromLength);
    // Loop thread: the socket failed (a client's connected socket: the server's port is closed).
    void socketFailed(int error);
    // Loop thread: ends the connection at once, telling the peer (the owner is going away).
    void abort(const std::string &why);

    // The Transport calls, from any thread.
    void start(std::weak_ptr<TransportReceiver> receiver);
    [[nodiscard]] bool send(std::span<const std::byte> message);
    void close();

    // The connection IDs this side gave out (the server routes by them), for the owner's clean-up.
    [[nodiscard]] std::vector<ngtcp2_cid> ids() const;

    // How long a closing connection waits for the peer's acknowledgements to make progress.
    static constexpr std::uint64_t kCloseWaitNs = 2'000'000'000ull;
    // What a transport may hold queued and not yet acknowledged.
    static constexpr std::size_t kMaxQueuedBytes = 64u * 1024u * 1024u;
    static constexpr std::size_t kMaxQueuedMessages = 4096;
    // The connection IDs this side makes.
    static constexpr std::size_t kIdLength = 18;

private:
    explicit QuicConnection(Setup setup, Hooks hooks);
    void open();

    // ngtcp2's callbacks.
    static ngtcp2_conn *connectionOf(ngtcp2_crypto_conn_ref *ref);
    static void random(std::uint8_t *dest, std::size_t length, const ngtcp2_rand_ctx *);
    static int newId(ngtcp2_conn *, ngtcp2_cid *cid, std::uint8_t *token, std::size_t length, void *self);
    static int removeId(ngtcp2_conn *, const ngtcp2_cid *cid, void *self);
    static int handshakeCompleted(ngtcp2_conn *, void *self);
    static int streamOpened(ngtcp2_conn *, std::int64_t id, void *self);
    static int streamData(
        ngtcp2_conn *,
        std::uint32_t flags,
        std::int64_t id,
        std::uint64_t offset,
        const std::uint8_t *data,
        std::size_t length,
        void *self,
        void *);
    static int
    streamAcked(ngtcp2_conn *, std::int64_t id, std::uint64_t offset, std::uint64_t length, void *self, void *);
    static int
    streamClosed(ngtcp2_conn *, std::uint32_t flags, std::int64_t id, std::uint64_t code, void *self, void *);
    static int streamReset(ngtcp2_conn *, std::int64_t id, std::uint64_t size, std::uint64_t code, void *self, void *);

    void deliver(std::span<const std::byte> bytes);
    void acknowledged(std::uint64_t end);
    // After ngtcp2 gave control back: what its callbacks asked for.
    void settle();
    void takeInbox();
    void flush();
    void flushSoon();
    void armTimer();
    void expired();
    void startClosing();
    void waitForAcknowledgements();
    // Ends the connection: a CONNECTION_CLOSE with |error| unless the peer closed it or it cannot be sent.
    void closeWith(const ngtcp2_connection_close_error *error, const std::string &why);
    void failWith(int libraryError, const std::string &why);
    void finish(const std::string &why);
    void closeQuietly(const std::string &why) { closeWith(nullptr, why); }
    [[nodiscard]] std::string describe(int libraryError) const;

    Setup setup_;
    Hooks hooks_;
    ngtcp2_crypto_conn_ref ref_{};
    ngtcp2_conn *conn_ = nullptr;
    ngtcp2_path path_{};
    sockaddr_storage localAddress_{};
    std::shared_ptr<QuicConnection> self_;
    std::vector<ngtcp2_cid> ids_;

    // Loop-thread state.
    bool established_ = false;
    bool reportedEstablished_ = false;
    bool gone_ = false;
    std::string goneWhy_;
    bool started_ = false;
    bool closing_ = false;
    bool peerEnded_ = false;
    std::string peerEndedWhy_;
    std::int64_t stream_ = -1;
    std::weak_ptr<TransportReceiver> receiver_;
    std::vector<std::byte> early_; // received before start(), its flow-control credit not yet given back
    std::uint64_t credit_ = 0;     // delivered bytes whose credit goes back after the callback
    // The stream's outgoing bytes: messages whose data ngtcp2 may still need (until acknowledged).
    std::deque<std::vector<std::byte>> out_;
    std::uint64_t outBase_ = 0;   // stream offset of out_.front()
    std::uint64_t outEnd_ = 0;    // stream offset after out_.back()
    std::size_t cursorIndex_ = 0; // the message holding the next byte to hand to ngtcp2
    std::size_t cursorOffset_ = 0;
    std::uint64_t written_ = 0; // stream offset of the next byte to hand to ngtcp2
    bool finWritten_ = false;
    bool finAcked_ = false;
    bool flushPosted_ = false;
    Timer timer_;
    Timer closeTimer_;
    std::uint64_t lastAckProgress_ = 0;

    // Shared with the Transport calls.
    mutable std::mutex mutex_;
    std::vector<std::vector<std::byte>> inbox_;
    std::weak_ptr<TransportReceiver> startedWith_;
    bool startRequested_ = false;
    bool closeRequested_ = false;
    bool refusing_ = false; // closed, closing or gone: send() answers false
    std::size_t queuedBytes_ = 0;
    std::size_t queuedMessages_ = 0;
    std::atomic<bool> posted_{false};
};

// The Transport the caller holds: the connection's calls, and a close when it is dropped.
class QuicTransport final : public Transport {
public:
    explicit QuicTransport(std::shared_ptr<QuicConnection> connection) : connection_(std::move(connection)) {}
    ~QuicTransport() override { connection_->close(); }

    void start(std::weak_ptr<TransportReceiver> receiver) override { connection_->start(std::move(receiver)); }
    bool send(std::span<const std::byte> message) override { return connection_->send(message); }
    void close() override { connection_->close(); }
    [[nodiscard]] TransportKind kind() const override { return TransportKind::quic; }

private:
    std::shared_ptr<QuicConnection> connection_;
};

} // namespace platform::remoting::quic
