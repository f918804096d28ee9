/*
 * Runs one QUIC connection, as client or server, on ngtcp2 and GnuTLS, and carries the protocol on
 * a single bidirectional stream. open() sets up the ngtcp2 state; datagrams then enter through
 * receive(), ngtcp2's callbacks deliver bytes or note events, settle() acts on those events, and
 * flush() writes packets and arms the timer that leads to expired(). send(), close() and start()
 * leave their work under mutex_ for a task on the loop thread. An established connection ends
 * through finish(), which acts once, tells the receiver and the gone hook, and frees the ngtcp2
 * state.
 */
#include "QuicConnection.h"

#include "platform/remoting/TransportError.h"

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <gnutls/crypto.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform::remoting::quic {

namespace {

// Flow control: what each side may send before the other gives credit back, growing with the stream's pace.
constexpr std::uint64_t kStreamWindow = 1u << 20;
// Twice the stream's window: 2 MiB for the connection against 1 MiB for the stream, so data on
// other streams does not at once eat into what the protocol's stream may use.
constexpr std::uint64_t kConnectionWindow = 2u << 20;
constexpr std::uint64_t kMaxWindow = 16u << 20;
// A peer's streams this side only reads and forgets (an HTTP/3 server's control and QPACK streams).
constexpr std::uint64_t kOtherStreamWindow = 64u << 10;
// QUIC applies the smaller of the two sides' idle time-outs, so a peer that announces less than 30
// seconds shortens this one.
constexpr ngtcp2_duration kIdleTimeout = 30 * NGTCP2_SECONDS;

// The packet being written; the loop thread's alone.
std::array<std::uint8_t, 65536> &packetBuffer() {
    // One buffer serves every connection on the thread, so a packet must be handed to the socket
    // before anything else writes here; flush() and closeWith() both do so straight away.
    static thread_local std::array<std::uint8_t, 65536> buffer;
    return buffer;
}

void randomBytes(std::uint8_t *dest, std::size_t length) {
    (void)gnutls_rnd(GNUTLS_RND_RANDOM, dest, length);
}

ngtcp2_cid randomId() {
    ngtcp2_cid id{};
    id.datalen = QuicConnection::kIdLength;
    randomBytes(id.data, id.datalen);
    return id;
}

// Only the first datalen bytes of an id mean anything, so the lengths are compared first and the
// rest of the array is left out.
bool sameId(const ngtcp2_cid &a, const ngtcp2_cid &b) {
    return a.datalen == b.datalen && std::memcmp(a.data, b.data, a.datalen) == 0;
}

// The longest result, 0x and 16 digits with the terminator, takes 19 of the 24 characters; 256
// gives 0x100.
std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

// Construction takes two steps because open() calls shared_from_this(), which works only once a
// shared_ptr owns the object. If open() throws, that pointer releases the half-made connection.
std::shared_ptr<QuicConnection> QuicConnection::create(Setup setup, Hooks hooks) {
    auto connection = std::shared_ptr<QuicConnection>(new QuicConnection(std::move(setup), std::move(hooks)));
    connection->open();
    return connection;
}

QuicConnection::QuicConnection(Setup setup, Hooks hooks) : setup_(std::move(setup)), hooks_(std::move(hooks)) {}

QuicConnection::~QuicConnection() {
    if (conn_ != nullptr) {
        ngtcp2_conn_del(conn_);
    }
}

// Wires TLS, addresses, callbacks and limits together and creates the ngtcp2 connection for the
// role. Throws TransportError when ngtcp2 refuses; a client also sends its first packet from here.
void QuicConnection::open() {
    const bool client = setup_.role == Role::client;
    // ngtcp2's GnuTLS helpers find the connection from the TLS session through this reference, by
    // way of connectionOf(). It holds a plain this, so the object must stay at its address while
    // the session is in use.
    ref_.get_conn = &QuicConnection::connectionOf;
    ref_.user_data = this;
    gnutls_session_set_ptr(setup_.tls->get(), &ref_);

    std::memcpy(&localAddress_, setup_.socket->local(), setup_.socket->localLength());
    // path_ only points at the two addresses, which is why they are kept in members: they have to
    // outlive each later use of the path.
    path_.local = {reinterpret_cast<sockaddr *>(&localAddress_), setup_.socket->localLength()};
    path_.remote = {reinterpret_cast<sockaddr *>(&setup_.remote), setup_.remoteLength};

    ngtcp2_callbacks callbacks{};
    // Only a client starts the handshake and may be asked to retry; only a server has to pick up
    // the protocol's stream when the peer opens it, since the client opens it itself in settle().
    if (client) {
        callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
        callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
    } else {
        callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
        callbacks.stream_open = &QuicConnection::streamOpened;
    }
    callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
    callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
    callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
    callbacks.update_key = ngtcp2_crypto_update_key_cb;
    callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    callbacks.rand = &QuicConnection::random;
    callbacks.get_new_connection_id = &QuicConnection::newId;
    callbacks.remove_connection_id = &QuicConnection::removeId;
    callbacks.handshake_completed = &QuicConnection::handshakeCompleted;
    callbacks.recv_stream_data = &QuicConnection::streamData;
    callbacks.acked_stream_data_offset = &QuicConnection::streamAcked;
    callbacks.stream_close = &QuicConnection::streamClosed;
    callbacks.stream_reset = &QuicConnection::streamReset;

    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    // ngtcp2 compares this with the times given to it later, so each of them must come from the
    // same loop clock.
    settings.initial_ts = Loop::shared().now();
    settings.handshake_timeout = setup_.handshakeTimeoutNs;
    // The windows start at the smaller sizes set below, and ngtcp2 may widen them up to this bound
    // when the data is read fast enough.
    settings.max_window = kMaxWindow;
    settings.max_stream_window = kMaxWindow;

    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    params.initial_max_data = kConnectionWindow;
    params.max_idle_timeout = kIdleTimeout;
    const ngtcp2_cid own = randomId();
    int rv = 0;
    if (client) {
        // The server's data on the stream this side opens, and an HTTP/3 server's own streams, read and forgotten.
        params.initial_max_stream_data_bidi_local = kStreamWindow;
        params.initial_max_stream_data_uni = kOtherStreamWindow;
        params.initial_max_streams_uni = 3;
        const ngtcp2_cid destination = randomId();
        rv = ngtcp2_conn_client_new(
            &conn_, &destination, &own, &path_, NGTCP2_PROTO_VER_V1, &callbacks, &settings, &params, nullptr, this);
    } else {
        const ngtcp2_pkt_hd &initial = *setup_.clientInitial;
        // Local and remote tell who opened the stream: the client opens it, so the credit for it
        // is the bidi_local limit on the client and the bidi_remote limit here. The limit of one
        // bidirectional stream leaves room for the protocol's stream alone.
        params.initial_max_stream_data_bidi_remote = kStreamWindow;
        params.initial_max_streams_bidi = 1;
        params.disable_active_migration = 1;
        // The client checks that the server repeats the destination id of its first Initial, and
        // fails the handshake when it does not match.
        params.original_dcid = initial.dcid;
        params.stateless_reset_token_present = 1;
        randomBytes(params.stateless_reset_token, sizeof params.stateless_reset_token);
        rv = ngtcp2_conn_server_new(
            &conn_, &initial.scid, &own, &path_, initial.version, &callbacks, &settings, &params, nullptr, this);
        if (rv == 0) {
            // The client's first destination too: its Initial packets may come again under it.
            ids_ = {own, initial.dcid};
            for (const auto &id : ids_) {
                hooks_.addId(id);
            }
        }
    }
    // With conn_ null the destructor has nothing to delete when the exception unwinds through
    // create().
    if (rv != 0) {
        conn_ = nullptr;
        throw TransportError(TransportError::Code::connectFailed, describe(rv));
    }
    ngtcp2_conn_set_tls_native_handle(conn_, setup_.tls->get());
    // From here the object keeps itself alive, whatever its owner drops, until finish() gives this
    // reference up. It is set before the first flush, which may already fail and finish the
    // connection.
    self_ = shared_from_this();
    if (client) {
        flush(); // the Initial
    }
}

ngtcp2_conn *QuicConnection::connectionOf(ngtcp2_crypto_conn_ref *ref) {
    return static_cast<QuicConnection *>(ref->user_data)->conn_;
}

void QuicConnection::random(std::uint8_t *dest, std::size_t length, const ngtcp2_rand_ctx *) {
    (void)gnutls_rnd(GNUTLS_RND_NONCE, dest, length);
}

// ngtcp2 calls this whenever it needs another id to offer the peer. The id is kept in ids_ and
// passed to the hook, so that datagrams addressed to it can be matched to this connection;
// removeId() undoes both.
int QuicConnection::newId(ngtcp2_conn *, ngtcp2_cid *cid, std::uint8_t *token, std::size_t length, void *self) {
    auto *c = static_cast<QuicConnection *>(self);
    cid->datalen = length;
    randomBytes(cid->data, length);
    randomBytes(token, NGTCP2_STATELESS_RESET_TOKENLEN);
    c->ids_.push_back(*cid);
    if (c->hooks_.addId) {
        c->hooks_.addId(*cid);
    }
    return 0;
}

int QuicConnection::removeId(ngtcp2_conn *, const ngtcp2_cid *cid, void *self) {
    auto *c = static_cast<QuicConnection *>(self);
    std::erase_if(c->ids_, [&](const ngtcp2_cid &id) { return sameId(id, *cid); });
    if (c->hooks_.removeId) {
        c->hooks_.removeId(*cid);
    }
    return 0;
}

int QuicConnection::handshakeCompleted(ngtcp2_conn *, void *self) {
    static_cast<QuicConnection *>(self)->established_ = true;
    return 0;
}

// The low two bits of a stream id tell who opened it and whether it runs both ways; 00 is a
// client's bidirectional stream. Ids 0, 4 and 8 pass the test, while 2 (a client's one-way stream)
// does not, and once stream_ is set later ones are ignored.
int QuicConnection::streamOpened(ngtcp2_conn *, std::int64_t id, void *self) {
    auto *c = static_cast<QuicConnection *>(self);
    // The first bidirectional stream the client opens carries the protocol.
    if (c->stream_ < 0 && (id & 0x3) == 0) {
        c->stream_ = id;
    }
    return 0;
}

int QuicConnection::streamData(
    ngtcp2_conn *conn,
    std::uint32_t flags,
    std::int64_t id,
    std::uint64_t,
    const std::uint8_t *data,
    std::size_t length,
    void *self,
    void *) {
    auto *c = static_cast<QuicConnection *>(self);
    // Bytes of other streams are dropped, but their credit is still given back. Otherwise they
    // would use up the connection's window for good and in the end stall the protocol's stream
    // too.
    if (id != c->stream_) {
        ngtcp2_conn_extend_max_stream_offset(conn, id, length);
        ngtcp2_conn_extend_max_offset(conn, length);
        return 0;
    }
    c->deliver(std::span(reinterpret_cast<const std::byte *>(data), length));
    // The end is noted after the last bytes were delivered, and only noted: closing may free the
    // ngtcp2 connection, which must not happen inside one of its callbacks. settle() acts on it
    // afterwards.
    if ((flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0) {
        c->peerEnded_ = true;
        c->peerEndedWhy_ = "the peer ended the stream";
    }
    return 0;
}

// ngtcp2 reports a stream's acknowledged ranges in rising order without overlap, so the end of the
// latest range says how much of the stream has arrived in full.
int QuicConnection::streamAcked(
    ngtcp2_conn *, std::int64_t id, std::uint64_t offset, std::uint64_t length, void *self, void *) {
    auto *c = static_cast<QuicConnection *>(self);
    if (id == c->stream_) {
        c->acknowledged(offset + length);
    }
    return 0;
}

int QuicConnection::streamClosed(
    ngtcp2_conn *, std::uint32_t flags, std::int64_t id, std::uint64_t code, void *self, void *) {
    auto *c = static_cast<QuicConnection *>(self);
    if (id == c->stream_ && (flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET) != 0 && !c->peerEnded_) {
        c->peerEnded_ = true;
        c->peerEndedWhy_ = "the stream was closed with error " + hex(code);
    }
    return 0;
}

int QuicConnection::streamReset(ngtcp2_conn *, std::int64_t id, std::uint64_t, std::uint64_t code, void *self, void *) {
    auto *c = static_cast<QuicConnection *>(self);
    if (id == c->stream_) {
        c->peerEnded_ = true;
        c->peerEndedWhy_ = "the peer reset the stream with error " + hex(code);
    }
    return 0;
}

void QuicConnection::deliver(std::span<const std::byte> bytes) {
    if (!started_) {
        // Its credit goes back once it is delivered: the window bounds what waits here.
        early_.insert(early_.end(), bytes.begin(), bytes.end());
        return;
    }
    // Credit goes back only after the receiver returns, so a slow receiver slows the peer down. If
    // the receiver no longer exists the bytes are dropped, yet the credit is still returned.
    if (auto receiver = receiver_.lock()) {
        receiver->transportReceived(bytes, false);
    }
    ngtcp2_conn_extend_max_stream_offset(conn_, stream_, bytes.size());
    ngtcp2_conn_extend_max_offset(conn_, bytes.size());
}

// Frees the messages that lie wholly below end, a stream offset. With messages of 100 and 50 bytes
// and outBase_ 0, an end of 120 frees the first and sets outBase_ to 100; the second ends at 150
// and stays until the rest is acknowledged.
void QuicConnection::acknowledged(std::uint64_t end) {
    std::size_t bytes = 0;
    std::size_t messages = 0;
    while (!out_.empty() && outBase_ + out_.front().size() <= end) {
        outBase_ += out_.front().size();
        bytes += out_.front().size();
        ++messages;
        out_.pop_front();
        --cursorIndex_; // a message wholly acknowledged was wholly written: the cursor lies past it
    }
    // The queue limits that send() checks are relieved here, on acknowledgement, not when the
    // bytes are written. The time noted lets a closing connection wait on while the peer still
    // makes progress.
    if (messages > 0) {
        lastAckProgress_ = Loop::shared().now();
        std::lock_guard lock(mutex_);
        queuedBytes_ -= bytes;
        queuedMessages_ -= messages;
    }
    if (finWritten_ && end >= outEnd_) {
        finAcked_ = true;
    }
}

// Feeds one datagram to ngtcp2, whose callbacks run inside the call, and then settles what they
// noted. The reply is flushed from a posted task, so several datagrams read in a row can share one
// flush.
void QuicConnection::receive(std::span<const std::uint8_t> datagram, const sockaddr *from, socklen_t fromLength) {
    if (gone_) {
        return;
    }
    ngtcp2_path path = path_;
    path.remote = {const_cast<sockaddr *>(from), fromLength};
    ngtcp2_pkt_info info{};
    const int rv = ngtcp2_conn_read_pkt(conn_, &path, &info, datagram.data(), datagram.size(), Loop::shared().now());
    if (rv == 0) {
        settle();
        if (!gone_) {
            flushSoon();
        }
        return;
    }
    switch (rv) {
        case NGTCP2_ERR_DRAINING: {
            ngtcp2_connection_close_error error;
            ngtcp2_conn_get_connection_close_error(conn_, &error);
            std::string why;
            // Error code 0 is an orderly close and leaves why empty, but only once the handshake
            // is done: before that even a close without error means the connection never came
            // about, and it gets a reason.
            const bool clean =
                error.error_code == 0 && (error.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION ||
                                          error.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_TRANSPORT);
            if (!clean || !established_) {
                why = "QUIC: the peer closed the connection (error " + hex(error.error_code) + ")";
                if (error.reasonlen > 0) {
                    why += ": " + std::string(reinterpret_cast<const char *>(error.reason), error.reasonlen);
                }
            }
            finish(why);
            return;
        }
        // ngtcp2 asks for the state to be discarded silently here, so no close packet is written.
        case NGTCP2_ERR_DROP_CONN:
            finish("QUIC: the connection was dropped");
            return;
        case NGTCP2_ERR_CRYPTO: {
            ngtcp2_connection_close_error error;
            ngtcp2_connection_close_error_default(&error);
            ngtcp2_connection_close_error_set_transport_error_tls_alert(
                &error, ngtcp2_conn_get_tls_alert(conn_), nullptr, 0);
            const auto problem = setup_.tls->certificateProblem();
            closeWith(
                &error,
                problem.empty()
                    ? "QUIC: the TLS handshake failed (alert " + std::to_string(ngtcp2_conn_get_tls_alert(conn_)) + ")"
                    : "QUIC: the server's certificate was refused: " + problem);
            return;
        }
        default:
            failWith(rv, describe(rv));
            return;
    }
}

void QuicConnection::socketFailed(int error) {
    if (gone_) {
        return;
    }
    finish(
        error == ECONNREFUSED ? "QUIC: nothing answers on the server's UDP port (port unreachable)"
                              : "QUIC: the UDP socket failed: " + std::string(std::strerror(error)));
}

// Ends the connection at once with application error 0, which a peer running this code takes for
// an orderly close once it is established. Whatever is still queued is lost; close() is the way
// that lets it go first.
void QuicConnection::abort(const std::string &why) {
    if (gone_) {
        return;
    }
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_default(&error);
    ngtcp2_connection_close_error_set_application_error(&error, 0, nullptr, 0);
    closeWith(&error, why);
}

// Acts on what the callbacks and callers have noted, outside any ngtcp2 callback: reports the
// handshake, answers the peer's end and completes a close. It may finish the connection, so
// callers must look at gone_ again before they touch conn_.
void QuicConnection::settle() {
    if (gone_) {
        return;
    }
    if (established_ && !reportedEstablished_) {
        if (setup_.role == Role::client) {
            // RFC 9001: a server that chose no protocol of ours is not one to talk to.
            if (setup_.tls->selectedAlpn().empty()) {
                ngtcp2_connection_close_error error;
                ngtcp2_connection_close_error_default(&error);
                ngtcp2_connection_close_error_set_transport_error_tls_alert(&error, 120, nullptr, 0);
                closeWith(&error, "QUIC: the server chose no application protocol of ours");
                return;
            }
            // The stream is opened before the established hook runs, so whoever the hook informs
            // finds it in place. Opening fails when the peer's limits allow no stream, and the
            // connection then ends.
            const int rv = ngtcp2_conn_open_bidi_stream(conn_, &stream_, nullptr);
            if (rv != 0) {
                failWith(rv, "QUIC: the stream could not be opened: " + std::string(ngtcp2_strerror(rv)));
                return;
            }
        }
        reportedEstablished_ = true;
        if (hooks_.established) {
            hooks_.established();
        }
    }
    if (peerEnded_ && !closing_) {
        startClosing();
    }
    // A stream that never carried a byte is not ended on the wire: the close says it all.
    if (closing_ && !gone_ && (finAcked_ || stream_ < 0 || outEnd_ == 0)) {
        abort("");
    }
}

// Only the first call counts. The task on the loop thread delivers what arrived early before
// anything newer, so the receiver sees the stream in order.
void QuicConnection::start(std::weak_ptr<TransportReceiver> receiver) {
    {
        std::lock_guard lock(mutex_);
        if (startRequested_) {
            return;
        }
        startRequested_ = true;
        startedWith_ = std::move(receiver);
    }
    Loop::shared().post([self = shared_from_this()] {
        self->started_ = true;
        {
            std::lock_guard lock(self->mutex_);
            self->receiver_ = self->startedWith_;
        }
        auto receiver = self->receiver_.lock();
        if (!self->early_.empty()) {
            // The buffer is emptied before the receiver is called, and its credit is returned only
            // after, as in deliver(). The connection may have ended in the meantime, so conn_ is
            // checked first.
            const auto early = std::exchange(self->early_, {});
            if (receiver) {
                receiver->transportReceived(early, false);
            }
            if (self->conn_ != nullptr && !self->gone_) {
                ngtcp2_conn_extend_max_stream_offset(self->conn_, self->stream_, early.size());
                ngtcp2_conn_extend_max_offset(self->conn_, early.size());
            }
        }
        if (self->gone_) {
            // It ended before it was started: the receiver hears of it now, once.
            if (receiver) {
                receiver->transportClosed(self->goneWhy_.empty() ? "closed" : self->goneWhy_);
            }
            return;
        }
        self->settle();
        self->flush();
    });
}

// May be called from any thread. Returns false, with nothing queued, when the connection is
// closing or a limit would be passed; a message larger than kMaxQueuedBytes alone is therefore
// never accepted. An empty message adds nothing to a byte stream and counts as sent.
bool QuicConnection::send(std::span<const std::byte> message) {
    if (message.empty()) {
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        if (refusing_ || queuedMessages_ >= kMaxQueuedMessages || queuedBytes_ + message.size() > kMaxQueuedBytes) {
            return false;
        }
        ++queuedMessages_;
        queuedBytes_ += message.size();
        inbox_.emplace_back(message.begin(), message.end());
    }
    flushSoon();
    return true;
}

void QuicConnection::close() {
    {
        std::lock_guard lock(mutex_);
        if (closeRequested_) {
            return;
        }
        closeRequested_ = true;
        refusing_ = true;
    }
    flushSoon();
}

std::vector<ngtcp2_cid> QuicConnection::ids() const {
    return ids_;
}

void QuicConnection::flushSoon() {
    // Many calls share one posted task. The flag is cleared before the task takes the inbox, so a
    // message queued after that point posts a new task and is not left lying.
    if (posted_.exchange(true)) {
        return;
    }
    Loop::shared().post([self = shared_from_this()] {
        self->posted_.store(false);
        if (self->gone_) {
            return;
        }
        self->takeInbox();
        self->settle();
        self->flush();
    });
}

// The swap keeps the lock short and leaves the messages to the loop thread. outEnd_ is the stream
// offset just past the last queued byte, against which written_ and the acknowledgements are
// measured.
void QuicConnection::takeInbox() {
    std::vector<std::vector<std::byte>> taken;
    bool closeRequested = false;
    {
        std::lock_guard lock(mutex_);
        taken.swap(inbox_);
        closeRequested = closeRequested_;
    }
    for (auto &message : taken) {
        outEnd_ += message.size();
        out_.push_back(std::move(message));
    }
    if (closeRequested && !closing_) {
        startClosing();
    }
}

void QuicConnection::startClosing() {
    // Set before takeInbox(), which would otherwise call back into here when a close was
    // requested. refusing_ is set before it too, so no message can slip in after this last
    // emptying of the inbox.
    closing_ = true;
    {
        std::lock_guard lock(mutex_);
        refusing_ = true;
    }
    takeInbox(); // what was queued before the close still goes
    lastAckProgress_ = Loop::shared().now();
    waitForAcknowledgements();
}

// Waits kCloseWaitNs from the last progress, not from the close. If an acknowledgement arrives
// halfway through, the timer still fires at the first deadline, finds the time not yet up and arms
// itself for half a wait longer.
void QuicConnection::waitForAcknowledgements() {
    closeTimer_.arm(lastAckProgress_ + kCloseWaitNs, [this] {
        if (gone_) {
            return;
        }
        if (Loop::shared().now() >= lastAckProgress_ + kCloseWaitNs) {
            abort(""); // a peer that takes nothing more is not waited for
            return;
        }
        waitForAcknowledgements();
    });
}

// Writes packets until the send quantum is used up or ngtcp2 has nothing it may send, then arms
// the timer. The quantum is raised to at least 1 so that one packet is always tried.
void QuicConnection::flush() {
    if (gone_ || conn_ == nullptr) {
        return;
    }
    auto &buffer = packetBuffer();
    const auto now = Loop::shared().now();
    const std::size_t budget = std::max<std::size_t>(ngtcp2_conn_get_send_quantum(conn_), 1);
    std::size_t sent = 0;
    bool streamBlocked = false;
    while (sent < budget) {
        std::array<ngtcp2_vec, 16> vecs{};
        std::size_t count = 0;
        // A stream of -1 asks ngtcp2 for a packet without stream data, which is how
        // acknowledgements and handshake data go out when the stream has nothing to send or is
        // blocked.
        std::int64_t stream = -1;
        std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_NONE;
        const bool endToWrite = closing_ && !finWritten_;
        if (stream_ >= 0 && !streamBlocked && (written_ < outEnd_ || endToWrite)) {
            stream = stream_;
            std::size_t index = cursorIndex_;
            std::size_t offset = cursorOffset_;
            // Gathers unsent bytes from the cursor on, up to 16 messages for a packet; only the
            // first may begin in its middle. With 20 messages waiting, index stops at 16 and the
            // end of the stream is not marked yet.
            while (count < vecs.size() && index < out_.size()) {
                auto &message = out_[index];
                vecs[count].base = reinterpret_cast<std::uint8_t *>(message.data()) + offset;
                vecs[count].len = message.size() - offset;
                ++count;
                ++index;
                offset = 0;
            }
            if (endToWrite && index == out_.size()) {
                flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
            }
        }
        ngtcp2_path_storage ps;
        ngtcp2_path_storage_zero(&ps);
        ngtcp2_pkt_info info{};
        ngtcp2_ssize accepted = -1;
        ngtcp2_ssize n = ngtcp2_conn_writev_stream(
            conn_, &ps.path, &info, buffer.data(), buffer.size(), &accepted, flags, stream, vecs.data(), count, now);
        if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR || n == NGTCP2_ERR_STREAM_NOT_FOUND) {
            // The stream is left out for the rest of this flush, but the loop goes on, so that
            // packets without its data still leave.
            streamBlocked = true;
            continue;
        }
        if (n < 0) {
            failWith(static_cast<int>(n), describe(static_cast<int>(n)));
            return;
        }
        if (stream >= 0 && accepted >= 0) {
            auto left = static_cast<std::size_t>(accepted);
            written_ += left;
            // ngtcp2 may take fewer bytes than offered. With messages of 1000 and 500 bytes and
            // 1200 accepted, the first is passed whole and the cursor stops at byte 200 of the
            // second. The messages stay in out_ because a lost packet is sent again from the same
            // memory.
            while (left > 0) {
                const std::size_t room = out_[cursorIndex_].size() - cursorOffset_;
                const std::size_t step = std::min(room, left);
                cursorOffset_ += step;
                left -= step;
                if (cursorOffset_ == out_[cursorIndex_].size()) {
                    ++cursorIndex_;
                    cursorOffset_ = 0;
                }
            }
            // The end went out only if all offered bytes did; after a partial write it is offered
            // again with the next packet.
            if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) != 0 && written_ == outEnd_) {
                finWritten_ = true;
            }
        }
        if (n == 0) {
            break;
        }
        const bool client = setup_.role == Role::client;
        setup_.socket->send(
            std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)),
            client ? nullptr : reinterpret_cast<const sockaddr *>(&setup_.remote),
            setup_.remoteLength);
        sent += static_cast<std::size_t>(n);
    }
    // Tells ngtcp2 when this burst left, so that it can pace the next one; the timer is armed
    // after this because the expiry may depend on it.
    ngtcp2_conn_update_pkt_tx_time(conn_, now);
    armTimer();
}

void QuicConnection::armTimer() {
    // UINT64_MAX means that ngtcp2 waits for nothing. An unchanged deadline keeps the timer as it
    // is.
    const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(conn_);
    if (expiry == UINT64_MAX) {
        timer_.cancel();
        return;
    }
    if (timer_.armed() && timer_.at() == expiry) {
        return;
    }
    timer_.arm(expiry, [this] { expired(); });
}

// Idle and handshake time-outs end the connection without a packet to the peer. Otherwise the
// expiry may have made a retransmission, probe or acknowledgement due, which flush() sends before
// it arms the timer again.
void QuicConnection::expired() {
    if (gone_) {
        return;
    }
    const int rv = ngtcp2_conn_handle_expiry(conn_, Loop::shared().now());
    if (rv == NGTCP2_ERR_IDLE_CLOSE) {
        finish("QUIC: the connection was idle too long");
        return;
    }
    if (rv == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
        finish("QUIC: the handshake timed out");
        return;
    }
    if (rv != 0) {
        failWith(rv, describe(rv));
        return;
    }
    settle();
    flush();
}

void QuicConnection::closeWith(const ngtcp2_connection_close_error *error, const std::string &why) {
    if (gone_) {
        return;
    }
    // Once the connection is closing or draining no further close packet is written; what remains
    // is to finish.
    if (error != nullptr && conn_ != nullptr && !ngtcp2_conn_is_in_closing_period(conn_) &&
        !ngtcp2_conn_is_in_draining_period(conn_)) {
        auto &buffer = packetBuffer();
        ngtcp2_path_storage ps;
        ngtcp2_path_storage_zero(&ps);
        ngtcp2_pkt_info info{};
        const ngtcp2_ssize n = ngtcp2_conn_write_connection_close(
            conn_, &ps.path, &info, buffer.data(), buffer.size(), error, Loop::shared().now());
        if (n > 0) {
            const bool client = setup_.role == Role::client;
            setup_.socket->send(
                std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)),
                client ? nullptr : reinterpret_cast<const sockaddr *>(&setup_.remote),
                setup_.remoteLength);
        }
    }
    finish(why);
}

void QuicConnection::failWith(int libraryError, const std::string &why) {
    ngtcp2_connection_close_error error;
    ngtcp2_connection_close_error_default(&error);
    ngtcp2_connection_close_error_set_transport_error_liberr(&error, libraryError, nullptr, 0);
    closeWith(&error, why);
}

// Safe to reach from several paths, as gone_ is set first and turns a second call, even one from
// the receiver or the hook, into nothing. An empty why stands for an orderly end: the receiver
// hears "closed", the hook gets the empty text.
void QuicConnection::finish(const std::string &why) {
    if (gone_) {
        return;
    }
    gone_ = true;
    goneWhy_ = why;
    timer_.cancel();
    closeTimer_.cancel();
    {
        std::lock_guard lock(mutex_);
        refusing_ = true;
    }
    // A connection that was not started has no receiver to tell; start() reports the end from
    // goneWhy_ when it comes.
    if (started_) {
        if (auto receiver = receiver_.lock()) {
            receiver->transportClosed(why.empty() ? "closed" : why);
        }
    }
    if (hooks_.gone) {
        hooks_.gone(why);
    }
    if (conn_ != nullptr) {
        ngtcp2_conn_del(std::exchange(conn_, nullptr));
    }
    // The connection itself goes once the calls on the stack have returned.
    Loop::shared().post([keep = std::move(self_)] {});
}

std::string QuicConnection::describe(int libraryError) const {
    return "QUIC: " + std::string(ngtcp2_strerror(libraryError));
}

} // namespace platform::remoting::quic
