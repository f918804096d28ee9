/*
 * Gives tests HTTP/2 servers to talk to, and the client side to reach them over TLS or cleartext.
 * Servers, certificates and served files are function-local statics, made on first use and shared
 * by later tests in the process, so a test must not rely on a fresh server. A test gets a port
 * from one of them, connects through the fixture, and sends requests whose callbacks fill an
 * exchange. The scripted peer prints events as text, and tests poll that output to learn what it
 * received.
 */
#pragma once

// Driving real HTTP/2 connections from tests: nghttpd (Debian's nghttp2-server) in the configurations the tests need,
// each started once per test process over a document root of fixed files, the scripted peer of h2_peer.py, and
// requests as HTTP/2 messages recorded by the Exchange of h1_harness.h.

#include "h1_harness.h"

#include <tazu/http/connection.h>
#include <tazu/io/tls_channel_handler.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace httptest {

// An upper limit for a wait and not a delay: waits end as soon as the signal comes.
constexpr auto kH2Wait = std::chrono::milliseconds(30000);

// A port nobody listens on right now (the kernel's next ephemeral one).
inline uint32_t freePort() {
    // The port in addr is left zero, so bind makes the kernel pick one and getsockname tells
    // which. If either call fails the result is 0.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    uint32_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// The files nghttpd serves: "/size-N" holds the first N bytes of a fixed pattern. Those up to 1 MiB exist from the
// start; 64 MiB only once a test asks for it.
struct DocRoot {
    TempDir dir;
    // The middle sizes sit at the edges of HTTP/2 defaults: 16384 is the largest default frame
    // payload and 65535 the initial flow-control window, so the next size up no longer fits in
    // one.
    std::vector<size_t> sizes = {0, 1, 16383, 16384, 65535, 65536, 1 << 20, 64u << 20};
    std::mutex mutex;
    DocRoot() {
        for (size_t size : sizes)
            if (size <= (1u << 20))
                dir.write("size-" + std::to_string(size), content(size));
    }
    // Call this before requesting "/size-67108864". The lock keeps two threads from writing the
    // file at once, and the exists check makes later calls cheap.
    void ensureLarge() {
        std::lock_guard<std::mutex> lock(mutex);
        std::string name = "size-" + std::to_string(64u << 20);
        if (!std::filesystem::exists(dir.path / name))
            dir.write(name, content(64u << 20));
    }
    // A cheap pseudo-random pattern (xorshift), the same prefix for every size.
    static std::string content(size_t size) {
        // Rounded up to whole 8-byte words so the loop can copy a full word each time: size 1
        // gives 8 bytes and 65535 gives 65536, then resize cuts the rest off. Size 0 skips the
        // loop.
        std::string bytes((size + 7) / 8 * 8, '\0');
        // Must not be zero, as xorshift would then yield only zeros. The fixed start is what lets
        // a test compute the expected body again with content().
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (size_t at = 0; at < bytes.size(); at += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(&bytes[at], &x, 8);
        }
        bytes.resize(size);
        return bytes;
    }
};

inline DocRoot &docRoot() {
    static DocRoot root;
    return root;
}

// The servers' certificates and the root that clients trust both come from this one object, so
// they match.
inline iotest::Pki &pki() {
    static iotest::Pki pki;
    return pki;
}

// nghttpd with the given extra options, listening on a port of its own until the test process ends.
struct Nghttpd {
    uint32_t port = 0;
    std::unique_ptr<iotest::Peer> process;
    // The order of arguments matters: nghttpd takes options first, then the port, then the key and
    // certificate as positional arguments.
    Nghttpd(bool tls, const std::vector<std::string> &extra) {
        port = freePort();
        std::vector<std::string> argv = {"nghttpd", "-d", docRoot().dir.path.string(), "--echo-upload"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back("-a");
        argv.push_back("127.0.0.1");
        if (!tls)
            argv.push_back("--no-tls");
        argv.push_back(std::to_string(port));
        if (tls) {
            argv.push_back(pki().path("server.key"));
            argv.push_back(pki().path("server.pem"));
        }
        process = std::make_unique<iotest::Peer>(argv);
        // Tries to connect until the server accepts, so a test does not race its start. If that
        // takes over 15 seconds port becomes 0, which tells the caller that the server is not
        // usable.
        bool up = iotest::Signal::waitFor(
            [&] {
                int fd = connectLoopback(port);
                if (fd >= 0)
                    ::close(fd);
                return fd >= 0;
            },
            std::chrono::milliseconds(15000));
        if (!up)
            port = 0;
    }
};

enum class NghttpdKind { Tls, Plain, SmallWindows, MaxTen, PeerLimitOne };

// The lock is held during start-up too, so a second thread asking for the same kind waits and does
// not start another process. The entry is kept even if the start failed, so later calls see the
// same port 0.
inline Nghttpd &nghttpd(NghttpdKind kind) {
    static std::map<NghttpdKind, std::unique_ptr<Nghttpd>> servers;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    auto &server = servers[kind];
    if (!server) {
        switch (kind) {
            case NghttpdKind::Tls:
                server = std::make_unique<Nghttpd>(true, std::vector<std::string>{});
                break;
            case NghttpdKind::Plain:
                server = std::make_unique<Nghttpd>(false, std::vector<std::string>{});
                break;
            // nghttpd takes the window options as exponents: N stands for 2^N - 1.
            case NghttpdKind::SmallWindows:
                // A stream window of 1023 bytes and a connection window of 4095.
                server = std::make_unique<Nghttpd>(false, std::vector<std::string>{"-w", "10", "-W", "12"});
                break;
            // The -m option caps the streams a client may have open at once on a connection.
            case NghttpdKind::MaxTen:
                server = std::make_unique<Nghttpd>(false, std::vector<std::string>{"-m", "10"});
                break;
            case NghttpdKind::PeerLimitOne:
                server = std::make_unique<Nghttpd>(false, std::vector<std::string>{"-m", "1"});
                break;
        }
    }
    return *server;
}

// The scripted peer, once per test process.
inline PortPeer &h2Peer() {
    static PortPeer peer({kPython, "-u", std::string(TAZU_HTTP_TEST_SUPPORT_DIR) + "/h2_peer.py"}, "PORT ([0-9]+)");
    return peer;
}

// The scripted peer's events of the connection whose first request had |path|.
inline std::vector<std::string> h2PeerEvents(const std::string &path) {
    std::string text = h2Peer().process.text();
    std::smatch m;
    // Escapes regex characters so the path matches literally: "/a.b" becomes "/a\.b".
    std::string quoted = std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    // The closing newline keeps "/a" from matching "/ab" and skips a line not fully read yet. Only
    // the first match counts, so use a path of its own in each test; a reused one finds the older
    // connection.
    std::regex pathLine("EVENT ([0-9]+) PATH " + quoted + "\n");
    if (!std::regex_search(text, m, pathLine))
        return {};
    std::string id = m[1];
    std::vector<std::string> events;
    // The space after the id keeps connection 3 from picking up events of 31. The PATH event
    // itself is in the list too.
    std::regex line("EVENT " + id + " ([^\n]*)\n");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        events.push_back((*it)[1]);
    return events;
}

// Looks for |what| anywhere inside an event and returns as soon as it is found. A false result
// costs the full 15 seconds, so this is a slow way to check that something did not happen.
inline bool h2PeerSaw(const std::string &path, const std::string &what) {
    return iotest::Signal::waitFor(
        [&] {
            for (const auto &e : h2PeerEvents(path))
                if (e.find(what) != std::string::npos)
                    return true;
            return false;
        },
        std::chrono::milliseconds(15000));
}

struct H2Request {
    std::string method = "GET";
    std::string path = "/";
    HeaderPairs headers;
    std::string body; // sent as the body stream when non-empty or |sendEmptyBody|
    // Tells a request with a zero-length body stream from one with no body stream at all.
    bool sendEmptyBody = false;
    tazu_input_stream *bodyStream = nullptr; // taken over by the exchange
    bool manualWrites = false;
    bool activate = true;
};

inline H2Request h2spec(std::string method, std::string path) {
    H2Request spec;
    spec.method = std::move(method);
    spec.path = std::move(path);
    return spec;
}

// An HTTP/2 request made (and by default activated) on |connection|.
inline std::unique_ptr<Exchange> h2request(tazu_http_connection *connection, const H2Request &spec) {
    auto exchange = std::make_unique<Exchange>();
    exchange->request = tazu_http2_message_new_request(tazu_default_allocator());
    tazu_http_headers *headers = tazu_http_message_get_headers(exchange->request);
    // The pseudo-headers are set before the ordinary ones, as HTTP/2 requires them to come first.
    // The scheme is https on cleartext connections as well.
    tazu_http2_headers_set_request_method(headers, cursor(spec.method));
    tazu_http2_headers_set_request_scheme(headers, cursor("https"));
    tazu_http2_headers_set_request_authority(headers, cursor("127.0.0.1"));
    tazu_http2_headers_set_request_path(headers, cursor(spec.path));
    // Names are passed on as given, and HTTP/2 wants them in lower case, so the spec should hold
    // them that way.
    for (const auto &[name, value] : spec.headers)
        tazu_http_headers_add(headers, cursor(name), cursor(value));
    exchange->bodyText = spec.body;
    if (spec.bodyStream != nullptr) {
        exchange->bodyStream = spec.bodyStream;
    } else if (!spec.body.empty() || spec.sendEmptyBody) {
        tazu_byte_cursor body = cursor(exchange->bodyText);
        exchange->bodyStream = tazu_input_stream_new_from_cursor(tazu_default_allocator(), &body);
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
    options.http2_use_manual_data_writes = spec.manualWrites;
    exchange->stream = tazu_http_connection_make_request(connection, &options);
    // As no completion will come without a stream, the error is the only sign of failure; waiting
    // on complete would just time out.
    if (exchange->stream == nullptr) {
        exchange->error = tazu_last_error();
        return exchange;
    }
    if (spec.activate && tazu_http_stream_activate(exchange->stream) != 0)
        exchange->error = tazu_last_error();
    return exchange;
}

// Copies under the lock, so it can be called while data is still arriving, for instance to check
// how far a stalled response got.
inline std::string bodyOf(Exchange &exchange) {
    std::lock_guard<std::mutex> lock(exchange.mutex);
    return exchange.body;
}

// What a call with a completion reported.
struct Completion {
    iotest::Signal done;
    std::atomic<int> error{-1};
    std::atomic<int> calls{0};
    std::atomic<uint64_t> value{0};
    static void onSettings(tazu_http_connection *, int error, void *ud) {
        auto *self = static_cast<Completion *>(ud);
        self->error = error;
        self->calls++;
        self->done.set();
    }
    // The round-trip time is stored before the signal like the error, so it can be read once done
    // is set.
    static void onPing(tazu_http_connection *, uint64_t rtt, int error, void *ud) {
        auto *self = static_cast<Completion *>(ud);
        self->value = rtt;
        self->error = error;
        self->calls++;
        self->done.set();
    }
    static void onWrite(tazu_http_stream *, int error, void *ud) {
        auto *self = static_cast<Completion *>(ud);
        self->error = error;
        self->calls++;
        self->done.set();
    }
};

// Client loops with HTTP/2 connections to nghttpd or the scripted peer.
class H2Client : public ClientLoops {
protected:
    void SetUp() override {
        ClientLoops::SetUp();
        // Creates the certificates before the test body runs, so a failure shows up here and not
        // as a failed handshake.
        ASSERT_TRUE(pki().ok);
    }

    // Over TLS with ALPN "h2".
    tazu_http_connection *
    connectTls(uint32_t port, const std::function<void(tazu_http_client_connection_options &)> &adjust = {}) {
        // Built on the first TLS connection of a test and reused by later ones; the base TearDown
        // releases it after the loops have ended.
        if (tls == nullptr) {
            tazu_tls_ctx_options ctxOptions;
            tazu_tls_ctx_options_init_default_client(&ctxOptions, tazu_default_allocator());
            // The test root replaces the system's trust store, as the servers' certificate is
            // signed within the test's own PKI.
            tazu_tls_ctx_options_override_default_trust_store_from_path(
                &ctxOptions, nullptr, pki().path("root.pem").c_str());
            tazu_tls_ctx_options_set_alpn_list(&ctxOptions, "h2");
            tls = tazu_tls_client_ctx_new(tazu_default_allocator(), &ctxOptions);
            tazu_tls_ctx_options_clean_up(&ctxOptions);
        }
        tazu_tls_connection_options tlsOptions;
        tazu_tls_connection_options_init_from_ctx(&tlsOptions, tls);
        tazu_byte_cursor serverName = cursor("localhost");
        tazu_tls_connection_options_set_server_name(&tlsOptions, tazu_default_allocator(), &serverName);
        // connect() runs this lambda before it returns, so capturing locals by reference is fine.
        // The caller's adjustments come after the TLS options and can replace them.
        tazu_http_connection *connection = connect(port, [&](tazu_http_client_connection_options &o) {
            o.tls_options = &tlsOptions;
            if (adjust)
                adjust(o);
        });
        tazu_tls_connection_options_clean_up(&tlsOptions);
        return connection;
    }

    // Cleartext with prior knowledge.
    tazu_http_connection *
    connectPlain(uint32_t port, const std::function<void(tazu_http_client_connection_options &)> &adjust = {}) {
        return connect(port, [&](tazu_http_client_connection_options &o) {
            // With no TLS there is no ALPN to agree on a protocol, so the client has to be told to
            // speak HTTP/2 from the first byte.
            o.prior_knowledge_http2 = true;
            if (adjust)
                adjust(o);
        });
    }

    // Waits for every exchange (bounded) and expects each completed exactly once.
    static void
    waitAll(const std::vector<std::unique_ptr<Exchange>> &exchanges, std::chrono::milliseconds limit = kH2Wait) {
        // The limit applies to each exchange in turn, so the whole wait can be longer. ASSERT only
        // leaves this function; a caller that must stop has to check for the failure itself.
        for (const auto &e : exchanges)
            ASSERT_TRUE(e->complete.wait(limit));
        // Counted only after all have finished, which gives a wrong second completion more time to
        // show up.
        for (const auto &e : exchanges)
            EXPECT_EQ(e->completions.load(), 1);
    }
};

} // namespace httptest
