/*
 * Runs event-stream RPC clients and servers against each other over TLS on the loopback address,
 * and lets tests check the traffic as plain strings. Library callbacks turn what happens at an end
 * into a line in that end's journal, and the test thread waits for lines to appear there. An end
 * is either the library's own client or server, or a bare message handler that sends scripted
 * bytes, malformed ones included. The fixture builds the loops, bootstraps and TLS contexts first,
 * then hands out ends that it keeps itself. Their addresses serve as callback user data, so
 * teardown shuts connections down and waits for the callbacks before it frees anything.
 */
#pragma once

#include "event_stream_test_support.h"
#include "io_test_support.h"

#include <tazu/event-stream/channel_handler.h>
#include <tazu/event-stream/rpc_client.h>
#include <tazu/event-stream/rpc_server.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/host_resolver.h>
#include <tazu/io/tls_channel_handler.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace eventstreamtest {

using eventstreamtest::alloc;
using iotest::Signal;

// Upper bound for a single wait, so a missing event makes a test fail instead of hanging it.
constexpr std::chrono::milliseconds kWait{10000};

// Events of one end, in order; waits wake on each new event (bounded).
class Journal {
public:
    // Called from loop threads while the test thread may be waiting. Waiters can hold different
    // predicates, so all of them are woken and check for themselves.
    void add(std::string event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
        cv_.notify_all();
    }
    // Returns a copy, so the caller can walk it while callbacks go on adding events.
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // The predicate sees the whole history, so an event that came before the call still satisfies
    // the wait. It runs with the mutex held and must not call back into this journal, which would
    // deadlock. False means the time ran out with the predicate still unmet.
    [[nodiscard]] bool waitFor(const std::function<bool(const std::vector<std::string> &)> &pred) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, kWait, [&] { return pred(events_); });
    }
    // |times| counts from the start of the journal, not from this call: to wait for a second
    // identical event, pass 2 even if the first was already seen.
    [[nodiscard]] bool waitForEvent(const std::string &event, size_t times = 1) {
        return waitFor([&](const std::vector<std::string> &e) {
            return static_cast<size_t>(std::count(e.begin(), e.end(), event)) >= times;
        });
    }
    // Compares whole strings, so "closed 1" does not count "closed 11".
    size_t count(const std::string &event) {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<size_t>(std::count(events_.begin(), events_.end(), event));
    }
    bool has(const std::string &event) { return count(event) > 0; }
    // The events that start with |prefix|, in order.
    std::vector<std::string> starting(const std::string &prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        // With a start position of 0, rfind can match only at the front, which makes it a prefix
        // test. The prefix "closed 1" also picks up "closed 11".
        for (const auto &e : events_)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> events_;
};

// Copies by length rather than up to a terminator, so payloads with zero bytes come through whole.
// A missing payload and an empty one both give "".
inline std::string payloadOf(const tazu_event_stream_rpc_message_args *args) {
    if (args->payload == nullptr || args->payload->len == 0)
        return "";
    return std::string(reinterpret_cast<const char *>(args->payload->buffer), args->payload->len);
}

// Returns the first header that has both the name and the INT32 type. One with the right name but
// another type is passed over, so nullopt can mean either absent or wrongly typed.
inline std::optional<int32_t> intHeader(const tazu_event_stream_rpc_message_args *args, const char *name) {
    for (size_t i = 0; i < args->headers_count; ++i) {
        tazu_byte_buf n = tazu_event_stream_header_name(&args->headers[i]);
        if (args->headers[i].header_value_type == TAZU_EVENT_STREAM_HEADER_INT32 && tazu_byte_buf_eq_c_str(&n, name))
            return tazu_event_stream_header_value_as_int32(&args->headers[i]);
    }
    return std::nullopt;
}

inline std::string errorName(int code) {
    return tazu_error_name(code);
}

// A message as a scripted peer would put it on the wire.
struct Spec {
    // Covers the three protocol headers; a test sets the remaining fields on the result to add
    // content or to bend the message out of shape.
    static Spec of(int32_t type, int32_t flags = 0, int32_t stream = 0) {
        Spec s;
        s.type = type;
        s.flags = flags;
        s.stream = stream;
        return s;
    }

    int32_t type = 0;
    int32_t flags = 0;
    int32_t stream = 0;
    std::string payload;
    // Not owned, so the text must live until encode() has run. Null leaves the header out, while
    // an empty string still adds one.
    const char *operation = nullptr;
    // Leaves ":message-type" out entirely; |type| is then ignored.
    bool withoutType = false;
    // Affects the three protocol header names, e.g. ":MESSAGE-TYPE". The "operation" header keeps
    // its case.
    bool upperCaseNames = false;
    bool unknownHeaderType = false;
};

// Adds the headers in the order type, flags, stream, operation, lets the library serialise them
// with the payload, and applies any damage to the finished bytes last. The library itself
// therefore never has to build an invalid message.
inline std::string encode(const Spec &spec) {
    eventstreamtest::Headers headers;
    // Takes its argument by value because the upper-casing is done in place.
    auto name = [&](std::string n) {
        if (spec.upperCaseNames)
            std::transform(n.begin(), n.end(), n.begin(), ::toupper);
        return n;
    };
    if (!spec.withoutType) {
        EXPECT_EQ(
            tazu_event_stream_add_int32_header_by_cursor(
                &headers.list, eventstreamtest::cur(name(":message-type")), spec.type),
            0);
    }
    EXPECT_EQ(
        tazu_event_stream_add_int32_header_by_cursor(
            &headers.list, eventstreamtest::cur(name(":message-flags")), spec.flags),
        0);
    EXPECT_EQ(
        tazu_event_stream_add_int32_header_by_cursor(
            &headers.list, eventstreamtest::cur(name(":stream-id")), spec.stream),
        0);
    if (spec.operation != nullptr) {
        EXPECT_EQ(
            tazu_event_stream_add_string_header_by_cursor(
                &headers.list, eventstreamtest::cur("operation"), eventstreamtest::cur(spec.operation)),
            0);
    }
    tazu_byte_buf payload = tazu_byte_buf_from_array(spec.payload.data(), spec.payload.size());
    eventstreamtest::Message message;
    EXPECT_EQ(tazu_event_stream_message_init(&message.m, alloc(), &headers.list, &payload), 0);
    std::string bytes = message.bytes();
    // Example: with ":message-type" first, bytes[12] holds the name length 13, so the type byte is
    // at 12 + 1 + 13 = 26. With withoutType set, ":message-flags" comes first with length 14 and
    // the byte is at 27. The length goes through uint8_t so that it can't turn negative where char
    // is signed.
    if (spec.unknownHeaderType) {
        // The first header's type byte (after the 12-byte prelude, the name length and the name) becomes 10; the
        // checksums are made right again so that only the header block is wrong.
        bytes[12 + 1 + static_cast<size_t>(static_cast<uint8_t>(bytes[12]))] = 10;
        // The last 4 bytes are the message checksum, which covers everything before them, so it is
        // cut off and computed afresh. One byte was swapped for another beyond the prelude, so the
        // lengths and the prelude's own checksum still hold.
        std::string body = bytes.substr(0, bytes.size() - 4);
        bytes = body + eventstreamtest::be32(eventstreamtest::zcrc(body));
    }
    return bytes;
}

// "type=T flags=F stream=S content-type=C payload=P" of a received message.
inline std::string describe(tazu_event_stream_message *message) {
    // Turns a message into one line that a test can compare whole. Type 5 with flags 1 on stream 0
    // and no payload gives "type=5 flags=1 stream=0 payload=". Messages that can't be read that
    // far give one of two fixed strings, so a test can also wait for those.
    eventstreamtest::Headers headers;
    if (tazu_event_stream_message_headers(message, &headers.list) != 0)
        return "undecodable";
    int32_t stream = -1, type = -1, flags = -1;
    tazu_byte_buf operation{};
    // Fails on a message whose headers decode but lack the protocol ones, which keeps that case
    // apart from "undecodable" above.
    if (tazu_event_stream_rpc_extract_message_metadata(&headers.list, &stream, &type, &flags, &operation) != 0)
        return "no protocol headers";
    std::string out =
        "type=" + std::to_string(type) + " flags=" + std::to_string(flags) + " stream=" + std::to_string(stream);
    // The content type is not among the values extracted above, so it is looked up by name. It
    // appears in the line only if the header is present.
    for (size_t i = 0; i < headers.size(); ++i) {
        tazu_byte_buf n = tazu_event_stream_header_name(headers.at(i));
        if (tazu_byte_buf_eq_c_str(&n, ":content-type")) {
            tazu_byte_buf v = tazu_event_stream_header_value_as_string(headers.at(i));
            out += " content-type=" + std::string(reinterpret_cast<const char *>(v.buffer), v.len);
        }
    }
    // Goes between content type and payload, and is left out when the message has no operation or
    // an empty one.
    if (operation.len > 0)
        out += " operation=" + std::string(reinterpret_cast<const char *>(operation.buffer), operation.len);
    out += " payload=" + std::string(
                             reinterpret_cast<const char *>(tazu_event_stream_message_payload(message)),
                             tazu_event_stream_message_payload_len(message));
    return out;
}

// Certificates made with the openssl command line: an EC root and a server certificate for localhost and 127.0.0.1.
struct Pki {
    eventstreamtest::TempDir dir;
    bool ok = false;
    // True only if the command exits with 0. Its output is thrown away, so a failure shows up just
    // as |ok| being false.
    static bool run(const std::string &cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
    std::string path(const char *name) const { return dir.file(name); }
    // The three steps build on each other: the root key and certificate, the server's key and
    // signing request, then the server certificate signed by that root. The && chain stops at the
    // first failure and leaves |ok| false, which SetUp checks.
    Pki() {
        // The stream is a temporary that closes at the end of this statement, so the extension
        // file is on disk before openssl reads it in the last step.
        std::ofstream(path("san.ext")) << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        std::string d = dir.path.string() + "/";
        ok = run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=rpc-root "
                 "-keyout " +
                 d + "root.key -out " + d + "root.pem") &&
             run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost -keyout " + d +
                 "server.key -out " + d + "server.csr") &&
             run("openssl x509 -req -in " + d + "server.csr -CA " + d + "root.pem -CAkey " + d +
                 "root.key -CAcreateserial -extfile " + d + "san.ext -days 2 -out " + d + "server.pem");
    }
};

// Our server end: records what happens, acks CONNECT and accepts streams unless told otherwise.
struct ServerEnd {
    struct Stream {
        // Lets the static stream callbacks reach the journal and hooks, since the stream itself is
        // their only user data.
        ServerEnd *end = nullptr;
        tazu_event_stream_rpc_server_continuation_token *token = nullptr;
        // Stays 0 until the first message on the stream arrives and supplies the id, so stream(id)
        // can't find a stream before then.
        int32_t id = 0;
    };
    Journal journal;
    // These switches are read in callbacks without the mutex. Set them, and the hooks below,
    // before the traffic they should affect can arrive.
    bool ackConnect = true;
    bool acceptConnection = true;
    bool acceptStreams = true;
    // Called on the channel's thread for each stream message, after it is journaled.
    std::function<void(Stream &, const tazu_event_stream_rpc_message_args *)> onMessage;
    std::function<void(tazu_event_stream_rpc_server_connection *, const tazu_event_stream_rpc_message_args *)>
        onProtocolMessage;
    // Guards |connection| and the shape of |streams|; the journal has a lock of its own.
    std::mutex mutex;
    tazu_event_stream_rpc_server_connection *connection = nullptr; // acquired
    // A deque, because push_back must not move existing elements: their addresses are held by the
    // library as user data and returned by stream().
    std::deque<Stream> streams;                                    // tokens acquired
    Signal listenerGone;

    tazu_event_stream_rpc_server_connection *current() {
        std::lock_guard<std::mutex> lock(mutex);
        return connection;
    }
    // The pointer stays valid after the lock is dropped, until releaseAll() clears the deque. Null
    // means no stream has carried that id yet.
    Stream *stream(int32_t id) {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto &s : streams)
            if (s.id == id)
                return &s;
        return nullptr;
    }
    // Destroys the Stream objects that the stream callbacks use, so the fixture calls it only
    // after waiting for the connection's "shutdown" event.
    void releaseAll() {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto &s : streams)
            tazu_event_stream_rpc_server_continuation_release(s.token);
        streams.clear();
        tazu_event_stream_rpc_server_connection_release(connection);
        connection = nullptr;
    }

    static ServerEnd *self(void *ud) { return static_cast<ServerEnd *>(ud); }
    // Runs when a connection arrives or fails to be set up. Returning -1 turns it down; 0 accepts
    // it once the callbacks are filled in. The error case comes first, before the connection is
    // used at all.
    static int onNewConnection(
        tazu_event_stream_rpc_server_connection *connection,
        int error,
        tazu_event_stream_rpc_connection_options *options,
        void *ud) {
        ServerEnd *s = self(ud);
        if (error != 0) {
            s->journal.add("connection error " + errorName(error));
            return -1;
        }
        if (!s->acceptConnection) {
            s->journal.add("connection refused");
            return -1;
        }
        options->on_incoming_stream = onIncomingStream;
        options->on_connection_protocol_message = onProtocol;
        options->user_data = s;
        // The pointer is kept beyond this callback, so it needs a reference of its own;
        // releaseAll() gives it back.
        tazu_event_stream_rpc_server_connection_acquire(connection);
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->connection = connection;
        }
        // Journaled after the pointer is stored: a test that has waited for "connection" can rely
        // on current() being set.
        s->journal.add("connection");
        return 0;
    }
    static void onShutdown(tazu_event_stream_rpc_server_connection *, int error, void *ud) {
        self(ud)->journal.add("shutdown " + errorName(error));
    }
    // The hook runs between the journal entry and the automatic ack, so whatever it sends is
    // queued ahead of the CONNECT_ACK. With ackConnect off, the test answers through ack() itself.
    static void onProtocol(
        tazu_event_stream_rpc_server_connection *connection, const tazu_event_stream_rpc_message_args *args, void *ud) {
        ServerEnd *s = self(ud);
        s->journal.add("protocol " + std::to_string(args->message_type) + " " + std::to_string(args->message_flags));
        if (s->onProtocolMessage)
            s->onProtocolMessage(connection, args);
        if (args->message_type == TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT && s->ackConnect)
            s->ack(connection, true);
    }
    // A refusal is the same message without the accepted flag. The struct is zeroed first, so the
    // ack carries no extra headers or payload.
    void ack(tazu_event_stream_rpc_server_connection *conn, bool accepted) {
        tazu_event_stream_rpc_message_args ack{};
        ack.message_type = TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT_ACK;
        ack.message_flags = accepted ? TAZU_EVENT_STREAM_RPC_MESSAGE_FLAG_CONNECTION_ACCEPTED : 0;
        EXPECT_EQ(tazu_event_stream_rpc_server_connection_send_protocol_message(conn, &ack, nullptr, nullptr), 0);
    }
    static int onIncomingStream(
        tazu_event_stream_rpc_server_connection *,
        tazu_event_stream_rpc_server_continuation_token *token,
        tazu_byte_cursor operation,
        tazu_event_stream_rpc_server_stream_continuation_options *options,
        void *ud) {
        ServerEnd *s = self(ud);
        // The operation is a cursor with a length, not a terminated string. It is journaled before
        // the accept check, so refused streams are recorded too.
        s->journal.add("stream " + std::string(reinterpret_cast<const char *>(operation.ptr), operation.len));
        if (!s->acceptStreams)
            return -1;
        // Taken only once the stream is accepted, and paired with the release in releaseAll().
        tazu_event_stream_rpc_server_continuation_acquire(token);
        Stream *stream = nullptr;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->streams.push_back(Stream{s, token, 0});
            // The address is taken under the lock, after the push. It becomes the user data for
            // the stream's later callbacks.
            stream = &s->streams.back();
        }
        options->on_continuation = onContinuation;
        options->on_continuation_closed = onClosed;
        options->user_data = stream;
        return 0;
    }
    static void onContinuation(
        tazu_event_stream_rpc_server_continuation_token *, const tazu_event_stream_rpc_message_args *args, void *ud) {
        auto *stream = static_cast<Stream *>(ud);
        // The id is read from the message's own header, with -1 standing for a message that has
        // none. It is set before the hook runs, so the hook can use it.
        stream->id = intHeader(args, ":stream-id").value_or(-1);
        // Stream 1 with flags 0 and payload "hi" gives "message 1 0 hi".
        stream->end->journal.add(
            "message " + std::to_string(stream->id) + " " + std::to_string(args->message_flags) + " " +
            payloadOf(args));
        if (stream->end->onMessage)
            stream->end->onMessage(*stream, args);
    }
    // Uses the id from the last message, so a stream that closes before any message reads "closed
    // 0".
    static void onClosed(tazu_event_stream_rpc_server_continuation_token *, void *ud) {
        auto *stream = static_cast<Stream *>(ud);
        stream->end->journal.add("closed " + std::to_string(stream->id));
    }
};

// Our client end: records what happens; streams are named by the test.
struct ClientEnd {
    struct Stream {
        ClientEnd *end = nullptr;
        // Chosen by the test in open(), so events can be told apart without knowing wire ids.
        std::string name;
        tazu_event_stream_rpc_client_continuation_token *token = nullptr;
    };
    Journal journal;
    std::mutex mutex;
    tazu_event_stream_rpc_client_connection *connection = nullptr; // acquired
    // A deque for the same reason as on the server: open() passes element addresses to the library
    // as user data.
    std::deque<Stream> streams;                                    // tokens owned

    static ClientEnd *self(void *ud) { return static_cast<ClientEnd *>(ud); }
    // A failed set-up brings a null connection, so nothing is stored, but the event is journaled
    // either way. Storing comes before journaling: handshake() reads |connection| without the lock
    // and relies on "setup TAZU_ERROR_SUCCESS" meaning that it is there.
    static void onSetup(tazu_event_stream_rpc_client_connection *connection, int error, void *ud) {
        ClientEnd *c = self(ud);
        if (connection != nullptr) {
            tazu_event_stream_rpc_client_connection_acquire(connection);
            std::lock_guard<std::mutex> lock(c->mutex);
            c->connection = connection;
        }
        c->journal.add("setup " + errorName(error));
    }
    // handshake() waits for an exact string in this format, so the two must change together.
    static void
    onProtocol(tazu_event_stream_rpc_client_connection *, const tazu_event_stream_rpc_message_args *args, void *ud) {
        self(ud)->journal.add(
            "protocol " + std::to_string(args->message_type) + " " + std::to_string(args->message_flags));
    }
    static void onShutdown(tazu_event_stream_rpc_client_connection *, int error, void *ud) {
        self(ud)->journal.add("shutdown " + errorName(error));
    }
    // Stream "a" receiving flags 0 and payload "hi" gives "a message 0 hi". Unlike the server's
    // form, the name comes first.
    static void onContinuation(
        tazu_event_stream_rpc_client_continuation_token *, const tazu_event_stream_rpc_message_args *args, void *ud) {
        auto *stream = static_cast<Stream *>(ud);
        stream->end->journal.add(
            stream->name + " message " + std::to_string(args->message_flags) + " " + payloadOf(args));
    }
    static void onClosed(tazu_event_stream_rpc_client_continuation_token *, void *ud) {
        auto *stream = static_cast<Stream *>(ud);
        stream->end->journal.add(stream->name + " closed");
    }

    // Needs a connection that was set up successfully. The returned token still belongs to this
    // end and is released in releaseAll(), so a test should not release it.
    tazu_event_stream_rpc_client_continuation_token *open(const std::string &name) {
        std::lock_guard<std::mutex> lock(mutex);
        // The entry goes in without a token first, because creating the stream already needs the
        // entry's address as user data. The token is filled in afterwards.
        streams.push_back(Stream{this, name, nullptr});
        tazu_event_stream_rpc_stream_continuation_options options{onContinuation, onClosed, &streams.back()};
        streams.back().token = tazu_event_stream_rpc_client_connection_new_stream(connection, &options);
        return streams.back().token;
    }
    // As on the server end, this frees the callbacks' user data and so must wait until the
    // connection has shut down.
    void releaseAll() {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto &s : streams)
            tazu_event_stream_rpc_client_continuation_release(s.token);
        streams.clear();
        tazu_event_stream_rpc_client_connection_release(connection);
        connection = nullptr;
    }
};

// Records flush results under a name.
struct Flush {
    // The callback doesn't free this object, so whoever creates it must keep it, and the journal,
    // alive until the flush has been reported.
    Journal *journal;
    std::string name;
    std::function<void()> then;
    static void callback(int error, void *ud) {
        auto *f = static_cast<Flush *>(ud);
        // Runs before the event is added, so a test that sees "flushed ..." knows that |then| has
        // finished.
        if (f->then)
            f->then();
        f->journal->add("flushed " + f->name + " " + errorName(error));
    }
};

// Only points at |payload|, which must stay alive until the message has been sent. The other
// fields, headers included, stay zero.
inline tazu_event_stream_rpc_message_args message(int32_t type, int32_t flags, tazu_byte_buf *payload = nullptr) {
    tazu_event_stream_rpc_message_args args{};
    args.message_type = type;
    args.message_flags = flags;
    args.payload = payload;
    return args;
}

// A bare event-stream handler on a channel: sends what the test scripts and journals what it reads.
struct ScriptedPeer {
    Journal journal;
    std::mutex mutex;
    tazu_channel *channel = nullptr;
    tazu_channel_handler *handler = nullptr;
    Signal ready;
    Signal listenerGone;                           // as a scripted server
    std::deque<eventstreamtest::Message> outgoing; // alive until written

    static ScriptedPeer *self(void *ud) { return static_cast<ScriptedPeer *>(ud); }
    // Appends the event-stream handler as the last slot of a channel that has just come up, then
    // publishes the channel to the test. Signalling |ready| is the last step, so a waiter finds
    // both |handler| and |channel| set.
    void attach(tazu_channel *ch) {
        tazu_event_stream_channel_handler_options options{};
        // A null message means that reading failed; the error name is journaled in its place, so
        // tests wait for bad input just as they do for good.
        options.on_message_received = [](tazu_event_stream_message *message, int error, void *ud) {
            self(ud)->journal.add(message != nullptr ? describe(message) : "read error " + errorName(error));
        };
        options.user_data = this;
        handler = tazu_event_stream_channel_handler_new(alloc(), &options);
        tazu_channel_slot *slot = tazu_channel_slot_new(ch);
        EXPECT_EQ(tazu_channel_slot_insert_end(ch, slot), 0);
        EXPECT_EQ(tazu_channel_slot_set_handler(slot, handler), 0);
        // Held until the test is done with it: the bootstrap destroys a channel right after its shutdown.
        tazu_channel_acquire_hold(ch);
        {
            std::lock_guard<std::mutex> lock(mutex);
            channel = ch;
        }
        ready.set();
    }
    // Usable once |ready| is set, since it needs |handler|. The write finishes later and reports
    // itself as "written ...", so a return from here doesn't mean that the bytes have gone out.
    void send(const std::string &bytes) {
        tazu_event_stream_message *m = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The message has to outlive the asynchronous write, so it lives in the deque, where
            // later sends don't move it. The lock covers just the growth; the pointer stays good
            // without it.
            outgoing.emplace_back();
            m = &outgoing.back().m;
        }
        tazu_byte_buf buf = tazu_byte_buf_from_array(bytes.data(), bytes.size());
        // Has to copy: the bytes may be encode()'s temporary, which is gone once send() returns,
        // while the write may still be under way.
        ASSERT_EQ(tazu_event_stream_message_from_buffer_copy(m, alloc(), &buf), 0);
        ASSERT_EQ(
            tazu_event_stream_channel_handler_write_message(
                handler,
                m,
                [](tazu_event_stream_message *, int error, void *ud) {
                    self(ud)->journal.add("written " + errorName(error));
                },
                this),
            0);
    }
    void send(const Spec &spec) { send(encode(spec)); }
    // On failure |ready| is never set, so the wait in scriptedClient() fails and the "setup ..."
    // entry tells why.
    static void clientSetup(tazu_client_bootstrap *, int error, tazu_channel *ch, void *ud) {
        if (error == 0)
            self(ud)->attach(ch);
        else
            self(ud)->journal.add("setup " + errorName(error));
    }
    static void clientShutdown(tazu_client_bootstrap *, int error, tazu_channel *, void *ud) {
        self(ud)->journal.add("shutdown " + errorName(error));
    }
    static void serverIncoming(tazu_server_bootstrap *, int error, tazu_channel *ch, void *ud) {
        if (error == 0)
            self(ud)->attach(ch);
    }
    static void serverShutdown(tazu_server_bootstrap *, int error, tazu_channel *, void *ud) {
        self(ud)->journal.add("shutdown " + errorName(error));
    }
};

// Loops, resolver, bootstraps and TLS contexts of one test; every end it hands out outlives the loops.
class RpcFixture : public eventstreamtest::EventStreamLibrary {
protected:
    void SetUp() override {
        EventStreamLibrary::SetUp();
        // The certificates are made when the fixture object is constructed, so the result can be
        // checked before anything else is built. Stopping here leaves |group| null, which TearDown
        // allows for.
        ASSERT_TRUE(pki.ok) << "the openssl command line could not make the test certificates";
        // Releasing the group doesn't wait for its threads; this callback sets the signal that
        // TearDown waits on.
        groupShutdown = {[](void *ud) { static_cast<Signal *>(ud)->set(); }, &groupGone};
        group = tazu_event_loop_group_new_default(alloc(), 2, &groupShutdown);
        tazu_host_resolver_default_options resolverOptions{4, group, nullptr, nullptr};
        resolver = tazu_host_resolver_new_default(alloc(), &resolverOptions);
        tazu_client_bootstrap_options clientOptions{};
        clientOptions.event_loop_group = group;
        clientOptions.host_resolver = resolver;
        clientBootstrap = tazu_client_bootstrap_new(alloc(), &clientOptions);
        serverBootstrap = tazu_server_bootstrap_new(alloc(), group);
        ASSERT_NE(clientBootstrap, nullptr);
        ASSERT_NE(serverBootstrap, nullptr);
        socketOptions.type = TAZU_SOCKET_STREAM;
        socketOptions.domain = TAZU_SOCKET_IPV4;
        // Shorter than the 10000 ms of kWait, so a connect attempt that times out is reported
        // while the test is still waiting.
        socketOptions.connect_timeout_ms = 3000;

        tazu_tls_ctx_options serverTls;
        ASSERT_EQ(
            tazu_tls_ctx_options_init_default_server_from_path(
                &serverTls, alloc(), pki.path("server.pem").c_str(), pki.path("server.key").c_str()),
            0);
        serverCtx = tazu_tls_server_ctx_new(alloc(), &serverTls);
        // The options are needed only to build the context and are cleaned up at once; the same
        // goes for the client's below.
        tazu_tls_ctx_options_clean_up(&serverTls);
        tazu_tls_ctx_options clientTls;
        tazu_tls_ctx_options_init_default_client(&clientTls, alloc());
        // Makes the client trust the test's own root, without which the server certificate would
        // not verify.
        ASSERT_EQ(
            tazu_tls_ctx_options_override_default_trust_store_from_path(
                &clientTls, nullptr, pki.path("root.pem").c_str()),
            0);
        clientCtx = tazu_tls_client_ctx_new(alloc(), &clientTls);
        tazu_tls_ctx_options_clean_up(&clientTls);
        ASSERT_NE(serverCtx, nullptr);
        ASSERT_NE(clientCtx, nullptr);
        tazu_tls_connection_options_init_from_ctx(&serverConnectionTls, serverCtx);
        tazu_tls_connection_options_init_from_ctx(&clientConnectionTls, clientCtx);
        tazu_byte_cursor name = tazu_byte_cursor_from_c_str("localhost");
        ASSERT_EQ(tazu_tls_connection_options_set_server_name(&clientConnectionTls, alloc(), &name), 0);
    }

    // Matches a shutdown with any error name, since teardown cares only that it happened. Static,
    // so that it can be passed straight to waitFor().
    static bool hasShutdown(const std::vector<std::string> &events) {
        return std::any_of(
            events.begin(), events.end(), [](const std::string &e) { return e.rfind("shutdown", 0) == 0; });
    }

    void TearDown() override {
        // Close what is still open, then drop every reference before the loops go.
        for (auto &c : clients) {
            // The pointer is copied out under the lock so that the lock isn't held during the
            // close and the wait.
            tazu_event_stream_rpc_client_connection *conn = nullptr;
            {
                std::lock_guard<std::mutex> lock(c->mutex);
                conn = c->connection;
            }
            if (conn != nullptr) {
                tazu_event_stream_rpc_client_connection_close(conn, 0);
                // The journal keeps its history, so this returns at once if the test had already
                // closed the connection.
                EXPECT_TRUE(c->journal.waitFor(hasShutdown));
            }
            c->releaseAll();
        }
        for (auto &p : peers) {
            tazu_channel *ch = nullptr;
            {
                std::lock_guard<std::mutex> lock(p->mutex);
                ch = p->channel;
            }
            if (ch != nullptr) {
                tazu_channel_shutdown(ch, 0);
                EXPECT_TRUE(p->journal.waitFor(hasShutdown));
                // Matches the hold taken in attach(). Until the shutdown has been journaled, the
                // channel must not go.
                tazu_channel_release_hold(ch);
            }
        }
        for (auto &s : servers) {
            tazu_event_stream_rpc_server_connection *conn = s->end.current();
            if (conn != nullptr) {
                tazu_event_stream_rpc_server_connection_close(conn, 0);
                EXPECT_TRUE(s->end.journal.waitFor(hasShutdown));
            }
            s->end.releaseAll();
        }
        // Released after the connections have shut down. The destruction is reported by callback,
        // hence the separate wait below.
        for (auto *listener : listeners)
            tazu_event_stream_rpc_server_listener_release(listener);
        for (auto &s : servers) {
            // Where no listener was created, no destroy callback will ever set the signal, and
            // waiting would just use up kWait.
            if (s->listening) {
                EXPECT_TRUE(s->end.listenerGone.wait(kWait));
            }
        }
        // Scripted servers are closed through the bootstrap, so this has to come before the
        // bootstrap is released.
        for (auto &[socket, peer] : rawListeners) {
            tazu_server_bootstrap_destroy_socket_listener(serverBootstrap, socket);
            EXPECT_TRUE(peer->listenerGone.wait(kWait));
        }
        tazu_tls_connection_options_clean_up(&serverConnectionTls);
        tazu_tls_connection_options_clean_up(&clientConnectionTls);
        tazu_client_bootstrap_release(clientBootstrap);
        tazu_server_bootstrap_release(serverBootstrap);
        tazu_host_resolver_release(resolver);
        // Null when SetUp stopped early; there would be no shutdown to wait for. Otherwise the
        // wait makes sure that the loops are finished before the fixture's members, which their
        // callbacks use, are destroyed.
        if (group != nullptr) {
            tazu_event_loop_group_release(group);
            EXPECT_TRUE(groupGone.wait(kWait));
        }
        tazu_tls_ctx_release(serverCtx);
        tazu_tls_ctx_release(clientCtx);
        EventStreamLibrary::TearDown();
    }

    // Pairs the end with whether its listener came into being, which decides if teardown waits for
    // it.
    struct Listening {
        ServerEnd end;
        bool listening = false;
    };

    // Our server on 127.0.0.1 (ephemeral port) over TLS; returns the port.
    uint32_t listen(ServerEnd *&out) {
        // The entry is created before the listener because its address is the listener's user
        // data. |out| is set even if listening then fails, in which case the port returned is 0.
        servers.push_back(std::make_unique<Listening>());
        Listening &l = *servers.back();
        out = &l.end;
        tazu_event_stream_rpc_server_listener_options options{};
        options.host_name = "127.0.0.1";
        // Port 0 lets the system pick a free one, so tests don't collide; the real number is read
        // back from the listener below.
        options.port = 0;
        options.socket_options = &socketOptions;
        options.tls_options = &serverConnectionTls;
        options.bootstrap = serverBootstrap;
        options.on_new_connection = ServerEnd::onNewConnection;
        options.on_connection_shutdown = ServerEnd::onShutdown;
        options.on_destroy = [](tazu_event_stream_rpc_server_listener *, void *ud) {
            static_cast<ServerEnd *>(ud)->listenerGone.set();
        };
        options.user_data = &l.end;
        tazu_event_stream_rpc_server_listener *listener = tazu_event_stream_rpc_server_new_listener(alloc(), &options);
        EXPECT_NE(listener, nullptr);
        if (listener == nullptr)
            return 0;
        l.listening = true;
        listeners.push_back(listener);
        uint32_t port = tazu_event_stream_rpc_server_listener_get_bound_port(listener);
        EXPECT_NE(port, 0u);
        return port;
    }

    // Our client to 127.0.0.1:|port| over TLS, verifying the server as "localhost"; waits for set-up.
    ClientEnd &connect(uint32_t port, bool expectSuccess = true) {
        clients.push_back(std::make_unique<ClientEnd>());
        ClientEnd &c = *clients.back();
        tazu_event_stream_rpc_client_connection_options options{};
        options.host_name = "127.0.0.1";
        options.port = port;
        options.socket_options = &socketOptions;
        options.tls_options = &clientConnectionTls;
        options.bootstrap = clientBootstrap;
        options.on_connection_setup = ClientEnd::onSetup;
        options.on_connection_protocol_message = ClientEnd::onProtocol;
        options.on_connection_shutdown = ClientEnd::onShutdown;
        options.user_data = &c;
        // Success here means only that the attempt has started. The outcome arrives through
        // onSetup.
        EXPECT_EQ(tazu_event_stream_rpc_client_connection_connect(alloc(), &options), 0);
        // With expectSuccess false this returns without waiting, and the test must wait for the
        // "setup ..." event it expects.
        if (expectSuccess) {
            EXPECT_TRUE(c.journal.waitForEvent("setup TAZU_ERROR_SUCCESS"));
        }
        return c;
    }

    // Sends CONNECT on |c| and waits for the accepting CONNECT_ACK.
    void handshake(ClientEnd &c) {
        // Call it after connect() has seen a successful set-up, because |connection| is read here
        // without the lock.
        tazu_event_stream_rpc_message_args connect = message(TAZU_EVENT_STREAM_RPC_MESSAGE_TYPE_CONNECT, 0);
        ASSERT_EQ(
            tazu_event_stream_rpc_client_connection_send_protocol_message(c.connection, &connect, nullptr, nullptr), 0);
        // Message type 5 with flags 1, as onProtocol writes it. A refusing ack would read
        // "protocol 5 0" and let this wait run out.
        ASSERT_TRUE(c.journal.waitForEvent("protocol 5 1"));
    }

    // A bare event-stream peer connected to our listener on |port|.
    ScriptedPeer &scriptedClient(uint32_t port) {
        peers.push_back(std::make_unique<ScriptedPeer>());
        ScriptedPeer &p = *peers.back();
        tazu_socket_channel_bootstrap_options options{};
        options.bootstrap = clientBootstrap;
        options.host_name = "127.0.0.1";
        options.port = port;
        options.socket_options = &socketOptions;
        options.tls_options = &clientConnectionTls;
        options.setup_callback = ScriptedPeer::clientSetup;
        options.shutdown_callback = ScriptedPeer::clientShutdown;
        options.user_data = &p;
        EXPECT_EQ(tazu_client_bootstrap_new_socket_channel(&options), 0);
        // Set at the end of attach(), so on success the peer can send as soon as it is returned.
        EXPECT_TRUE(p.ready.wait(kWait));
        return p;
    }

    // A TLS listener whose channels end in a bare event-stream peer; returns its port.
    uint32_t scriptedServer(ScriptedPeer *&out) {
        // Returns before any client has connected, so the test must wait on the peer's |ready|
        // before it sends through it.
        peers.push_back(std::make_unique<ScriptedPeer>());
        out = peers.back().get();
        tazu_server_socket_channel_bootstrap_options options{};
        options.bootstrap = serverBootstrap;
        options.host_name = "127.0.0.1";
        options.port = 0;
        options.socket_options = &socketOptions;
        options.tls_options = &serverConnectionTls;
        options.incoming_callback = ScriptedPeer::serverIncoming;
        options.shutdown_callback = ScriptedPeer::serverShutdown;
        options.destroy_callback = [](tazu_server_bootstrap *, void *ud) {
            ScriptedPeer::self(ud)->listenerGone.set();
        };
        options.user_data = out;
        tazu_socket *socket = tazu_server_bootstrap_new_socket_listener(&options);
        EXPECT_NE(socket, nullptr);
        if (socket == nullptr)
            return 0;
        // Kept with its peer so that teardown can destroy the socket and then wait for that peer's
        // listenerGone.
        rawListeners.emplace_back(socket, out);
        tazu_socket_endpoint endpoint{};
        // The port was requested as 0, so the one actually bound has to be asked for.
        EXPECT_EQ(tazu_socket_get_bound_address(socket, &endpoint), 0);
        return endpoint.port;
    }

    Pki pki;
    tazu_shutdown_callback_options groupShutdown{};
    Signal groupGone;
    tazu_event_loop_group *group = nullptr;
    tazu_host_resolver *resolver = nullptr;
    tazu_client_bootstrap *clientBootstrap = nullptr;
    tazu_server_bootstrap *serverBootstrap = nullptr;
    tazu_socket_options socketOptions{};
    tazu_tls_ctx *serverCtx = nullptr;
    tazu_tls_ctx *clientCtx = nullptr;
    tazu_tls_connection_options serverConnectionTls{};
    tazu_tls_connection_options clientConnectionTls{};
    // Ends are held by pointer because they contain mutexes and can't be moved, and because their
    // addresses are in use as callback user data.
    std::deque<std::unique_ptr<Listening>> servers;
    std::deque<std::unique_ptr<ClientEnd>> clients;
    std::deque<std::unique_ptr<ScriptedPeer>> peers;
    std::vector<tazu_event_stream_rpc_server_listener *> listeners;
    std::vector<std::pair<tazu_socket *, ScriptedPeer *>> rawListeners;
};

} // namespace eventstreamtest
