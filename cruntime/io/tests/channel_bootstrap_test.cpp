/*
 * Runs plain socket connections through the client and server bootstraps and checks the data they
 * carry, the errors they report and how often each callback comes. An outgoing request uses an End
 * made by the fixture, while the Listener creates an End for each accepted channel and finds it
 * again by the channel pointer at shutdown. Callbacks on loop threads fill in the End and then set
 * its signal; tests wait for the signal before they read. Teardown goes from the listener through
 * the bootstraps and the resolver to the loop group, waiting for completion signals on the way.
 */
#include "socket_test_support.h"

#include <tazu/io/channel_bootstrap.h>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace iotest::channelbootstrap {

using iotest::runOnLoop;
using iotest::Signal;
using iotest::streamOptions;
using iotest::TestHandler;

// One end of a bootstrapped connection: the channel, an application handler at its end, and what the callbacks said.
struct End {
    // Held by the client callbacks while they store results. Tests read the results without it,
    // after waiting for |setup| or |shut|.
    std::mutex mutex;
    tazu_channel *channel = nullptr;
    tazu_channel_slot *app_slot = nullptr;
    // Null until install() has run, so received() and send() need a successful set-up first. The
    // channel's slot points into this object, which the End must therefore keep alive.
    std::unique_ptr<TestHandler> app;
    // -1 stands for "not reported", since 0 is success.
    int setup_error = -1;
    int setup_calls = 0;
    int shutdown_error = -1;
    int shutdown_calls = 0;
    bool setup_on_loop_thread = false;
    Signal setup;
    Signal shut;

    // Called from within the set-up callbacks, so the handler is at the end of the channel before
    // a test gets to see it.
    void install(tazu_channel *ch) {
        channel = ch;
        app = std::make_unique<TestHandler>("app", nullptr);
        app_slot = tazu_channel_slot_new(ch);
        EXPECT_EQ(tazu_channel_slot_insert_end(ch, app_slot), 0);
        EXPECT_EQ(tazu_channel_slot_set_handler(app_slot, &app->base), 0);
    }
    std::string received(tazu_event_loop *loop) {
        std::string out;
        // Copies the text on the loop that fills it. This relies on runOnLoop not returning before
        // the lambda is done, as |out| is a local.
        runOnLoop(loop, [&] { out = app->read_data; });
        return out;
    }
    void send(const std::string &text) {
        runOnLoop(tazu_channel_get_event_loop(channel), [&] {
            // The whole text has to fit into one message; nothing here splits it.
            tazu_io_message *msg =
                tazu_channel_acquire_message_from_pool(channel, TAZU_IO_MESSAGE_APPLICATION_DATA, text.size());
            tazu_byte_cursor cur = tazu_byte_cursor_from_array(text.data(), text.size());
            ASSERT_EQ(tazu_byte_buf_append(&msg->message_data, &cur), 0);
            ASSERT_EQ(tazu_channel_slot_send_message(app_slot, msg, TAZU_CHANNEL_DIR_WRITE), 0);
        });
    }
};

tazu_event_loop_group *g_group = nullptr; // the fixture's, for thread checks in callbacks

// Compares the calling thread with each loop of the group, because a callback may come on any of
// them. |g_group| must have been set by SetUp.
bool s_on_a_loop_of_the_group() {
    for (size_t i = 0; i < tazu_event_loop_group_get_loop_count(g_group); ++i) {
        if (tazu_event_loop_thread_is_callers_thread(tazu_event_loop_group_get_loop_at(g_group, i)))
            return true;
    }
    return false;
}

void s_client_setup(tazu_client_bootstrap *, int error, tazu_channel *channel, void *ud) {
    auto *end = static_cast<End *>(ud);
    // After a failure there is no channel to install into, so |app| stays null.
    if (error == 0)
        end->install(channel);
    {
        std::lock_guard<std::mutex> lock(end->mutex);
        end->setup_error = error;
        end->setup_calls++;
        // Has to be found out here: which thread the callback runs on cannot be seen from the test
        // afterwards.
        end->setup_on_loop_thread = s_on_a_loop_of_the_group();
    }
    // Set after install() and outside the lock, so a woken test finds the channel and its handler
    // ready.
    end->setup.set();
}

void s_client_shutdown(tazu_client_bootstrap *, int error, tazu_channel *, void *ud) {
    auto *end = static_cast<End *>(ud);
    {
        std::lock_guard<std::mutex> lock(end->mutex);
        end->shutdown_error = error;
        end->shutdown_calls++;
    }
    end->shut.set();
}

// Server side: every incoming channel gets its own End.
struct Listener {
    // Channels of one listener can live on different loops, so their callbacks may run at the same
    // time; this guards |ends|.
    std::mutex mutex;
    std::deque<std::unique_ptr<End>> ends;
    // Atomic, so that tests can poll it without the lock.
    std::atomic<int> incoming{0};
    bool echo = false; // every incoming channel answers what it reads
    Signal destroyed;

    static void onIncoming(tazu_server_bootstrap *, int error, tazu_channel *channel, void *ud) {
        auto *self = static_cast<Listener *>(ud);
        // A failed connection gets no End and is not counted.
        if (error != 0)
            return;
        auto end = std::make_unique<End>();
        end->install(channel);
        // Set before the End is published and within the set-up callback, ahead of what the client
        // has to say.
        end->app->echo = self->echo;
        end->setup_error = 0;
        std::lock_guard<std::mutex> lock(self->mutex);
        self->ends.push_back(std::move(end));
        // Raised after the End is stored: whoever sees a count of 1 can call end(0).
        self->incoming++;
    }
    static void onShutdown(tazu_server_bootstrap *, int error, tazu_channel *channel, void *ud) {
        auto *self = static_cast<Listener *>(ud);
        std::lock_guard<std::mutex> lock(self->mutex);
        // The callback gets the listener's user data, not an End, so the right one is found by its
        // channel pointer.
        for (auto &end : self->ends) {
            if (end->channel == channel) {
                end->shutdown_error = error;
                end->shutdown_calls++;
                end->shut.set();
            }
        }
    }
    static void onDestroy(tazu_server_bootstrap *, void *ud) { static_cast<Listener *>(ud)->destroyed.set(); }
    // |i| follows the order in which the channels were reported, and at() throws if it is too
    // large. The reference outlives the lock because the Ends are allocated singly and are not
    // removed.
    End &end(size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        return *ends.at(i);
    }
};

class Bootstrap : public iotest::IoLibrary {
protected:
    void SetUp() override {
        IoLibrary::SetUp();
        group_shutdown = {[](void *ud) { static_cast<Signal *>(ud)->set(); }, &group_gone};
        // |loop_count| is read here, so a derived fixture has to change it earlier, in its
        // constructor.
        group = tazu_event_loop_group_new_default(tazu_default_allocator(), loop_count, &group_shutdown);
        ASSERT_NE(group, nullptr);
        // Published before a connection exists, since the set-up callback looks at it.
        g_group = group;
        resolver_shutdown = {[](void *ud) { static_cast<Signal *>(ud)->set(); }, &resolver_gone};
        tazu_host_resolver_default_options resolver_options{8, group, &resolver_shutdown, nullptr};
        resolver = tazu_host_resolver_new_default(tazu_default_allocator(), &resolver_options);
        ASSERT_NE(resolver, nullptr);
        tazu_client_bootstrap_options client_options{};
        client_options.event_loop_group = group;
        client_options.host_resolver = resolver;
        client_options.on_shutdown_complete = [](void *ud) { static_cast<Signal *>(ud)->set(); };
        client_options.user_data = &client_gone;
        client = tazu_client_bootstrap_new(tazu_default_allocator(), &client_options);
        ASSERT_NE(client, nullptr);
        server = tazu_server_bootstrap_new(tazu_default_allocator(), group);
        ASSERT_NE(server, nullptr);
    }
    void TearDown() override {
        // Only tests that called listen() have one. Its destroy callback is awaited while the
        // server bootstrap is still held.
        if (listener_socket != nullptr) {
            tazu_server_bootstrap_destroy_socket_listener(server, listener_socket);
            EXPECT_TRUE(listener.destroyed.wait());
        }
        tazu_server_bootstrap_release(server);
        tazu_client_bootstrap_release(client);
        // Each wait makes sure that one object is finished before something it was built on is
        // released: the client uses the resolver and the group, the resolver uses the group.
        EXPECT_TRUE(client_gone.wait());
        tazu_host_resolver_release(resolver);
        EXPECT_TRUE(resolver_gone.wait());
        tazu_event_loop_group_release(group);
        // After this no loop runs any more, and the Ends can be destroyed with the fixture.
        EXPECT_TRUE(group_gone.wait());
        IoLibrary::TearDown();
    }
    uint32_t listen(tazu_socket_domain domain, const char *host) {
        tazu_socket_options options = streamOptions(domain);
        tazu_server_socket_channel_bootstrap_options server_options{};
        server_options.bootstrap = server;
        server_options.host_name = host;
        // The system chooses the port, which is returned to the caller below. A return of 0 means
        // that there is no listener.
        server_options.port = 0;
        server_options.socket_options = &options;
        server_options.incoming_callback = Listener::onIncoming;
        server_options.shutdown_callback = Listener::onShutdown;
        server_options.destroy_callback = Listener::onDestroy;
        server_options.user_data = &listener;
        listener_socket = tazu_server_bootstrap_new_socket_listener(&server_options);
        EXPECT_NE(listener_socket, nullptr);
        return listener_socket ? listener_socket->local_endpoint.port : 0;
    }
    int connect(
        End &end,
        tazu_socket_domain domain,
        const char *host,
        uint32_t port,
        tazu_event_loop *loop = nullptr,
        const tazu_host_resolution_config *resolution = nullptr) {
        socket_options = streamOptions(domain);
        tazu_socket_channel_bootstrap_options options{};
        options.bootstrap = client;
        options.host_name = host;
        options.port = port;
        options.socket_options = &socket_options;
        options.setup_callback = s_client_setup;
        options.shutdown_callback = s_client_shutdown;
        options.user_data = &end;
        // Null leaves the choice of loop to the bootstrap. A loop given here must belong to the
        // bootstrap's group, otherwise the request is refused.
        options.requested_event_loop = loop;
        options.host_resolution_override_config = resolution;
        // 0 means accepted, with the outcome to follow in the set-up callback. -1 means refused on
        // the spot: the reason is in tazu_last_error() and no callback comes.
        return tazu_client_bootstrap_new_socket_channel(&options);
    }

    // Ends outlive the loops: a channel may be freed after its last callback returned.
    End &makeEnd() {
        ends.push_back(std::make_unique<End>());
        return *ends.back();
    }

    std::deque<std::unique_ptr<End>> ends;
    uint16_t loop_count = 2;
    tazu_event_loop_group *group = nullptr;
    tazu_shutdown_callback_options group_shutdown{};
    Signal group_gone;
    tazu_host_resolver *resolver = nullptr;
    tazu_shutdown_callback_options resolver_shutdown{};
    Signal resolver_gone;
    tazu_client_bootstrap *client = nullptr;
    Signal client_gone;
    tazu_server_bootstrap *server = nullptr;
    Listener listener;
    tazu_socket *listener_socket = nullptr;
    tazu_socket_options socket_options{};
};

// The two hosts are separate so that a row can listen on an address and connect by name, as
// "localhost" does.
struct Target {
    const char *name;
    tazu_socket_domain domain;
    const char *listen_host;
    const char *connect_host;
};

class BootstrapFamily : public Bootstrap, public ::testing::WithParamInterface<Target> {};

TEST_P(BootstrapFamily, ClientAndServerChannelsCarryDataBothWaysAndShutDown) {
    const Target &t = GetParam();
    uint32_t port = listen(t.domain, t.listen_host);
    ASSERT_NE(port, 0u);
    End &end = makeEnd();
    ASSERT_EQ(connect(end, t.domain, t.connect_host, port), 0);
    ASSERT_TRUE(end.setup.wait());
    ASSERT_EQ(end.setup_error, 0);
    EXPECT_TRUE(end.setup_on_loop_thread);
    // The server's End exists once onIncoming has run, which the client's set-up does not
    // guarantee.
    ASSERT_TRUE(Signal::waitFor([&] { return listener.incoming == 1; }));
    End &peer = listener.end(0);

    end.send("hello server");
    // Polled, as the bytes may come in pieces, and compared as a whole, so repeated or extra bytes
    // fail the test.
    ASSERT_TRUE(
        Signal::waitFor([&] { return peer.received(tazu_channel_get_event_loop(peer.channel)) == "hello server"; }));
    peer.send("hello client");
    ASSERT_TRUE(
        Signal::waitFor([&] { return end.received(tazu_channel_get_event_loop(end.channel)) == "hello client"; }));

    // Our shutdown closes the socket; the server's channel sees the close and shuts down too.
    tazu_channel_shutdown(end.channel, 0);
    ASSERT_TRUE(end.shut.wait());
    EXPECT_EQ(end.shutdown_error, 0);
    ASSERT_TRUE(peer.shut.wait());
    EXPECT_EQ(peer.shutdown_error, TAZU_IO_SOCKET_CLOSED);
    EXPECT_EQ(end.setup_calls, 1);
    EXPECT_EQ(end.shutdown_calls, 1);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Loopback,
    BootstrapFamily,
    ::testing::Values(
        Target{"IPv4", TAZU_SOCKET_IPV4, "127.0.0.1", "127.0.0.1"},
        Target{"IPv6", TAZU_SOCKET_IPV6, "::1", "::1"},
        Target{"localhost", TAZU_SOCKET_IPV4, "127.0.0.1", "localhost"}),
    [](const ::testing::TestParamInfo<Target> &info) { return std::string(info.param.name); });

TEST_F(Bootstrap, ConnectToSocatEchoesThroughTheChannel) {
    // The other end is socat and not the server bootstrap, so the client side is tested by itself.
    iotest::SocatEcho socat;
    ASSERT_TRUE(socat.ready());
    uint16_t port = socat.port;

    End &end = makeEnd();
    ASSERT_EQ(connect(end, TAZU_SOCKET_IPV4, "127.0.0.1", port), 0);
    ASSERT_TRUE(end.setup.wait());
    ASSERT_EQ(end.setup_error, 0);
    end.send("echo me");
    ASSERT_TRUE(Signal::waitFor([&] { return end.received(tazu_channel_get_event_loop(end.channel)) == "echo me"; }));
    socat.stop();
    // socat gone: the channel shuts down on its own with the close.
    ASSERT_TRUE(end.shut.wait());
    // Shut down from outside, hence the closed-socket error, where a shutdown of our own with 0
    // reports 0.
    EXPECT_EQ(end.shutdown_error, TAZU_IO_SOCKET_CLOSED);
}

class BootstrapOnFourLoops : public Bootstrap {
protected:
    // The constructor runs ahead of SetUp, which creates the group; the test body would be too
    // late.
    BootstrapOnFourLoops() { loop_count = 4; }
};

// Clients that write first and wait for the answer. Each round queues them while the listener's loop is held, so that
// it accepts them in one go and hands them to the other loops, which register one socket while the next is still being
// handed over: a socket whose bytes the loop reported before its channel was set up must still be read.
TEST_F(BootstrapOnFourLoops, EveryConnectionWhoseClientWritesFirstIsAnswered) {
    constexpr int kRounds = 8;
    constexpr int kClientsPerRound = 16;
    // Copied into each handler when its channel arrives, so it must be set before the first client
    // connects.
    listener.echo = true;
    uint32_t port = listen(TAZU_SOCKET_IPV4, "127.0.0.1");
    ASSERT_NE(port, 0u);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Signal hold;
        Signal held;
        // Needs a thread of its own: runOnLoop returns when the lambda does, and that waits for
        // |hold|, which the test thread sets further down.
        std::thread blocker([&] {
            runOnLoop(tazu_socket_get_event_loop(listener_socket), [&] {
                held.set();
                (void)hold.wait();
            });
        });
        // From here on the listener's loop is known to be occupied and cannot accept.
        ASSERT_TRUE(held.wait());
        std::vector<int> clients;
        std::vector<std::string> requests;
        for (int i = 0; i < kClientsPerRound; ++i) {
            // A text of its own for each connection, such as "request 3.7", so that an answer sent
            // to the wrong client shows up.
            requests.push_back("request " + std::to_string(round) + "." + std::to_string(i));
            // Works although nobody accepts yet: the kernel completes the connection, queues it
            // for the listener and keeps the bytes that are sent.
            int fd = iotest::rawConnectLoopback(port);
            if (fd < 0 || ::send(fd, requests[i].data(), requests[i].size(), MSG_NOSIGNAL) !=
                              static_cast<ssize_t>(requests[i].size()))
                ADD_FAILURE() << "client " << i << " could not connect and write";
            // Kept even if negative, so that clients, requests and answers share one index.
            clients.push_back(fd);
        }
        // Lets the loop go with all of the round's connections waiting for it.
        hold.set();
        blocker.join();

        std::vector<std::string> answers(kClientsPerRound);
        std::vector<pollfd> waiting;
        for (int fd : clients)
            waiting.push_back({fd, POLLIN, 0}); // poll skips negative descriptors
        // Counts the clients whose answer is still awaited; those that failed to connect are left
        // out.
        size_t open =
            static_cast<size_t>(std::count_if(clients.begin(), clients.end(), [](int fd) { return fd >= 0; }));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (open > 0 && std::chrono::steady_clock::now() < deadline) {
            // Timeouts and errors alike go back to the loop condition. The 100 ms limit makes sure
            // the deadline is looked at regularly even if nothing arrives.
            if (::poll(waiting.data(), waiting.size(), 100) <= 0)
                continue;
            for (size_t i = 0; i < waiting.size(); ++i) {
                if (waiting[i].fd < 0 || waiting[i].revents == 0)
                    continue;
                char buffer[64];
                // Does not block if there is nothing to read after all. The longest request,
                // "request 7.15", has 12 characters, and an answer in pieces is put together by
                // append.
                ssize_t n = ::recv(waiting[i].fd, buffer, sizeof(buffer), MSG_DONTWAIT);
                if (n > 0)
                    answers[i].append(buffer, static_cast<size_t>(n));
                // A client is done when the peer has closed, when reading fails for good or when
                // its full answer is there. EAGAIN just means try again.
                if (n == 0 || (n < 0 && errno != EAGAIN) || answers[i] == requests[i]) {
                    // Makes poll and the check above skip this entry, so |open| goes down once per
                    // client. The descriptor itself is still in |clients| for closing.
                    waiting[i].fd = -1;
                    open--;
                }
            }
        }
        bool all_answered = true;
        for (int i = 0; i < kClientsPerRound; ++i) {
            EXPECT_EQ(answers[i], requests[i]) << "client " << i;
            all_answered = all_answered && answers[i] == requests[i];
            if (clients[i] >= 0)
                ::close(clients[i]);
        }
        // Asserted after the loop, when each client has been compared and closed. A bad round ends
        // the test.
        ASSERT_TRUE(all_answered);
    }
    // 8 rounds of 16 clients make 128 channels. Their sockets are closed by now, so each server
    // channel must also report its shutdown.
    ASSERT_TRUE(Signal::waitFor([&] { return listener.incoming == kRounds * kClientsPerRound; }));
    for (int i = 0; i < kRounds * kClientsPerRound; ++i)
        EXPECT_TRUE(listener.end(static_cast<size_t>(i)).shut.wait()) << "server channel " << i;
}

TEST_F(Bootstrap, RefusedConnectReportsSetUpOnceWithTheErrorAndNoShutdown) {
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // The port in |addr| is zero, so bind takes a free one and getsockname tells which. With the
    // socket closed again, nothing listens there.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    close(probe);
    End &end = makeEnd();
    // The request itself is accepted; the refusal arrives through the callback. The port is
    // converted because |addr| holds it in network byte order.
    ASSERT_EQ(connect(end, TAZU_SOCKET_IPV4, "127.0.0.1", ntohs(addr.sin_port)), 0);
    ASSERT_TRUE(end.setup.wait());
    EXPECT_EQ(end.setup_error, TAZU_IO_SOCKET_CONNECTION_REFUSED);
    // Absence can only be checked by waiting a little: a channel that was never set up must not
    // report a shutdown.
    EXPECT_FALSE(end.shut.wait(std::chrono::milliseconds(50)));
    EXPECT_EQ(end.setup_calls, 1);
}

TEST_F(Bootstrap, RefusesWhatItCannotDoBeforeAnyCallback) {
    // A loop of another group.
    tazu_event_loop_group *other = tazu_event_loop_group_new_default(tazu_default_allocator(), 1, nullptr);
    End &end = makeEnd();
    // The port does not matter, as the request is turned down before a connection is tried.
    EXPECT_EQ(connect(end, TAZU_SOCKET_IPV4, "127.0.0.1", 9, tazu_event_loop_group_get_loop_at(other, 0)), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_IO_PINNED_EVENT_LOOP_MISMATCH);
    tazu_event_loop_group_release(other);

    // A local-domain path of 104 bytes or more.
    std::string long_path(104, 'p');
    EXPECT_EQ(connect(end, TAZU_SOCKET_LOCAL, long_path.c_str(), 0), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_IO_SOCKET_INVALID_ADDRESS);
    // Both requests used this End, so one wait shows that neither led to a callback.
    EXPECT_FALSE(end.setup.wait(std::chrono::milliseconds(20)));
}

// A lookup that answers with the addresses in |impl_data| (a null-terminated array of literals).
int s_fixed_lookup(tazu_allocator *alloc, const tazu_string *host, tazu_array_list *out, void *ud) {
    // Stops at the null entry, which the array must therefore have.
    for (const char *const *text = static_cast<const char *const *>(ud); *text != nullptr; ++text) {
        tazu_host_address address{};
        address.allocator = alloc;
        // Both strings are newly made with |alloc| and not freed here; they go into |out| with the
        // entry.
        address.host = tazu_string_new_from_string(alloc, host);
        address.address = tazu_string_new_from_c_str(alloc, *text);
        address.record_type = std::strchr(*text, ':') ? TAZU_ADDRESS_RECORD_TYPE_AAAA : TAZU_ADDRESS_RECORD_TYPE_A;
        tazu_array_list_push_back(out, &address);
    }
    return 0;
}

TEST_F(Bootstrap, FirstOfSeveralAddressesToConnectWinsAndSetUpIsReportedOnce) {
    uint32_t port = listen(TAZU_SOCKET_IPV4, "127.0.0.1");
    // Only 127.0.0.1 listens; the IPv6 loopback address is refused. The resolver vends one address of each kind.
    static const char *const kAddresses[] = {"::1", "127.0.0.1", nullptr};
    tazu_host_resolution_config resolution = tazu_host_resolver_init_default_resolution_config();
    resolution.impl = s_fixed_lookup;
    // |impl_data| is not a pointer to const, hence the cast; the lookup only reads the array.
    resolution.impl_data = const_cast<char **>(kAddresses);
    End &end = makeEnd();
    // The name is never looked up for real: s_fixed_lookup ignores it apart from copying it into
    // its results.
    ASSERT_EQ(connect(end, TAZU_SOCKET_IPV4, "two.test", port, nullptr, &resolution), 0);
    ASSERT_TRUE(end.setup.wait());
    EXPECT_EQ(end.setup_error, 0);
    ASSERT_TRUE(Signal::waitFor([&] { return listener.incoming == 1; }));
    end.send("via the winner");
    End &peer = listener.end(0);
    ASSERT_TRUE(
        Signal::waitFor([&] { return peer.received(tazu_channel_get_event_loop(peer.channel)) == "via the winner"; }));
    // The attempt on ::1 fails along the way, yet just the one success may be reported.
    EXPECT_EQ(end.setup_calls, 1);
    tazu_channel_shutdown(end.channel, 0);
    ASSERT_TRUE(end.shut.wait());
}

TEST_F(Bootstrap, AllAddressesFailingReportSetUpOnceWithTheLastError) {
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    close(probe); // nobody listens there on either family
    static const char *const kAddresses[] = {"::1", "127.0.0.1", nullptr};
    tazu_host_resolution_config resolution = tazu_host_resolver_init_default_resolution_config();
    resolution.impl = s_fixed_lookup;
    resolution.impl_data = const_cast<char **>(kAddresses);
    End &end = makeEnd();
    ASSERT_EQ(connect(end, TAZU_SOCKET_IPV4, "none.test", ntohs(addr.sin_port), nullptr, &resolution), 0);
    ASSERT_TRUE(end.setup.wait());
    // Both addresses refuse, so the code is the same whichever attempt ends last.
    EXPECT_EQ(end.setup_error, TAZU_IO_SOCKET_CONNECTION_REFUSED);
    EXPECT_FALSE(end.shut.wait(std::chrono::milliseconds(50)));
    EXPECT_EQ(end.setup_calls, 1);
}

TEST_F(Bootstrap, UnresolvableNameReportsTheLookupErrorOnALoopThread) {
    // A lookup that fails the way the system's does for an unknown name; no query leaves the machine.
    tazu_host_resolution_config resolution = tazu_host_resolver_init_default_resolution_config();
    resolution.impl = [](tazu_allocator *, const tazu_string *, tazu_array_list *, void *) {
        // Fails without adding an address, so there is nothing to connect to and the error itself
        // must reach the set-up callback.
        return tazu_raise_error(TAZU_IO_DNS_INVALID_NAME);
    };
    End &end = makeEnd();
    ASSERT_EQ(connect(end, TAZU_SOCKET_IPV4, "unknown.test", 80, nullptr, &resolution), 0);
    ASSERT_TRUE(end.setup.wait());
    EXPECT_EQ(end.setup_error, TAZU_IO_DNS_INVALID_NAME);
    // Holds although no socket was ever connected: a failed lookup, too, is reported from one of
    // the group's loops.
    EXPECT_TRUE(end.setup_on_loop_thread);
    EXPECT_EQ(end.setup_calls, 1);
}

} // namespace iotest::channelbootstrap
