// Our HTTP server, with curl as the client, raw sockets for what curl would never send, and its edge cases.
#include "support/h1_server_harness.h"

#include "peer_support.h"

#include <tazu/http/server.h>

#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace httptest::h1server {

using httptest::cursor;
using httptest::TestServer;
using iotest::Signal;

// Upper bound for the waits on signals and for the read loops below. They end as soon as the
// awaited thing happens, so a passing run does not spend it.
constexpr auto kWait = std::chrono::milliseconds(10000);

// Runs curl to its end (bounded by curl's own time limit); stdout and stderr together.
std::string runCurl(const std::vector<std::string> &args) {
    // -s hides the progress meter and -S keeps the error messages. Callers compare the output byte
    // for byte, so a meter would break them, while an error still shows up in the failed check.
    std::vector<std::string> argv = {"curl", "-sS", "--max-time", "10"};
    argv.insert(argv.end(), args.begin(), args.end());
    iotest::Peer curl(argv);
    int status = 0;
    ::waitpid(curl.pid, &status, 0);
    // The child has been reaped, so the system may give its number to another process. -1 makes
    // the Peer forget it.
    curl.pid = -1;
    // curl can exit with output still in the pipe, so the text is taken only once the reader
    // thread has ended.
    if (curl.reader.joinable())
        curl.reader.join();
    return curl.text();
}

// Gives each test a running loop group with a server on it, and checks afterwards that the group
// really ends. Callbacks run on the loop threads, which is why the tests share atomics and signals
// with them rather than plain variables.
class HttpServer : public ::testing::Test {
protected:
    void SetUp() override {
        tazu_http_library_init(tazu_default_allocator());
        // The user data is the member groupGone, which outlives the group. TearDown waits for it
        // to learn that the loops are gone.
        groupShutdown = {[](void *ud) { static_cast<Signal *>(ud)->set(); }, &groupGone};
        tazu_event_loop_group_options o{};
        o.loop_count = loopCount;
        o.shutdown_options = &groupShutdown;
        group = tazu_event_loop_group_new(tazu_default_allocator(), &o);
        server = std::make_unique<TestServer>(group);
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so the
        // group and the server object must already be in place by now.
        ASSERT_NE(server->server, nullptr);
        base = "http://127.0.0.1:" + std::to_string(server->port);
    }
    void TearDown() override {
        // From user to used: the server goes before the group it runs on, and the library is
        // cleaned up only after the group has reported its end. Cleaning up earlier would pull the
        // library away from loops still at work.
        server.reset();
        tazu_event_loop_group_release(group);
        EXPECT_TRUE(groupGone.wait(kWait));
        tazu_http_library_clean_up();
    }
    std::unique_ptr<httptest::CapturingLogger> logger; // outlives the loop threads
    // Two, so that accepted connections are also handed to a loop other than the listener's.
    uint16_t loopCount = 2;
    tazu_shutdown_callback_options groupShutdown{};
    Signal groupGone;
    tazu_event_loop_group *group = nullptr;
    std::unique_ptr<TestServer> server;
    std::string base;
};

TEST_F(HttpServer, CurlKeepsOneConnectionAliveOverSeveralUrls) {
    // One curl process gets all four URLs, so it can reuse its connection. It prints the bodies
    // back to back with no separator, which gives the single string expected below.
    std::string out = runCurl({"--http1.1", base + "/hello", base + "/hello", base + "/chunked", base + "/hello"});
    EXPECT_EQ(out, "hellohelloserved in chunkshello");
    // The count stays at 1 only if the connection survives both a response with a length and a
    // chunked one, as /hello follows /chunked.
    EXPECT_EQ(server->connections, 1) << "curl reused its connection";
    EXPECT_EQ(server->requestsDone, 4);
}

TEST_F(HttpServer, CurlUploadsAndReadsChunkedBodiesWithTrailers) {
    httptest::TempDir dir;
    std::string file = dir.write("upload.txt", std::string(3000, 'u'));
    struct Case {
        const char *name;
        // --expect100-timeout lets curl send the body after 0.2 s even without a 100 response.
        // --raw leaves the chunk framing in the output, and "-D -" writes the headers to stdout
        // ahead of it.
        std::vector<std::string> args;
        // Looked for as a substring, as the headers around it are not pinned down. In the trailer
        // case the first blank line ends the headers, then the chunk sizes count "served " (7),
        // "in " (3) and "chunks" (6), and the trailer follows the 0 chunk.
        std::string want;
    } cases[] = {
        {"chunked upload",
         {"--http1.1", "-H", "Transfer-Encoding: chunked", "--data-binary", "@" + file, base + "/upload"},
         "received 3000 " + std::string(3000, 'u')},
        {"upload after Expect: 100-continue",
         {"--http1.1",
          "--expect100-timeout",
          "0.2",
          "-H",
          "Expect: 100-continue",
          "--data-binary",
          "@" + file,
          base + "/upload"},
         "received 3000 " + std::string(3000, 'u')},
        {"chunked response with its trailer",
         {"--http1.1", "--raw", "-D", "-", base + "/chunked"},
         "\r\n\r\n7\r\nserved \r\n3\r\nin \r\n6\r\nchunks\r\n0\r\nX-Served: yes\r\n\r\n"},
        {"HEAD carries the length but no body", {"--http1.1", "-I", base + "/hello"}, "Content-Length: 5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = runCurl(c.args);
        EXPECT_NE(out.find(c.want), std::string::npos) << out;
        // Picked by the word HEAD in the case's name, so that word has to stay there. The length
        // must be announced without the five bytes it counts.
        if (std::string(c.name).find("HEAD") != std::string::npos) {
            EXPECT_EQ(out.find("hello"), std::string::npos) << out;
        }
    }
    EXPECT_EQ(server->completedWithError, 0);
}

TEST_F(HttpServer, SmugglingRequestsCloseTheConnectionAndReachNoHandler) {
    // Requests whose end can be read in two ways, or whose header syntax is broken. In the second
    // one, a length of 5 would leave "!" as the start of another request, while 6 takes it as
    // body. In the first, "0 CR LF CR LF" is both five bytes and an empty chunked body, so only
    // the clash of the two headers can give it away.
    const char *cases[] = {
        "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
        "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
        "POST /upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n",
        "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: +5\r\n\r\nhello",
        "GET /hello HTTP/1.1\r\nHost: x\r\nBad Header: 1\r\n\r\n",
    };
    for (const char *request : cases) {
        SCOPED_TRACE(request);
        // The server is shared by the cases, so the count is compared with its value before this
        // request and not with zero.
        int before = server->requestsDone;
        int fd = httptest::connectLoopback(server->port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(httptest::sendAll(fd, request));
        bool closed = false;
        std::string answer;
        auto deadline = std::chrono::steady_clock::now() + kWait;
        // Reads on until the close instead of stopping at the first bytes, so that an answer sent
        // just before closing is collected and fails the check below.
        while (!closed && std::chrono::steady_clock::now() < deadline)
            answer += httptest::readSome(fd, &closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(answer, "") << "no handler answered";
        EXPECT_EQ(server->requestsDone, before);
        ::close(fd);
    }
}

TEST_F(HttpServer, UnconfiguredConnectionIsClosedAfterTheCallback) {
    std::atomic<int> calls{0};
    // Replaces the harness's callback with one that returns without configuring the connection.
    server->onConnection = [&](tazu_http_connection *) { calls++; };
    int fd = httptest::connectLoopback(server->port);
    ASSERT_GE(fd, 0);
    bool closed = false;
    EXPECT_EQ(httptest::readSome(fd, &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_EQ(calls, 1);
    ::close(fd);
}

TEST_F(HttpServer, ConfiguringTwiceKeepsTheFirstConfiguration) {
    // Written by the connection callback on a loop thread and read here, hence atomic.
    std::atomic<int> secondResult{0};
    std::atomic<int> secondError{0};
    std::atomic<int> clientResult{0};
    server->onConnection = [&](tazu_http_connection *connection) {
        TestServer::configure(connection, server.get());
        tazu_http_server_connection_options other{};
        other.self_size = sizeof(other);
        // If this configuration replaced the first, requests would get no handler and curl would
        // not see "hello".
        other.on_incoming_request = [](tazu_http_connection *, void *) -> tazu_http_stream * { return nullptr; };
        secondResult = tazu_http_connection_configure_server(connection, &other);
        // Taken before the next call, which fails too and may set another error.
        secondError = tazu_last_error();
        // No request callback is set here. Only the return value is checked, because the call has
        // two reasons to fail: the missing callback and the earlier configuration.
        tazu_http_server_connection_options missing{};
        missing.self_size = sizeof(missing);
        clientResult = tazu_http_connection_configure_server(connection, &missing);
    };
    EXPECT_EQ(runCurl({"--http1.1", base + "/hello"}), "hello") << "the first configuration answers";
    EXPECT_EQ(secondResult, -1);
    EXPECT_EQ(secondError, TAZU_ERROR_INVALID_STATE);
    EXPECT_EQ(clientResult, -1);
}

// One loop: on two, the second connection may be set up at the same time as the first one's callback releases the
// server, and is then answered and closed by the release instead of being refused.
class HttpServerOnOneLoop : public HttpServer {
protected:
    // GoogleTest calls SetUp after construction, so the new value is there when the group is made.
    HttpServerOnOneLoop() { loopCount = 1; }
};

TEST_F(HttpServerOnOneLoop, ConnectionAcceptedWhileShuttingDownIsRefused) {
    // Both connections wait in the backlog while the loop is busy, so both are accepted in one go; the first one's
    // callback starts the shutdown before the second is reported.
    std::atomic<int> seen{0};
    // The first connection is configured before the release, so it is a complete connection that
    // the shutdown has to close. Only the call that finds seen at 0 releases the server.
    server->onConnection = [&](tazu_http_connection *connection) {
        TestServer::configure(connection, server.get());
        if (seen++ == 0)
            tazu_http_server_release(server->server);
    };
    Signal hold;
    Signal held;
    std::vector<std::thread> blockers;
    for (size_t i = 0; i < tazu_event_loop_group_get_loop_count(group); ++i) {
        tazu_event_loop *loop = tazu_event_loop_group_get_loop_at(group, i);
        // Each runOnLoop call waits for its task, and the task waits for hold, so it needs a
        // thread of its own while this one goes on to connect. loop is captured by value because
        // the thread outlives the iteration.
        blockers.emplace_back([&, loop] {
            iotest::runOnLoop(loop, [&] {
                held.set();
                (void)hold.wait(kWait);
            });
        });
    }
    ASSERT_TRUE(held.wait(kWait));
    // connect succeeds although the loop is busy: the kernel completes the handshake and queues
    // the connection for a later accept.
    int first = httptest::connectLoopback(server->port);
    int second = httptest::connectLoopback(server->port);
    hold.set();
    for (auto &t : blockers)
        t.join();
    ASSERT_TRUE(server->destroyed.wait(kWait));
    // The server has been destroyed, so teardown must not find the old pointer.
    server->server = nullptr;
    // A connection is counted either by the callback or as an error. The release itself took one
    // callback, so together with the next check this leaves exactly 1 + 1.
    EXPECT_EQ(seen + server->incomingErrors, 2);
    EXPECT_GE(server->incomingErrors, 1) << "a connection accepted after the release is refused";
    for (int fd : {first, second}) {
        bool closed = false;
        EXPECT_EQ(httptest::readSome(fd, &closed), "");
        EXPECT_TRUE(closed);
        ::close(fd);
    }
}

// Responses leave in request order: a later request's ready response waits for the earlier one's.
TEST_F(HttpServer, ResponsesLeaveInRequestOrder) {
    // Shared by the callbacks on the loop thread and the test's own thread; the mutex covers both
    // vectors.
    struct Held {
        std::mutex mutex;
        std::vector<tazu_http_stream *> streams;
        std::vector<tazu_http_message *> responses;
        Signal bothDone;
        std::atomic<int> done{0};
    } held;
    // Static so that the handlers below can call it: they are converted to plain function pointers
    // and may not capture anything.
    static auto respond = [](tazu_http_stream *stream, Held *h, const char *text) {
        tazu_http_message *response = tazu_http_message_new_response(tazu_default_allocator());
        tazu_http_message_set_response_status(response, 200);
        tazu_http_message_add_header(
            response,
            {cursor("Content-Length"), cursor(std::to_string(strlen(text))), TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE});
        tazu_byte_cursor body = tazu_byte_cursor_from_c_str(text);
        tazu_input_stream *data = tazu_input_stream_new_from_cursor(tazu_default_allocator(), &body);
        tazu_http_message_set_body_stream(response, data);
        tazu_input_stream_release(data);
        // Must succeed at once for /second too, although its turn has not come. Holding it back is
        // the connection's work, not the caller's.
        EXPECT_EQ(tazu_http_stream_send_response(stream, response), 0);
        std::lock_guard<std::mutex> lock(h->mutex);
        h->responses.push_back(response);
    };
    server->onConnection = [&](tazu_http_connection *connection) {
        tazu_http_server_connection_options o{};
        o.self_size = sizeof(o);
        o.connection_user_data = &held;
        o.on_incoming_request = [](tazu_http_connection *connection, void *ud) {
            tazu_http_request_handler_options r{};
            r.self_size = sizeof(r);
            r.server_connection = connection;
            r.user_data = ud;
            r.on_request_done = [](tazu_http_stream *stream, void *ud) {
                auto *h = static_cast<Held *>(ud);
                tazu_byte_cursor path{};
                tazu_http_stream_get_incoming_request_uri(stream, &path);
                if (httptest::str(path) == "/second")
                    respond(stream, h, "second");
                // Counted after the answer to /second was handed over, so once bothDone is set
                // that response is already waiting behind the first.
                if (++h->done == 2)
                    h->bothDone.set();
                return 0;
            };
            r.on_complete = [](tazu_http_stream *stream, int, void *) { tazu_http_stream_release(stream); };
            tazu_http_stream *stream = tazu_http_stream_new_server_request_handler(&r);
            auto *h = static_cast<Held *>(ud);
            std::lock_guard<std::mutex> lock(h->mutex);
            // An extra reference, because on_complete drops the one from creation while the test
            // still uses the stream. Requests on one connection arrive in order, so streams[0] is
            // /first.
            h->streams.push_back(tazu_http_stream_acquire(stream));
            return stream;
        };
        o.on_shutdown = [](tazu_http_connection *connection, int, void *) { tazu_http_connection_release(connection); };
        tazu_http_connection_configure_server(connection, &o);
    };
    int fd = httptest::connectLoopback(server->port);
    ASSERT_GE(fd, 0);
    // Both requests go out in one write, so the second is there before the first has been
    // answered.
    ASSERT_TRUE(httptest::sendAll(fd, "GET /first HTTP/1.1\r\nHost: x\r\n\r\nGET /second HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(held.bothDone.wait(kWait));
    bool closed = false;
    // Kept short because a passing run waits the whole time: 200 ms for a wrongly early "second"
    // to show up.
    EXPECT_EQ(httptest::readSome(fd, &closed, std::chrono::milliseconds(200)), "") << "nothing before the first answer";
    respond(held.streams[0], &held, "first"); // from this thread
    std::string answer;
    auto deadline = std::chrono::steady_clock::now() + kWait;
    while (answer.find("second") == std::string::npos && !closed && std::chrono::steady_clock::now() < deadline)
        answer += httptest::readSome(fd, &closed);
    EXPECT_EQ(
        answer,
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst"
        "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond");
    EXPECT_EQ(tazu_http_stream_send_response(held.streams[0], held.responses[0]), -1) << "one response per stream";
    ::close(fd);
    // Done here and not left to TearDown, because the callbacks point at held, a local of this
    // function.
    server.reset();
    for (auto *stream : held.streams)
        tazu_http_stream_release(stream);
    for (auto *response : held.responses)
        tazu_http_message_release(response);
}

// Runs |fn| while a task of ours holds every loop of |group|: nothing handed to a loop meanwhile runs before |fn| ends.
void withLoopsHeld(tazu_event_loop_group *group, const std::function<void()> &fn, size_t from = 0) {
    // With two loops, the caller waits on loop 0, whose task waits on loop 1, whose task makes the
    // last call here and runs fn. So fn runs on the last loop's thread while the others are
    // blocked beneath it.
    if (from == tazu_event_loop_group_get_loop_count(group)) {
        fn();
        return;
    }
    iotest::runOnLoop(tazu_event_loop_group_get_loop_at(group, from), [&] { withLoopsHeld(group, fn, from + 1); });
}

TEST_F(HttpServer, SecondReleaseOnlyLogs) {
    logger = std::make_unique<httptest::CapturingLogger>(TAZU_LL_TRACE);
    // The first release hands the listener to its loop, which frees the server: a second call is only valid before
    // that, so the loops wait until both calls are made.
    withLoopsHeld(group, [&] {
        tazu_http_server_release(server->server);
        tazu_http_server_release(server->server);
    });
    // Reached only after the loops are free again, since the listener's loop has to do the
    // destroying.
    ASSERT_TRUE(server->destroyed.wait(kWait));
    server->server = nullptr;
    EXPECT_TRUE(logger->contains("The server is already shutting down"));
    tazu_http_server_release(nullptr);
}

// No fixture, since nothing here gets as far as needing a loop. The test therefore starts and
// cleans up the library itself.
TEST(HttpServerOptions, InvalidOptionsAreRefused) {
    tazu_http_library_init(tazu_default_allocator());
    tazu_http_server_options none{};
    EXPECT_EQ(tazu_http_server_new(nullptr), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_http_server_new(&none), nullptr);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_http_connection_configure_server(nullptr, nullptr), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    tazu_http_library_clean_up();
}

} // namespace httptest::h1server
