/*
 * Tests the socket channel handler over a real loopback TCP connection. The fixture connects a
 * client socket to a LoopServer on one event loop, then builds a channel with the socket handler
 * in the first slot and a recording TestHandler to its right. Bytes the peer writes travel through
 * the socket handler to the right handler; messages sent from the right slot travel back to the
 * peer. Test bodies run on the main thread, so they reach channel and sockets through onLoop and
 * poll or wait on a Signal for results. Each test calls start first, and TearDown relies on the
 * loop it made.
 */
#include "socket_test_support.h"

#include <tazu/io/socket_channel_handler.h>

#include <thread>

namespace {

using iotest::endpoint;
using iotest::LoopServer;
using iotest::LoopSocket;
using iotest::runOnLoop;
using iotest::Signal;
using iotest::streamOptions;
using iotest::TestHandler;

// A client socket connected to our listener, then a channel over it: socket handler, then a test handler.
class SocketHandler : public iotest::IoLibrary {
protected:
    // Order matters here: the listener must be accepting before the client connects, and the
    // client must be connected before the channel is built on it, because s_on_setup hands the
    // client socket to the handler.
    void start(bool back_pressure, size_t right_window, size_t max_read = 16384) {
        loop = tazu_event_loop_new_default(tazu_default_allocator(), tazu_high_res_clock_get_ticks);
        ASSERT_NE(loop, nullptr);
        ASSERT_EQ(tazu_event_loop_run(loop), 0);
        server.loop = loop;
        tazu_socket_options options = streamOptions(TAZU_SOCKET_IPV4);
        ASSERT_EQ(tazu_socket_init(&server.listener, tazu_default_allocator(), &options), 0);
        tazu_socket_endpoint ep = endpoint("127.0.0.1", 0);
        ASSERT_EQ(tazu_socket_bind(&server.listener, &ep), 0);
        ASSERT_EQ(tazu_socket_listen(&server.listener, 4), 0);
        ASSERT_EQ(tazu_socket_start_accept(&server.listener, loop, LoopServer::onAccept, &server), 0);
        ASSERT_EQ(tazu_socket_init(&client, tazu_default_allocator(), &options), 0);
        // The listener was bound to port 0, so the port to connect to is the one stored in
        // local_endpoint after the bind.
        tazu_socket_endpoint remote = endpoint("127.0.0.1", server.listener.local_endpoint.port);
        ASSERT_EQ(tazu_socket_connect(&client, &remote, loop, s_on_connected, this), 0);
        ASSERT_TRUE(connected.wait());
        ASSERT_EQ(connect_error, 0);
        // The client's connect callback and the server's accept callback are separate events, so
        // one does not prove the other. LoopServer raises the count after storing the peer, so
        // server.peer(0) is usable from here on.
        ASSERT_TRUE(Signal::waitFor([&] { return server.accepted_count == 1; }));

        // The right handler and max_read_size are set before tazu_channel_new, because s_on_setup
        // reads both on its way to completing the setup.
        right = std::make_unique<TestHandler>("right", &journal, right_window, false);
        max_read_size = max_read;
        tazu_channel_options channel_options{};
        channel_options.event_loop = loop;
        channel_options.on_setup_completed = s_on_setup;
        channel_options.on_shutdown_completed = s_on_shutdown;
        channel_options.setup_user_data = this;
        channel_options.shutdown_user_data = this;
        channel_options.enable_read_back_pressure = back_pressure;
        channel = tazu_channel_new(tazu_default_allocator(), &channel_options);
        ASSERT_NE(channel, nullptr);
        ASSERT_TRUE(setup.wait());
    }
    static void s_on_connected(tazu_socket *, int error, void *ud) {
        auto *self = static_cast<SocketHandler *>(ud);
        self->connect_error = error;
        self->connected.set();
    }
    // The first slot takes the socket handler and the second is appended behind it, which puts the
    // socket at the left end. The signal is set last, so once start stops waiting, both slots and
    // socket_handler are filled in.
    static void s_on_setup(tazu_channel *channel, int error, void *ud) {
        auto *self = static_cast<SocketHandler *>(ud);
        EXPECT_EQ(error, 0);
        tazu_channel_slot *socket_slot = tazu_channel_slot_new(channel);
        self->socket_handler =
            tazu_socket_handler_new(tazu_default_allocator(), &self->client, socket_slot, self->max_read_size);
        EXPECT_NE(self->socket_handler, nullptr);
        tazu_channel_slot_set_handler(socket_slot, self->socket_handler);
        self->right_slot = tazu_channel_slot_new(channel);
        tazu_channel_slot_insert_end(channel, self->right_slot);
        tazu_channel_slot_set_handler(self->right_slot, &self->right->base);
        self->setup.set();
    }
    static void s_on_shutdown(tazu_channel *, int error, void *ud) {
        auto *self = static_cast<SocketHandler *>(ud);
        self->shutdown_error = error;
        self->shut.set();
    }
    // The zero-length wait only asks whether a shutdown has already been reported, as it is when
    // the peer closed. Otherwise a shutdown is started here, and the channel is destroyed only
    // after its completion callback.
    void TearDown() override {
        if (channel != nullptr && !shut.wait(std::chrono::milliseconds(0))) {
            tazu_channel_shutdown(channel, 0);
            EXPECT_TRUE(shut.wait());
        }
        // Runs on the loop thread, where these objects are used. The channel goes first because
        // its handler still refers to the client socket; the loop itself goes last, since this
        // task needs it running.
        runOnLoop(loop, [this] {
            if (channel != nullptr)
                tazu_channel_destroy(channel);
            tazu_socket_clean_up(&client);
            for (auto &peer : server.accepted)
                tazu_socket_clean_up(&peer->socket);
            tazu_socket_clean_up(&server.listener);
        });
        tazu_event_loop_destroy(loop);
        IoLibrary::TearDown();
    }
    void onLoop(const std::function<void()> &fn) { runOnLoop(loop, fn); }
    // Copies read_data on the loop thread, so the test thread compares its own string and never
    // reads one that is being appended to.
    std::string rightReceived() {
        std::string out;
        onLoop([&] { out = right->read_data; });
        return out;
    }

    tazu_event_loop *loop = nullptr;
    LoopServer server;
    tazu_socket client{};
    Signal connected;
    int connect_error = -1;
    tazu_channel *channel = nullptr;
    tazu_channel_handler *socket_handler = nullptr;
    tazu_channel_slot *right_slot = nullptr;
    std::vector<std::string> journal;
    std::unique_ptr<TestHandler> right;
    size_t max_read_size = 16384;
    Signal setup;
    Signal shut;
    // Starts at a value other than 0, so a callback that never ran cannot pass for a shutdown
    // without error.
    int shutdown_error = -2;
};

TEST_F(SocketHandler, CarriesDataBothWaysThroughTheChannel) {
    // A window of 1048576 bytes is far above the few bytes sent, so back pressure is on but holds
    // nothing up.
    start(true, 1 << 20);
    onLoop([&] { ASSERT_EQ(server.peer(0).write("from peer"), 0); });
    ASSERT_TRUE(Signal::waitFor([&] { return rightReceived() == "from peer"; }));
    // Lives on this test's stack while the completion callback holds its address; the wait below
    // keeps it alive until the callback has run.
    Signal written;
    onLoop([&] {
        // The 8 bytes asked for are enough for the 7 of the text appended next.
        tazu_io_message *msg = tazu_channel_acquire_message_from_pool(channel, TAZU_IO_MESSAGE_APPLICATION_DATA, 8);
        tazu_byte_cursor cur = tazu_byte_cursor_from_c_str("to peer");
        ASSERT_EQ(tazu_byte_buf_append(&msg->message_data, &cur), 0);
        msg->on_completion = [](tazu_channel *, tazu_io_message *, int error, void *ud) {
            EXPECT_EQ(error, 0);
            static_cast<Signal *>(ud)->set();
        };
        msg->user_data = &written;
        ASSERT_EQ(tazu_channel_slot_send_message(right_slot, msg, TAZU_CHANNEL_DIR_WRITE), 0);
    });
    ASSERT_TRUE(written.wait());
    ASSERT_TRUE(Signal::waitFor([&] { return server.peer(0).receivedNow() == "to peer"; }));
}

TEST_F(SocketHandler, ZeroWindowReadsNothingUntilTheWindowOpens) {
    start(true, 0);
    onLoop([&] { ASSERT_EQ(server.peer(0).write("held back"), 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // give a wrong read the chance to happen
    EXPECT_EQ(rightReceived(), "");
    // Opens the window by 4, so of the 9 bytes waiting only the first 4 may pass. The other 5 must
    // stay behind until the next increment, which is larger than what is left.
    onLoop([&] { tazu_channel_slot_increment_read_window(right_slot, 4); });
    ASSERT_TRUE(Signal::waitFor([&] { return rightReceived() == "held"; }));
    onLoop([&] { tazu_channel_slot_increment_read_window(right_slot, 100); });
    ASSERT_TRUE(Signal::waitFor([&] { return rightReceived() == "held back"; }));
}

TEST_F(SocketHandler, ReadsBeyondTheMaximumOnLaterTicksWithoutShuttingDown) {
    start(true, 1 << 20, 16384);
    // With at most 16384 bytes a tick, 40000 bytes take at least three ticks: 16384, 16384 and
    // 7232. The peer sends nothing afterwards, so the handler has to come back for the rest by
    // itself.
    std::string payload(40000, 'r');
    onLoop([&] { ASSERT_EQ(server.peer(0).write(payload), 0); });
    ASSERT_TRUE(Signal::waitFor([&] { return rightReceived().size() == payload.size(); }));
    // Expects the wait to run out: stopping at the maximum must not be taken for the end of the
    // connection.
    EXPECT_FALSE(shut.wait(std::chrono::milliseconds(20)));
}

TEST_F(SocketHandler, PeerCloseShutsTheChannelDownWithSocketClosed) {
    start(false, SIZE_MAX);
    onLoop([&] { tazu_socket_close(&server.peer(0).socket); });
    ASSERT_TRUE(shut.wait());
    EXPECT_EQ(shutdown_error, TAZU_IO_SOCKET_CLOSED);
    // The peer sent no data, so these entries come from the shutdown, which must pass the right
    // handler once per direction, reading before writing.
    EXPECT_EQ(journal, (std::vector<std::string>{"right:read", "right:write"}));
    onLoop([&] {
        EXPECT_FALSE(tazu_socket_is_open(&client));
        // Writing through a handler whose socket is closed fails at once.
        tazu_io_message *msg = tazu_channel_acquire_message_from_pool(channel, TAZU_IO_MESSAGE_APPLICATION_DATA, 4);
        EXPECT_EQ(
            tazu_channel_handler_process_write_message(socket_handler, tazu_channel_get_first_slot(channel), msg), -1);
        EXPECT_EQ(tazu_last_error(), TAZU_IO_SOCKET_CLOSED);
        // The refused message still belongs to the caller, so it is released here; messages that
        // were sent successfully are not released by the tests.
        tazu_mem_release(msg->allocator, msg);
    });
}

// Collects what the channel reports: the socket handler's record, at the handler's interval.
struct StatsSink {
    tazu_crt_statistics_handler base{};
    std::mutex mutex;
    uint64_t bytes_read = 0;
    uint64_t bytes_written = 0;
    int reports = 0;

    // Recovers the sink through impl, which the test must set before registering the handler. List
    // elements are pointers to records, and the category is checked before the socket counters are
    // added, so records of other kinds are skipped.
    static void process(
        tazu_crt_statistics_handler *h, tazu_crt_statistics_sample_interval *interval, tazu_array_list *list, void *) {
        auto *self = static_cast<StatsSink *>(h->impl);
        EXPECT_LE(interval->begin_time_ms, interval->end_time_ms);
        // Reports arrive while the test thread is polling the totals, so both sides take the
        // mutex.
        std::lock_guard<std::mutex> lock(self->mutex);
        self->reports++;
        for (size_t i = 0; i < tazu_array_list_length(list); ++i) {
            tazu_crt_statistics_socket *stats = nullptr;
            tazu_array_list_get_at(list, &stats, i);
            if (stats->category == TAZU_CRT_STAT_CAT_SOCKET) {
                self->bytes_read += stats->bytes_read;
                self->bytes_written += stats->bytes_written;
            }
        }
    }
    // Nothing to free: the sink is a local variable of the test.
    static void destroy(tazu_crt_statistics_handler *) {}
    static uint64_t interval(tazu_crt_statistics_handler *) { return 10; }
    inline static tazu_crt_statistics_handler_vtable kVtable = {process, destroy, interval};
};

TEST_F(SocketHandler, ReportsBytesReadAndWrittenToTheStatisticsHandler) {
    start(false, SIZE_MAX);
    StatsSink sink;
    sink.base.vtable = &StatsSink::kVtable;
    sink.base.allocator = tazu_default_allocator();
    sink.base.impl = &sink;
    onLoop([&] { ASSERT_EQ(tazu_channel_set_statistics_handler(channel, &sink.base), 0); });
    onLoop([&] { ASSERT_EQ(server.peer(0).write("twelve bytes"), 0); });
    ASSERT_TRUE(Signal::waitFor([&] { return rightReceived() == "twelve bytes"; }));
    onLoop([&] {
        tazu_io_message *msg = tazu_channel_acquire_message_from_pool(channel, TAZU_IO_MESSAGE_APPLICATION_DATA, 5);
        tazu_byte_cursor cur = tazu_byte_cursor_from_c_str("5byte");
        ASSERT_EQ(tazu_byte_buf_append(&msg->message_data, &cur), 0);
        ASSERT_EQ(tazu_channel_slot_send_message(right_slot, msg, TAZU_CHANNEL_DIR_WRITE), 0);
    });
    // The traffic may be spread over several reports, so the sums are compared: 12 bytes read from
    // the peer and 5 written to it.
    ASSERT_TRUE(Signal::waitFor([&] {
        std::lock_guard<std::mutex> lock(sink.mutex);
        return sink.bytes_read == 12 && sink.bytes_written == 5;
    }));
    // Takes the sink off the channel on the loop thread before it goes out of scope; the channel
    // itself lives on until TearDown.
    onLoop([&] { ASSERT_EQ(tazu_channel_set_statistics_handler(channel, nullptr), 0); });
}

} // namespace
