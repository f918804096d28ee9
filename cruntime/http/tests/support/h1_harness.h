/*
 * Starts event loops, connects to loopback peers and sends requests whose results are gathered for
 * the test thread to check. The fixture brings up the library, loop group, resolver and bootstrap
 * in that order and takes them down in reverse, waiting for connections and loops to finish. Each
 * connect attempt and each request has a heap object whose raw address is the callbacks' user
 * data, so it must stay alive until its last callback. Callbacks store their results first and
 * raise a signal last; the test waits for the signal and then reads.
 */
#pragma once

// Driving real HTTP/1.1 connections from tests: one event-loop group (optionally on a clock of the test's), a client
// bootstrap, connections to loopback peers, and exchanges that record everything a stream reports.

#include "http_test_support.h"
#include "peer_support.h"

#include "io_test_support.h"
#include "socket_test_support.h"

#include "private/connection_impl.h"
#include "private/request_response_impl.h"

#include <tazu/http/connection.h>
#include <tazu/http/request_response.h>
#include <tazu/io/channel.h>
#include <tazu/io/channel_bootstrap.h>
#include <tazu/io/host_resolver.h>
#include <tazu/io/stream.h>
#include <tazu/io/tls_channel_handler.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace httptest {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// The HTTP/1.1 peer of tests/support, plain or over TLS with the given certificate and key.
inline std::unique_ptr<PortPeer> startHttp1Peer(const std::string &cert = "", const std::string &key = "") {
    // The -u switch turns off Python's output buffering, so the PORT line arrives as soon as it is
    // printed. The key is ignored when no certificate is given.
    std::vector<std::string> argv = {kPython, "-u", std::string(TAZU_HTTP_TEST_SUPPORT_DIR) + "/http1_peer.py"};
    if (!cert.empty())
        argv.insert(argv.end(), {"--tls", cert, key});
    return std::make_unique<PortPeer>(argv, "PORT ([0-9]+)");
}

// One request and what its stream reported. Callbacks come on the loop thread; read after |complete|.
struct Exchange {
    // Guards the plain fields the callbacks fill; the atomics and the signal do without it.
    std::mutex mutex;
    // Stays -1 until the main header block is done, so a test can tell no response from any real
    // status.
    int status = -1;
    HeaderPairs headers;
    HeaderPairs informational;
    HeaderPairs trailers;
    std::vector<int> blocksDone;
    std::string body;
    // Here -1 means not finished yet, as 0 is a successful completion.
    std::atomic<int> error{-1};
    std::atomic<int> completions{0};
    iotest::Signal complete;
    // The body stream reads from this string through a cursor, so it must not change while the
    // request is being sent.
    std::string bodyText;
    tazu_http_message *request = nullptr;
    tazu_http_stream *stream = nullptr;
    tazu_input_stream *bodyStream = nullptr;
    bool failOnBody = false;

    // The members are destroyed after this body has run, so bodyText is still there when the
    // streams reading it are released. Nothing here waits for completion: the test must do that
    // before dropping an exchange with an active stream.
    ~Exchange() {
        tazu_http_stream_release(stream);
        tazu_http_message_release(request);
        if (bodyStream != nullptr)
            tazu_input_stream_release(bodyStream);
    }

    static int
    onHeaders(tazu_http_stream *, tazu_http_header_block block, const tazu_http_header *array, size_t count, void *ud) {
        auto *self = static_cast<Exchange *>(ud);
        std::lock_guard<std::mutex> lock(self->mutex);
        // Blocks of one kind are appended to the same list, so two informational responses end up
        // in one list with no border between them; blocksDone shows how many there were.
        HeaderPairs &into = block == TAZU_HTTP_HEADER_BLOCK_MAIN            ? self->headers
                            : block == TAZU_HTTP_HEADER_BLOCK_INFORMATIONAL ? self->informational
                                                                            : self->trailers;
        for (size_t i = 0; i < count; ++i)
            into.emplace_back(str(array[i].name), str(array[i].value));
        return 0;
    }
    static int onBlockDone(tazu_http_stream *stream, tazu_http_header_block block, void *ud) {
        auto *self = static_cast<Exchange *>(ud);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->blocksDone.push_back(block);
        // The status is taken only at the end of the main block. With a 103 followed by a 200,
        // blocksDone gets two entries and status goes from -1 straight to 200.
        if (block == TAZU_HTTP_HEADER_BLOCK_MAIN)
            tazu_http_stream_get_incoming_response_status(stream, &self->status);
        return 0;
    }
    static int onBody(tazu_http_stream *, const tazu_byte_cursor *data, void *ud) {
        auto *self = static_cast<Exchange *>(ud);
        std::lock_guard<std::mutex> lock(self->mutex);
        // The data is appended before the failure is raised, so body includes the piece on which
        // the callback failed. Set failOnBody before activating the stream.
        self->body += str(*data);
        return self->failOnBody ? tazu_raise_error(TAZU_ERROR_HTTP_CALLBACK_FAILURE) : 0;
    }
    // The signal is raised last, so whoever wakes from complete finds both the error and the count
    // in place.
    static void onComplete(tazu_http_stream *, int error, void *ud) {
        auto *self = static_cast<Exchange *>(ud);
        self->error = error;
        self->completions++;
        self->complete.set();
    }

    // Returns a copy of the first matching value among the main headers. A missing header and one
    // with an empty value both give an empty string.
    std::string header(const std::string &name) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &[n, v] : headers)
            if (tazu_http_header_name_eq(cursor(n), cursor(name)))
                return v;
        return {};
    }
};

struct RequestSpec {
    // Passing headers replaces the default list, so a caller that gives its own must include Host
    // if the request needs it.
    RequestSpec(std::string m = "GET", std::string p = "/", HeaderPairs h = {{"Host", "127.0.0.1"}}, std::string b = {})
        : method(std::move(m)), path(std::move(p)), headers(std::move(h)), body(std::move(b)) {}
    std::string method;
    std::string path;
    HeaderPairs headers;
    std::string body;                        // sent with Content-Length unless |bodyStream| is given
    // Takes precedence over |body|, and no Content-Length is added for it, so the caller supplies
    // the framing header.
    tazu_input_stream *bodyStream = nullptr; // taken over by the exchange
    bool activate = true;
    uint64_t firstByteTimeoutMs = 0;
};

// Makes (and by default activates) a stream; on failure the exchange has no stream and |error| holds the reason.
inline std::unique_ptr<Exchange> request(tazu_http_connection *connection, const RequestSpec &spec) {
    auto exchange = std::make_unique<Exchange>();
    exchange->request = tazu_http_message_new_request(tazu_default_allocator());
    tazu_http_message_set_request_method(exchange->request, cursor(spec.method));
    tazu_http_message_set_request_path(exchange->request, cursor(spec.path));
    for (const auto &[name, value] : spec.headers)
        tazu_http_message_add_header(
            exchange->request, {cursor(name), cursor(value), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE});
    // The copy is needed because the spec may be a temporary, while the body stream reads the text
    // later on.
    exchange->bodyText = spec.body;
    if (spec.bodyStream != nullptr) {
        exchange->bodyStream = spec.bodyStream;
    } else if (!spec.body.empty()) {
        tazu_byte_cursor body = cursor(exchange->bodyText);
        exchange->bodyStream = tazu_input_stream_new_from_cursor(tazu_default_allocator(), &body);
        // The length is that of the text: a body of "hello" gives Content-Length 5.
        tazu_http_message_add_header(
            exchange->request,
            {cursor("Content-Length"),
             cursor(std::to_string(spec.body.size())),
             TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE});
    }
    if (exchange->bodyStream != nullptr)
        tazu_http_message_set_body_stream(exchange->request, exchange->bodyStream);

    tazu_http_make_request_options options{};
    options.self_size = sizeof(options);
    options.request = exchange->request;
    options.user_data = exchange.get();
    options.on_response_headers = Exchange::onHeaders;
    options.on_response_header_block_done = Exchange::onBlockDone;
    options.on_response_body = Exchange::onBody;
    options.on_complete = Exchange::onComplete;
    options.response_first_byte_timeout_ms = spec.firstByteTimeoutMs;
    exchange->stream = tazu_http_connection_make_request(connection, &options);
    // No callback follows when the stream could not be made, so check the stream or the error
    // before waiting on complete.
    if (exchange->stream == nullptr) {
        exchange->error = tazu_last_error();
        return exchange;
    }
    // When activation fails the stream stays in the exchange and is released with it; only the
    // error tells. With activate off, the test activates the stream itself.
    if (spec.activate && tazu_http_stream_activate(exchange->stream) != 0)
        exchange->error = tazu_last_error();
    return exchange;
}

// What a connect attempt reported.
struct Connected {
    iotest::Signal setup;
    iotest::Signal shutdown;
    std::atomic<int> setupError{-1};
    std::atomic<int> shutdownError{-1};
    std::atomic<tazu_http_connection *> connection{nullptr};
    std::atomic<int> setups{0};

    // A failed attempt also lands here, with a null connection and the reason in the error. Both
    // are stored before the signal, and setups lets a test check that the callback came once.
    static void onSetup(tazu_http_connection *connection, int error, void *ud) {
        auto *self = static_cast<Connected *>(ud);
        self->setups++;
        self->connection = connection;
        self->setupError = error;
        self->setup.set();
    }
    static void onShutdown(tazu_http_connection *, int error, void *ud) {
        auto *self = static_cast<Connected *>(ud);
        self->shutdownError = error;
        self->shutdown.set();
    }
};

// A loop group, resolver and client bootstrap for the test's lifetime; the library is initialised around them.
class ClientLoops : public ::testing::Test {
protected:
    // Before SetUp: the loops' clock (nullptr: the real one).
    tazu_io_clock_fn *clockOverride = nullptr;
    // SetUp reads this once, so a derived fixture has to change it before calling the base SetUp.
    uint16_t loopCount = 1;

    void SetUp() override {
        tazu_http_library_init(tazu_default_allocator());
        // The group reports its end through this signal, which is why TearDown can wait for the
        // loop threads to be gone.
        groupShutdown = {[](void *ud) { static_cast<iotest::Signal *>(ud)->set(); }, &groupGone};
        tazu_event_loop_group_options groupOptions{};
        groupOptions.loop_count = loopCount;
        groupOptions.shutdown_options = &groupShutdown;
        groupOptions.clock_override = clockOverride;
        group = tazu_event_loop_group_new(tazu_default_allocator(), &groupOptions);
        ASSERT_NE(group, nullptr);
        tazu_host_resolver_default_options resolverOptions{4, group, nullptr, nullptr};
        resolver = tazu_host_resolver_new_default(tazu_default_allocator(), &resolverOptions);
        tazu_client_bootstrap_options bootstrapOptions{};
        bootstrapOptions.event_loop_group = group;
        bootstrapOptions.host_resolver = resolver;
        bootstrap = tazu_client_bootstrap_new(tazu_default_allocator(), &bootstrapOptions);
        ASSERT_NE(bootstrap, nullptr);
        socketOptions = iotest::streamOptions(TAZU_SOCKET_IPV4);
    }
    // The order matters. Connections go first because a held reference keeps a channel alive; the
    // loop group goes only after the bootstrap and resolver that use it.
    void TearDown() override {
        for (auto *connection : connections)
            tazu_http_connection_release(connection);
        for (auto &c : connected) {
            // An attempt whose set-up failed has no connection and so no shutdown to wait for.
            if (c->connection != nullptr) {
                EXPECT_TRUE(c->shutdown.wait(std::chrono::milliseconds(10000)));
            }
        }
        // The outcomes are user data of the shutdown callbacks, so they may go only after the
        // waits above.
        connected.clear();
        tazu_client_bootstrap_release(bootstrap);
        tazu_host_resolver_release(resolver);
        tazu_event_loop_group_release(group);
        // The TLS context and the library's global state stay until the loops have ended, since
        // loop threads may use both.
        EXPECT_TRUE(groupGone.wait(std::chrono::milliseconds(10000)));
        if (tls != nullptr)
            tazu_tls_ctx_release(tls);
        tazu_http_library_clean_up();
    }

    // Only pointers go into the options: socketOptions belongs to the fixture, and the outcome
    // must keep its address until the shutdown callback has run.
    tazu_http_client_connection_options optionsFor(uint32_t port, Connected &outcome) {
        tazu_http_client_connection_options o{};
        o.self_size = sizeof(o);
        o.allocator = tazu_default_allocator();
        o.bootstrap = bootstrap;
        o.host_name = cursor("127.0.0.1");
        o.port = port;
        o.socket_options = &socketOptions;
        o.on_setup = Connected::onSetup;
        o.on_shutdown = Connected::onShutdown;
        o.user_data = &outcome;
        return o;
    }

    // A connection the fixture releases at the end; nullptr (with a failure) when set-up failed.
    tazu_http_connection *
    connect(uint32_t port, const std::function<void(tazu_http_client_connection_options &)> &adjust = {}) {
        // Held by unique_ptr so that the address given to the callbacks survives the vector
        // growing on later connects.
        connected.push_back(std::make_unique<Connected>());
        Connected &outcome = *connected.back();
        auto options = optionsFor(port, outcome);
        if (adjust)
            adjust(options);
        // The adjustments have been applied by now, so they can override any default, the
        // callbacks and user data included.
        EXPECT_EQ(tazu_http_client_connect(&options), 0);
        // Blocks the calling thread until set-up is reported, so this belongs on the test thread
        // and not on a loop thread that has to deliver that report.
        EXPECT_TRUE(outcome.setup.wait(std::chrono::milliseconds(10000)));
        EXPECT_EQ(outcome.setupError, 0) << errorName(outcome.setupError);
        if (outcome.connection != nullptr)
            connections.push_back(outcome.connection);
        return outcome.connection;
    }
    // Needs at least one earlier connect(), as back() on an empty vector is undefined.
    Connected &lastConnected() { return *connected.back(); }
    // The connection's channel thread runs |fn|: nothing the peer sends is read meanwhile.
    void onChannel(tazu_http_connection *connection, const std::function<void()> &fn) {
        iotest::runOnLoop(tazu_channel_get_event_loop(tazu_http_connection_get_channel(connection)), fn);
    }

    tazu_shutdown_callback_options groupShutdown{};
    iotest::Signal groupGone;
    tazu_event_loop_group *group = nullptr;
    tazu_host_resolver *resolver = nullptr;
    tazu_client_bootstrap *bootstrap = nullptr;
    tazu_socket_options socketOptions{};
    tazu_tls_ctx *tls = nullptr;
    // One reference per entry, given up in TearDown; a test that releases a connection itself must
    // also take it out of this list.
    std::vector<tazu_http_connection *> connections;
    std::vector<std::unique_ptr<Connected>> connected;
};

} // namespace httptest
