/*
 * Starts the python peer once, reads its three ports from its output, and turns the callbacks of a
 * websocket attempt into state a test can wait on and compare. A test takes connection options
 * from the client, connects, waits on the setup signal, then sends frames and polls for what comes
 * back. The loop thread records frames and messages under the client's mutex, while atomics and
 * signals carry single results across threads. Outgoing payloads stream from entries the client
 * owns, so it must outlive the callbacks of its connection.
 */
#pragma once
// Driving real websocket client connections from tests: the peers of websocket_peer.py (started once per test
// process), and a recorder of everything one websocket reports, which also sends frames whose payloads it streams.
#include "support/h1_harness.h"

#include "tls_test_support.h"

#include <tazu/http/proxy.h>
#include <tazu/http/websocket.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>

namespace wstest {

using httptest::cursor;
using httptest::str;

// The ports stay 0 when the certificates could not be made or no port line appeared within 15 s.
// The test fixture takes 0 as "did not start", so 0 has to remain the unset value.
struct Peers {
    iotest::Pki pki;
    std::unique_ptr<iotest::Peer> process;
    uint32_t plain = 0;
    uint32_t tls = 0;
    uint32_t raw = 0;
    Peers() {
        if (!pki.ok)
            return;
        process = std::make_unique<iotest::Peer>(std::vector<std::string>{
            httptest::kPython,
            "-u",
            std::string(TAZU_HTTP_TEST_SUPPORT_DIR) + "/websocket_peer.py",
            pki.path("server.pem"),
            pki.path("server.key")});
        std::regex re("PORT ([0-9]+) TLSPORT ([0-9]+) RAWPORT ([0-9]+)");
        (void)iotest::Signal::waitFor(
            [&] {
                std::smatch m;
                std::string t = process->text();
                if (!std::regex_search(t, m, re))
                    return false;
                plain = static_cast<uint32_t>(std::stoul(m[1]));
                tls = static_cast<uint32_t>(std::stoul(m[2]));
                raw = static_cast<uint32_t>(std::stoul(m[3]));
                return true;
            },
            std::chrono::milliseconds(15000));
    }
};

// Built on the first call, so a run that needs no peer starts none; later calls share it.
inline Peers &peers() {
    static Peers p;
    return p;
}

// A frame to send, its payload streamed from |data|; kept alive by the client until the test ends.
struct Outgoing {
    std::string data;
    size_t at = 0;
    int stallCalls = 0; // answers "nothing yet" this many times first
    bool fail = false;  // the payload callback reports failure
    std::atomic<int> completions{0};
    std::atomic<int> error{-1};
    iotest::Signal done;

    // Fills the room left in |out| from |at| onwards. With 10 bytes of data and room for 4 in each
    // call, three calls append 4, 4 and 2. Returning true without appending means "ask again
    // later"; false means the payload failed.
    static bool stream(tazu_websocket *, tazu_byte_buf *out, void *ud) {
        auto *self = static_cast<Outgoing *>(ud);
        if (self->fail)
            return false;
        if (self->stallCalls > 0) {
            --self->stallCalls;
            return true;
        }
        size_t n = std::min(out->capacity - out->len, self->data.size() - self->at);
        tazu_byte_cursor piece = tazu_byte_cursor_from_array(self->data.data() + self->at, n);
        tazu_byte_buf_append(out, &piece);
        self->at += n;
        return true;
    }
    // |done| is set last, so a waiter that wakes finds the error and the count already stored.
    static void complete(tazu_websocket *, int error, void *ud) {
        auto *self = static_cast<Outgoing *>(ud);
        self->error = error;
        self->completions++;
        self->done.set();
    }
};

// One incoming frame, control or data. |length| comes from the header while |payload| grows piece
// by piece; |error| stays -1 until the frame completes.
struct Frame {
    uint8_t opcode = 0;
    bool fin = false;
    uint64_t length = 0;
    std::string payload;
    bool completed = false;
    int error = -1;
};

// A whole data message: the opcode of its first frame, with the payloads of its fragments joined.
struct Message {
    uint8_t opcode;
    std::string data;
};

// The code goes first in network byte order, as RFC 6455 has it: 1000 is 0x03E8, so the payload
// begins with the bytes 03 E8.
inline std::string closePayload(uint16_t code, const std::string &reason) {
    std::string out;
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
    return out + reason;
}

// Everything one websocket attempt reported. Callbacks come on the loop thread; read under |mutex|.
class Client {
public:
    std::mutex mutex;
    iotest::Signal setup;
    iotest::Signal shutdown;
    std::atomic<int> setupError{-1};
    std::atomic<int> shutdownError{-1};
    std::atomic<int> setupCalls{0};
    std::atomic<int> shutdownCalls{0};
    bool hasStatus = false;
    int status = -1;
    httptest::HeaderPairs headers;
    bool hasBody = false;
    std::string body;
    tazu_websocket *websocket = nullptr;
    std::vector<Frame> frames;
    std::vector<Message> messages;
    // Answer a peer's close frame with a close frame of the same code.
    bool echoClose = true;
    // Manual windows: data payload received against what the test has given back.
    size_t granted = 0;
    size_t dataReceived = 0;
    bool exceededWindow = false;

    // The callbacks set here cast |user_data| to Client, so whoever replaces that pointer must
    // replace them too. Port and handshake request are left to the caller. The window starts at
    // its maximum, so reading is not held back unless a test changes it.
    tazu_websocket_client_connection_options options(tazu_client_bootstrap *bootstrap, const tazu_socket_options *so) {
        tazu_websocket_client_connection_options o{};
        o.allocator = tazu_default_allocator();
        o.bootstrap = bootstrap;
        o.socket_options = so;
        o.host = cursor("127.0.0.1");
        o.initial_window_size = SIZE_MAX;
        o.user_data = this;
        o.on_connection_setup = onSetup;
        o.on_connection_shutdown = onShutdown;
        o.on_incoming_frame_begin = onBegin;
        o.on_incoming_frame_payload = onPayload;
        o.on_incoming_frame_complete = onComplete;
        return o;
    }

    // Queues a frame; nullptr when the websocket refused it (the error is then in |refused|).
    Outgoing *send(uint8_t opcode, std::string data, bool fin = true, int *refused = nullptr) {
        // Several threads may send at once, so the list grows under the lock. A std::list never
        // moves its entries, which keeps |o| valid after the unlock and as the frame's
        // |user_data|.
        std::unique_lock<std::mutex> lock(mutex);
        outgoing_.emplace_back();
        Outgoing &o = outgoing_.back();
        lock.unlock();
        o.data = std::move(data);
        return submit(o, opcode, fin, refused);
    }
    // The payload length is fixed here, so |o.data| must be final before the call.
    Outgoing *submit(Outgoing &o, uint8_t opcode, bool fin, int *refused = nullptr) {
        tazu_websocket_send_frame_options f{};
        f.payload_length = o.data.size();
        f.user_data = &o;
        f.stream_outgoing_payload = Outgoing::stream;
        f.on_complete = Outgoing::complete;
        f.opcode = opcode;
        f.fin = fin;
        if (tazu_websocket_send_frame(websocket, &f) != 0) {
            if (refused != nullptr)
                *refused = tazu_last_error();
            return nullptr;
        }
        return &o;
    }
    // For a frame that needs a stall or a failure set before it is queued: fill in the entry, then
    // pass it to submit().
    Outgoing &prepare() {
        std::lock_guard<std::mutex> lock(mutex);
        outgoing_.emplace_back();
        return outgoing_.back();
    }

    // |n| counts from the start of the connection, not from the last look, as nothing removes
    // messages.
    bool waitMessages(size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
        return iotest::Signal::waitFor(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return messages.size() >= n;
            },
            limit);
    }
    // Returns a copy; the recorded messages stay in place.
    std::vector<Message> takeMessages() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
    std::vector<Frame> takeFrames() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    // The first match wins. An absent header and one with an empty value both give an empty
    // string.
    std::string header(const std::string &name) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &[n, v] : headers)
            if (tazu_http_header_name_eq(cursor(n), cursor(name)))
                return v;
        return {};
    }
    void give(size_t n) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Raised before the window opens: the payload it lets in may arrive on the loop thread
            // at once, and would otherwise count as exceeding the grant.
            granted += n;
        }
        tazu_websocket_increment_read_window(websocket, n);
    }

private:
    std::list<Outgoing> outgoing_;
    std::string partial_;
    uint8_t partialOpcode_ = 0;

    static Client *self(void *ud) { return static_cast<Client *>(ud); }

    // Copies the response out of |s| and signals last, so a test that saw |setup| finds every
    // field filled.
    static void onSetup(const tazu_websocket_on_connection_setup_data *s, void *ud) {
        Client *c = self(ud);
        {
            std::lock_guard<std::mutex> lock(c->mutex);
            c->websocket = s->websocket;
            c->hasStatus = s->handshake_response_status != nullptr;
            if (c->hasStatus)
                c->status = *s->handshake_response_status;
            for (size_t i = 0; i < s->num_handshake_response_headers; ++i)
                c->headers.emplace_back(
                    str(s->handshake_response_header_array[i].name), str(s->handshake_response_header_array[i].value));
            c->hasBody = s->handshake_response_body != nullptr;
            if (c->hasBody)
                c->body = str(*s->handshake_response_body);
        }
        c->setupError = s->error_code;
        c->setupCalls++;
        c->setup.set();
    }
    static void onShutdown(tazu_websocket *, int error, void *ud) {
        Client *c = self(ud);
        c->shutdownError = error;
        c->shutdownCalls++;
        c->shutdown.set();
    }
    static bool onBegin(tazu_websocket *, const tazu_websocket_incoming_frame *f, void *ud) {
        Client *c = self(ud);
        std::lock_guard<std::mutex> lock(c->mutex);
        Frame frame;
        frame.opcode = f->opcode;
        frame.fin = f->fin;
        frame.length = f->payload_length;
        c->frames.push_back(frame);
        // A text or binary frame starts a new message. Continuations add to it, and control frames
        // between fragments leave it alone.
        if (tazu_websocket_is_data_frame(f->opcode) && f->opcode != TAZU_WEBSOCKET_OPCODE_CONTINUATION) {
            c->partialOpcode_ = f->opcode;
            c->partial_.clear();
        }
        return true;
    }
    static bool onPayload(tazu_websocket *, const tazu_websocket_incoming_frame *f, tazu_byte_cursor data, void *ud) {
        Client *c = self(ud);
        std::lock_guard<std::mutex> lock(c->mutex);
        c->frames.back().payload += str(data);
        if (tazu_websocket_is_data_frame(f->opcode)) {
            c->partial_ += str(data);
            c->dataReceived += data.len;
            // A |granted| of 0 switches the check off, for clients that do not manage their
            // window.
            if (c->granted != 0 && c->dataReceived > c->granted)
                c->exceededWindow = true;
        }
        return true;
    }
    static bool onComplete(tazu_websocket *ws, const tazu_websocket_incoming_frame *f, int error, void *ud) {
        Client *c = self(ud);
        std::string closeEcho;
        bool echo = false;
        {
            std::lock_guard<std::mutex> lock(c->mutex);
            Frame &frame = c->frames.back();
            frame.completed = true;
            frame.error = error;
            if (error == 0 && tazu_websocket_is_data_frame(f->opcode) && f->fin)
                c->messages.push_back({c->partialOpcode_, c->partial_});
            if (error == 0 && f->opcode == TAZU_WEBSOCKET_OPCODE_CLOSE && c->echoClose) {
                echo = true;
                // The first two bytes are the code; a close frame without payload is echoed
                // without one.
                closeEcho = frame.payload.substr(0, 2);
            }
        }
        // Sent after the lock is gone, because send() takes the same non-recursive mutex.
        if (echo) {
            (void)c->send(TAZU_WEBSOCKET_OPCODE_CLOSE, closeEcho);
            (void)ws;
        }
        return true;
    }
};

} // namespace wstest
