/*
 * Tests the stream socket API against real loopback peers: sockets of the same library, raw system
 * sockets and a socat process. The fixture runs one event loop in the background; connect and
 * listen start work on it, and callbacks in LoopSocket and LoopServer record the results. The test
 * thread polls those records through locked getters and sends socket operations to the loop with
 * onLoop. Sockets and servers are registered with the fixture as they are initialised, and
 * TearDown cleans them up on the loop before destroying it. The cases cover data exchange,
 * half-close, reset, late subscription, timeouts, refusal and bad arguments.
 */
#include "socket_test_support.h"

#include <poll.h>

#include <thread>
#include <vector>

namespace {

using iotest::endpoint;
using iotest::LoopServer;
using iotest::LoopSocket;
using iotest::runOnLoop;
using iotest::Signal;
using iotest::SocatEcho;
using iotest::streamOptions;

// Registration and ownership are separate: sockets and servers list what TearDown must clean up,
// while owned_clients and owned_servers keep the objects alive until after that.
class Socket : public iotest::IoLibrary {
protected:
    void SetUp() override {
        IoLibrary::SetUp();
        loop = tazu_event_loop_new_default(tazu_default_allocator(), tazu_high_res_clock_get_ticks);
        ASSERT_NE(loop, nullptr);
        ASSERT_EQ(tazu_event_loop_run(loop), 0);
    }
    void TearDown() override {
        // Clean-up happens on the loop thread because a connected socket refuses to be closed from
        // another one. The loop is destroyed only after this task has finished.
        onLoop([this] {
            for (LoopSocket *s : sockets) {
                // A registered LoopSocket may never have received a socket, for example when an
                // accept did not happen; owned tells the two apart.
                if (s->owned)
                    tazu_socket_clean_up(&s->socket);
            }
            for (LoopServer *srv : servers) {
                for (auto &peer : srv->accepted) {
                    if (peer->owned)
                        tazu_socket_clean_up(&peer->socket);
                }
                tazu_socket_clean_up(&srv->listener);
            }
        });
        tazu_event_loop_destroy(loop);
        IoLibrary::TearDown();
    }
    void onLoop(const std::function<void()> &fn) { runOnLoop(loop, fn); }

    // Listens on |address| port 0 with our sockets; returns the chosen port.
    uint32_t listen(
        LoopServer &server,
        tazu_socket_domain domain,
        const char *address,
        int backlog = 16,
        tazu_socket_on_accept_result_fn *on_accept = LoopServer::onAccept,
        void *accept_user_data = nullptr) {
        server.loop = loop;
        tazu_socket_options options = streamOptions(domain);
        EXPECT_EQ(tazu_socket_init(&server.listener, tazu_default_allocator(), &options), 0);
        // Registered straight after initialisation, so TearDown cleans the listener up even when a
        // later step fails.
        servers.push_back(&server);
        tazu_socket_endpoint ep = endpoint(address, 0);
        EXPECT_EQ(tazu_socket_bind(&server.listener, &ep), 0);
        EXPECT_EQ(tazu_socket_listen(&server.listener, backlog), 0);
        // The default callback expects the LoopServer as its user data; a test that passes its own
        // callback can pass its own target with it.
        EXPECT_EQ(
            tazu_socket_start_accept(
                &server.listener, loop, on_accept, accept_user_data != nullptr ? accept_user_data : &server),
            0);
        // Port 0 lets the system choose, so the real port has to be read back from the bound
        // socket.
        tazu_socket_endpoint bound{};
        EXPECT_EQ(tazu_socket_get_bound_address(&server.listener, &bound), 0);
        EXPECT_NE(bound.port, 0u);
        return bound.port;
    }
    // Starts a connect; the result arrives in |client|.
    int connect(
        LoopSocket &client, tazu_socket_domain domain, const char *address, uint32_t port, uint32_t timeout_ms = 3000) {
        tazu_socket_options options = streamOptions(domain, timeout_ms);
        EXPECT_EQ(tazu_socket_init(&client.socket, tazu_default_allocator(), &options), 0);
        // Marked and registered before the attempt, so a socket whose connect fails is cleaned up
        // too.
        client.owned = true;
        sockets.push_back(&client);
        tazu_socket_endpoint ep = endpoint(address, port);
        // A return of 0 only means the attempt has started. The outcome comes later through
        // onConnected, so callers must also wait for connect_error to change from -1.
        return tazu_socket_connect(&client.socket, &ep, loop, LoopSocket::onConnected, &client);
    }

    // Sockets live as long as the fixture, which cleans them up on the loop.
    LoopSocket &makeClient() {
        // Held by pointer, so the address handed to callbacks and stored in sockets stays the same
        // as more clients are added.
        owned_clients.push_back(std::make_unique<LoopSocket>());
        return *owned_clients.back();
    }
    LoopServer &makeServer() {
        owned_servers.push_back(std::make_unique<LoopServer>());
        return *owned_servers.back();
    }

    tazu_event_loop *loop = nullptr;
    std::vector<LoopSocket *> sockets;
    std::vector<LoopServer *> servers;
    std::deque<std::unique_ptr<LoopSocket>> owned_clients;
    std::deque<std::unique_ptr<LoopServer>> owned_servers;
};

// One row of the parameterised tests. The name becomes part of the test name, so it may contain
// only letters, digits and underscores.
struct Family {
    const char *name;
    tazu_socket_domain domain;
    const char *loopback;
};

class SocketFamily : public Socket, public ::testing::WithParamInterface<Family> {};

TEST_P(SocketFamily, ClientAndOurServerExchangeDataBothWaysAndSeeHalfClose) {
    const Family &f = GetParam();
    LoopServer &server = makeServer();
    uint32_t port = listen(server, f.domain, f.loopback);
    LoopSocket &client = makeClient();
    ASSERT_EQ(connect(client, f.domain, f.loopback, port), 0);
    // Waits for any result rather than for success, so a failed connect shows its error in the
    // next line instead of a bare timeout.
    ASSERT_TRUE(Signal::waitFor([&] { return client.connectErrorNow() != -1; }));
    ASSERT_EQ(client.connectErrorNow(), 0);
    // The server's accept is a separate event from the client's connect result, and peer(0) must
    // not be called before it.
    ASSERT_TRUE(Signal::waitFor([&] { return server.accepted_count == 1; }));
    EXPECT_STREQ(client.socket.remote_endpoint.address, f.loopback);

    onLoop([&] { ASSERT_EQ(client.write("ping"), 0); });
    LoopSocket &peer = server.peer(0);
    ASSERT_TRUE(Signal::waitFor([&] { return peer.receivedNow() == "ping"; }));
    // The write completion is a task of its own on the loop: the peer may read the bytes before it runs.
    EXPECT_TRUE(Signal::waitFor([&] { return client.bytesWrittenNow() == 4u; }));

    // The server answers and half-closes; the client reads the answer, then the close, and can still write.
    onLoop([&] {
        ASSERT_EQ(peer.write("pong"), 0);
        // Shutting the write side leaves the peer able to read, which the state checked next shows
        // and the last write of the test proves.
        ASSERT_EQ(tazu_socket_shutdown_dir(&peer.socket, TAZU_CHANNEL_DIR_WRITE), 0);
        EXPECT_EQ(peer.socket.state, TAZU_SOCKET_STATE_CONNECTED_READ);
    });
    // onReadable appends the bytes it gets before it meets the closing error, so once the error is
    // visible the answer must already be complete.
    ASSERT_TRUE(Signal::waitFor([&] { return client.readErrorNow() != 0; }));
    EXPECT_EQ(client.receivedNow(), "pong");
    EXPECT_EQ(client.readErrorNow(), TAZU_IO_SOCKET_CLOSED);
    onLoop([&] { ASSERT_EQ(client.write("after"), 0); });
    // received is never cleared, so the second message appears behind the first.
    ASSERT_TRUE(Signal::waitFor([&] { return peer.receivedNow() == "pingafter"; }));
}

TEST_P(SocketFamily, ResetByPeerEndsReadingWithSocketClosed) {
    const Family &f = GetParam();
    LoopServer &server = makeServer();
    uint32_t port = listen(server, f.domain, f.loopback);
    LoopSocket &client = makeClient();
    ASSERT_EQ(connect(client, f.domain, f.loopback, port), 0);
    // Both sides must be ready: the server needs a peer to reset, and the client must have
    // subscribed, or it would not notice the reset.
    ASSERT_TRUE(Signal::waitFor([&] { return server.accepted_count == 1 && client.connectErrorNow() == 0; }));
    onLoop([&] {
        LoopSocket &peer = server.peer(0);
        linger hard{1, 0}; // close with RST
        ASSERT_EQ(setsockopt(peer.socket.io_handle.data.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard)), 0);
        ASSERT_EQ(tazu_socket_close(&peer.socket), 0);
    });
    ASSERT_TRUE(Signal::waitFor([&] { return client.readErrorNow() != 0; }));
    // A reset is reported with the same code as an orderly close, so readers need not tell them
    // apart.
    EXPECT_EQ(client.readErrorNow(), TAZU_IO_SOCKET_CLOSED);
}

// The last argument names each instance after its row, giving test names that end in IPv4 or IPv6
// instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Loopback,
    SocketFamily,
    ::testing::Values(Family{"IPv4", TAZU_SOCKET_IPV4, "127.0.0.1"}, Family{"IPv6", TAZU_SOCKET_IPV6, "::1"}),
    [](const ::testing::TestParamInfo<Family> &info) { return std::string(info.param.name); });

TEST_F(Socket, ClientTalksToSocatAndSeesItsCloseAfterOurHalfClose) {
    SocatEcho socat;
    ASSERT_GT(socat.pid, 0);
    // Waits until the port is listed as listening. A trial connection would use up the only one
    // socat serves.
    ASSERT_TRUE(socat.ready());
    LoopSocket &client = makeClient();
    ASSERT_EQ(connect(client, TAZU_SOCKET_IPV4, "127.0.0.1", socat.port), 0);
    ASSERT_TRUE(Signal::waitFor([&] { return client.connectErrorNow() != -1; }));
    ASSERT_EQ(client.connectErrorNow(), 0);
    std::string payload(100000, 'q');
    // A repeating alphabet makes lost or swapped pieces show up in the comparison: index 27 must
    // hold 'b', for instance. With a single repeated letter only the length could differ.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>('a' + i % 26);
    onLoop([&] { ASSERT_EQ(client.write(payload), 0); });
    // Uses at least rather than equal, so surplus bytes end the wait and fail the comparison below
    // instead of running into the timeout.
    ASSERT_TRUE(Signal::waitFor([&] { return client.receivedNow().size() >= payload.size(); }));
    EXPECT_EQ(client.receivedNow(), payload);
    EXPECT_TRUE(Signal::waitFor([&] { return client.bytesWrittenNow() == payload.size(); }));
    // Our half-close: socat sees end of input and closes its side.
    onLoop([&] { ASSERT_EQ(tazu_socket_shutdown_dir(&client.socket, TAZU_CHANNEL_DIR_WRITE), 0); });
    ASSERT_TRUE(Signal::waitFor([&] { return client.readErrorNow() != 0; }));
    EXPECT_EQ(client.readErrorNow(), TAZU_IO_SOCKET_CLOSED);
}

// The loop reports what a socket already holds as soon as the socket is registered, once. A reader that subscribes
// only later (as a channel set up on another loop's behalf does) must still hear of it.
TEST_F(Socket, ReaderSubscribingAfterTheLoopSawThePeersBytesOrCloseStillGetsThem) {
    // A read_error of 0 means the connection must still be open after the bytes were read.
    struct Case {
        const char *name;
        std::string sent;
        bool close_after;
        int read_error;
    };
    const Case cases[] = {
        {"bytes", "sent before anyone read", false, 0},
        {"bytes then close", "sent before anyone read", true, TAZU_IO_SOCKET_CLOSED},
        {"close alone", "", true, TAZU_IO_SOCKET_CLOSED},
    };
    // Keeps the accepted socket without assigning it to a loop.
    auto keep = [](tazu_socket *, int error, tazu_socket *new_socket, void *ud) {
        // The user data is the LoopSocket itself here, not a LoopServer, because the test passes
        // it to listen explicitly.
        auto *target = static_cast<LoopSocket *>(ud);
        if (error != 0 || new_socket == nullptr)
            return;
        std::lock_guard<std::mutex> lock(target->mutex);
        // The record is copied and only its old memory is released; the descriptor lives on in the
        // copy. Setting owned under the same lock tells the waiting test that the whole record is
        // there.
        target->socket = *new_socket;
        tazu_mem_release(new_socket->allocator, new_socket);
        target->owned = true;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopSocket &accepted = makeClient();
        // Registered by hand, since this socket does not go through connect. If nothing is
        // accepted, owned stays false and TearDown passes over it.
        sockets.push_back(&accepted);
        LoopServer &server = makeServer();
        uint32_t port = listen(server, TAZU_SOCKET_IPV4, "127.0.0.1", 16, keep, &accepted);
        // A raw blocking client does its sending and closing on the test thread, independently of
        // the loop under test.
        int client = iotest::rawConnectLoopback(port);
        ASSERT_GE(client, 0);
        if (!c.sent.empty()) {
            ASSERT_EQ(::send(client, c.sent.data(), c.sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.sent.size()));
        }
        if (c.close_after) {
            ::close(client);
            client = -1;
        }
        ASSERT_TRUE(Signal::waitFor([&] {
            std::lock_guard<std::mutex> lock(accepted.mutex);
            return accepted.owned;
        }));
        // Asks the system directly, because the socket is not yet on the loop. Either bytes or the
        // peer's close end the wait, so the case without bytes works as well.
        pollfd arrived{accepted.socket.io_handle.data.fd, POLLIN | POLLRDHUP, 0};
        ASSERT_EQ(poll(&arrived, 1, 5000), 1) << "the peer's bytes or close are there before the registration";

        onLoop([&] { ASSERT_EQ(tazu_socket_assign_to_event_loop(&accepted.socket, loop), 0); });
        onLoop([] {}); // after the registration: the wake-up for the next task reports the socket, to nobody
        // Subscribing and checking share one task, so the loop cannot deliver an event between
        // them. Empty text therefore proves that the subscription itself did not call the reader.
        onLoop([&] {
            ASSERT_EQ(tazu_socket_subscribe_to_readable_events(&accepted.socket, LoopSocket::onReadable, &accepted), 0);
            EXPECT_EQ(accepted.receivedNow(), "") << "nothing is read inside the subscription";
        });
        // Both values must match at the same time. For bytes followed by a close, neither the data
        // nor the closing error may be lost.
        EXPECT_TRUE(Signal::waitFor([&] {
            return accepted.receivedNow() == c.sent && accepted.readErrorNow() == c.read_error;
        })) << "received \""
            << accepted.receivedNow() << "\", error " << accepted.readErrorNow();
        // In the case that stays open the client is closed only now; closing it earlier would turn
        // the expected error of 0 into a close.
        if (client >= 0)
            ::close(client);
    }
}

TEST_F(Socket, ConnectToAFullBacklogTimesOut) {
    // A listener that never accepts, backlog 0; raw clients fill its queue until one stays pending.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // The address was bound with port 0, so this fills in the port that the fillers and the client
    // then connect to.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    // The fillers stay open until the end of the test, so that their connections keep occupying
    // the queue.
    std::vector<int> fillers;
    bool full = false;
    // How many connections fit is up to the system, so the loop tries up to 16 and stops at the
    // first that stays pending.
    for (int i = 0; i < 16 && !full; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        fillers.push_back(fd);
        int r = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        // Completed at once, so the queue still had room; go on with another filler.
        if (r == 0)
            continue;
        ASSERT_EQ(errno, EINPROGRESS);
        pollfd p{fd, POLLOUT, 0};
        full = poll(&p, 1, 100) == 0; // the handshake did not finish: the queue is full
    }
    ASSERT_TRUE(full);

    LoopSocket &client = makeClient();
    auto start = std::chrono::steady_clock::now();
    // 200 milliseconds replaces the helper's default of 3000.
    ASSERT_EQ(connect(client, TAZU_SOCKET_IPV4, "127.0.0.1", ntohs(addr.sin_port), 200), 0);
    ASSERT_TRUE(Signal::waitFor([&] { return client.connectErrorNow() != -1; }));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(client.connectErrorNow(), TAZU_IO_SOCKET_TIMEOUT);
    // The lower bound shows that the attempt really waited, with 10 milliseconds of slack for
    // timer differences. The upper bound shows that the 200 given here was used and not the 3000
    // default.
    EXPECT_GE(elapsed, std::chrono::milliseconds(190));
    EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
    // State is inspected on the loop thread. A timed-out socket is already closed by then and
    // cannot be used for another attempt.
    onLoop([&] {
        EXPECT_FALSE(tazu_socket_is_open(&client.socket));
        EXPECT_EQ(client.socket.state, TAZU_SOCKET_STATE_ERROR);
    });
    for (int fd : fillers)
        close(fd);
    close(listener);
}

TEST_F(Socket, ConnectToAClosedPortIsRefused) {
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    close(probe); // bound once, never listening: nobody is there
    LoopSocket &client = makeClient();
    // The call itself succeeds; the refusal arrives through the callback like other connect
    // results.
    ASSERT_EQ(connect(client, TAZU_SOCKET_IPV4, "127.0.0.1", ntohs(addr.sin_port)), 0);
    ASSERT_TRUE(Signal::waitFor([&] { return client.connectErrorNow() != -1; }));
    EXPECT_EQ(client.connectErrorNow(), TAZU_IO_SOCKET_CONNECTION_REFUSED);
}

TEST_F(Socket, LargeWriteCompletesOnceWithEveryByte) {
    LoopServer &server = makeServer();
    uint32_t port = listen(server, TAZU_SOCKET_IPV4, "127.0.0.1");
    LoopSocket &client = makeClient();
    ASSERT_EQ(connect(client, TAZU_SOCKET_IPV4, "127.0.0.1", port), 0);
    ASSERT_TRUE(Signal::waitFor([&] { return server.accepted_count == 1 && client.connectErrorNow() == 0; }));
    std::string big(1 << 20, 'z');
    // The whole 1048576 bytes go into one write. Data may leave in pieces, but the byte count
    // reported to onWritten must come to the full size.
    onLoop([&] { ASSERT_EQ(client.write(big), 0); });
    ASSERT_TRUE(Signal::waitFor([&] { return server.peer(0).receivedNow().size() == big.size(); }));
    ASSERT_TRUE(Signal::waitFor([&] { return client.bytesWrittenNow() == big.size(); }));
}

TEST_F(Socket, CloseFromAnotherThreadIsRefusedForAConnectedSocketAndAllowedForAListener) {
    LoopServer &server = makeServer();
    uint32_t port = listen(server, TAZU_SOCKET_IPV4, "127.0.0.1");
    LoopSocket &client = makeClient();
    ASSERT_EQ(connect(client, TAZU_SOCKET_IPV4, "127.0.0.1", port), 0);
    ASSERT_TRUE(Signal::waitFor([&] { return client.connectErrorNow() == 0; }));
    // Called from the test thread on purpose. The refusal leaves the socket open, and TearDown
    // closes it later on the loop.
    EXPECT_EQ(tazu_socket_close(&client.socket), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
    // A listener may be closed from here, and TearDown still calls clean-up on it afterwards.
    EXPECT_EQ(tazu_socket_close(&server.listener), 0);
    EXPECT_FALSE(tazu_socket_is_open(&server.listener));
}

TEST_F(Socket, RefusesBadArgumentsAtOnce) {
    struct Case {
        const char *name;
        tazu_socket_domain domain;
        const char *address;
        uint32_t port;
        int error;
    };
    const Case cases[] = {
        {"IPv4 port 0", TAZU_SOCKET_IPV4, "127.0.0.1", 0, TAZU_IO_SOCKET_INVALID_ADDRESS},
        {"IPv6 port 0", TAZU_SOCKET_IPV6, "::1", 0, TAZU_IO_SOCKET_INVALID_ADDRESS},
        {"port above 65535", TAZU_SOCKET_IPV4, "127.0.0.1", 65536, TAZU_IO_SOCKET_INVALID_ADDRESS},
        {"not an address", TAZU_SOCKET_IPV4, "example.invalid", 80, TAZU_IO_SOCKET_INVALID_ADDRESS},
        {"IPv6 text on IPv4", TAZU_SOCKET_IPV4, "::1", 80, TAZU_IO_SOCKET_INVALID_ADDRESS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_socket s{};
        tazu_socket_options options = streamOptions(c.domain);
        ASSERT_EQ(tazu_socket_init(&s, tazu_default_allocator(), &options), 0);
        tazu_socket_endpoint ep = endpoint(c.address, c.port);
        // The null user data is deliberate: a refused call must not invoke the callback, which
        // would dereference it.
        EXPECT_EQ(tazu_socket_connect(&s, &ep, loop, LoopSocket::onConnected, nullptr), -1);
        EXPECT_EQ(tazu_last_error(), c.error);
        tazu_socket_clean_up(&s);
    }
    // Port 0 is valid for a bind, where it asks for a port to be chosen, but not for a connect, as
    // the first two cases show. 65536 is one above the largest 16-bit port.
    EXPECT_EQ(tazu_socket_validate_port_for_bind(0, TAZU_SOCKET_IPV4), 0);
    EXPECT_EQ(tazu_socket_validate_port_for_bind(65536, TAZU_SOCKET_IPV6), -1);

    // A bound stream socket may not connect; options of another domain or an unterminated name are refused.
    tazu_socket s{};
    tazu_socket_options options = streamOptions(TAZU_SOCKET_IPV4);
    ASSERT_EQ(tazu_socket_init(&s, tazu_default_allocator(), &options), 0);
    tazu_socket_endpoint local = endpoint("127.0.0.1", 0);
    ASSERT_EQ(tazu_socket_bind(&s, &local), 0);
    // Nothing has to listen on this port, because the call must fail before a connection is
    // attempted.
    tazu_socket_endpoint remote = endpoint("127.0.0.1", 9);
    EXPECT_EQ(tazu_socket_connect(&s, &remote, loop, LoopSocket::onConnected, nullptr), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_SOCKET_ILLEGAL_OPERATION_FOR_STATE);
    tazu_socket_options other = streamOptions(TAZU_SOCKET_IPV6);
    EXPECT_EQ(tazu_socket_set_options(&s, &other), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_SOCKET_INVALID_OPTIONS);
    tazu_socket_options long_name = streamOptions(TAZU_SOCKET_IPV4);
    // Fills the array to its last byte, leaving no terminating zero within its size.
    std::memset(long_name.network_interface_name, 'e', sizeof(long_name.network_interface_name));
    EXPECT_EQ(tazu_socket_set_options(&s, &long_name), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_SOCKET_INVALID_OPTIONS);
    tazu_socket_clean_up(&s);

    // Initialisation is expected to fail, so no clean-up call follows for this one.
    tazu_socket refused{};
    tazu_socket_options winsock = streamOptions(TAZU_SOCKET_IPV4);
    winsock.impl_type = TAZU_SOCKET_IMPL_WINSOCK;
    EXPECT_EQ(tazu_socket_init(&refused, tazu_default_allocator(), &winsock), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
}

} // namespace
