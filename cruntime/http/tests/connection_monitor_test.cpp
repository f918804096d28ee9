// The throughput monitor: fed samples by hand on a real channel, and watching a real connection to a peer that
// trickles its body.
#include "support/h1_harness.h"

#include "channel_test_support.h"

#include <tazu/common/statistics.h>
#include <tazu/http/connection_monitor.h>
#include <tazu/http/statistics.h>
#include <tazu/io/statistics.h>

#include <regex>
#include <vector>

namespace {

using httptest::CapturingLogger;

// One row of input and what it must produce. The pending times go into both HTTP records, but the
// stream ids reach only the HTTP/1 record and the inactive flag only the HTTP/2 one.
struct Sample {
    const char *name;
    bool http2;
    uint64_t bytesRead;
    uint64_t bytesWritten;
    uint64_t pendingIncomingMs;
    uint64_t pendingOutgoingMs;
    uint32_t incomingId;
    uint32_t outgoingId;
    bool inactive;
    bool socketOnly;       // an idle connection: no HTTP record at all
    int64_t wantFailureMs; // the failure time logged, -1 when the sample added none
    bool wantShutdown;
};

class ConnectionMonitorSamples : public iotest::ChannelFixture {
protected:
    void SetUp() override {
        iotest::ChannelFixture::SetUp();
        tazu_http_library_init(tazu_default_allocator());
        startChannel(false);
    }
    // The monitor goes first, while the channel it was fed with still exists. The library is
    // cleaned up last because the channel is torn down before it.
    void TearDown() override {
        tazu_crt_statistics_handler_destroy(monitor);
        iotest::ChannelFixture::TearDown();
        tazu_http_library_clean_up();
    }
    // Feeds |samples| in order; returns the failure times the monitor logged, one per sample (-1 for none).
    void feed(const std::vector<Sample> &samples) {
        for (const auto &s : samples) {
            SCOPED_TRACE(s.name);
            // A new logger for each row, so a line logged for an earlier sample cannot satisfy the
            // checks of this one.
            CapturingLogger logger(TAZU_LL_INFO);
            tazu_crt_statistics_socket socket{};
            tazu_crt_statistics_socket_init(&socket);
            socket.bytes_read = s.bytesRead;
            socket.bytes_written = s.bytesWritten;
            tazu_crt_statistics_http1_channel h1{};
            tazu_crt_statistics_http1_channel_init(&h1);
            h1.pending_incoming_stream_ms = s.pendingIncomingMs;
            h1.pending_outgoing_stream_ms = s.pendingOutgoingMs;
            h1.current_incoming_stream_id = s.incomingId;
            h1.current_outgoing_stream_id = s.outgoingId;
            tazu_crt_statistics_http2_channel h2{};
            tazu_crt_statistics_http2_channel_init(&h2);
            h2.pending_incoming_stream_ms = s.pendingIncomingMs;
            h2.pending_outgoing_stream_ms = s.pendingOutgoingMs;
            h2.was_inactive = s.inactive;
            tazu_array_list list;
            tazu_array_list_init_dynamic(&list, tazu_default_allocator(), 2, sizeof(void *));
            // The list items are pointers, so the pushes below take the address of a slot in this
            // array. The records themselves stay on this stack frame and the list must not outlive
            // them.
            void *records[] = {&socket, s.http2 ? static_cast<void *>(&h2) : static_cast<void *>(&h1)};
            tazu_array_list_push_back(&list, &records[0]);
            if (!s.socketOnly)
                tazu_array_list_push_back(&list, &records[1]);
            tazu_crt_statistics_sample_interval interval{0, 1000};
            // The handler is run on the channel's own thread. The lambda captures the list and
            // interval by reference, so the call has to be finished before the clean-up that
            // follows.
            onLoop([&] { tazu_crt_statistics_handler_process_statistics(monitor, &interval, &list, channel); });
            tazu_array_list_clean_up(&list);

            // Stays -1 when no line matches, which is how a row says that the sample added no
            // failure time. With several matches the last one counts.
            int64_t logged = -1;
            std::smatch m;
            std::regex re("Currently ([0-9]+) milliseconds of consecutive failure time");
            for (const auto &line : logger.lines())
                if (std::regex_search(line, m, re))
                    logged = std::stoll(m[1]);
            EXPECT_EQ(logged, s.wantFailureMs);
            EXPECT_EQ(logger.contains("Channel low throughput threshold exceeded"), s.wantShutdown) << logger.joined();
        }
    }
    // The minimum is in bytes per second and the allowance in seconds, while the monitor logs
    // milliseconds: an allowance of 2 is compared with 2000. Call it before feed(), which uses the
    // monitor made here.
    void makeMonitor(uint64_t minimum, uint32_t seconds) {
        options.minimum_throughput_bytes_per_second = minimum;
        options.allowable_throughput_failure_interval_seconds = seconds;
        // The observer is a plain function pointer, so the lambda cannot capture anything; the
        // fixture reaches it through the user data set below.
        options.statistics_observer_fn = [](size_t nonce, const tazu_array_list *list, void *ud) {
            auto *self = static_cast<ConnectionMonitorSamples *>(ud);
            self->observed++;
            self->observedNonce = nonce;
            self->observedRecords = tazu_array_list_length(list);
        };
        options.statistics_observer_user_data = this;
        monitor = tazu_crt_statistics_handler_new_http_connection_monitor(tazu_default_allocator(), &options);
        ASSERT_NE(monitor, nullptr);
    }

    tazu_http_connection_monitoring_options options{};
    tazu_crt_statistics_handler *monitor = nullptr;
    int observed = 0;
    size_t observedNonce = 0;
    size_t observedRecords = 0;
};

// 500 bytes in 1000 ms of pending time is 500 bytes per second, under the 1000 wanted. The first
// sample only makes the stream known, the next two bring the failure time to 1000 and 2000 ms, and
// the fourth passes the 2000 ms allowed.
TEST_F(ConnectionMonitorSamples, SlowStreamIsShutDownOnceOverTheAllowedTime) {
    makeMonitor(1000, 2);
    EXPECT_EQ(tazu_crt_statistics_handler_get_report_interval_ms(monitor), 1000u);
    // One response in flight at 500 bytes per second.
    feed({
        {"first sight of the stream", false, 500, 0, 1000, 0, 1, 0, false, false, -1, false},
        {"second", false, 500, 0, 1000, 0, 1, 0, false, false, 1000, false},
        {"2000 ms is not more than 2 s", false, 500, 0, 1000, 0, 1, 0, false, false, 2000, false},
        {"3000 ms is", false, 500, 0, 1000, 0, 1, 0, false, false, 3000, true},
    });
    ASSERT_TRUE(shutdown_done.wait());
    EXPECT_EQ(shutdown_error, TAZU_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE);
    // The observer is told of all four samples, including the first one, which counts no failure
    // time.
    EXPECT_EQ(observed, 4);
    EXPECT_EQ(observedNonce, reinterpret_cast<size_t>(channel));
    // The socket record and the HTTP record of the last sample.
    EXPECT_EQ(observedRecords, 2u);
}

// The rows share one running total. Stream 1 reaches 2000 ms, then id 3 takes its place and the
// count starts again, reaching 1000 on the next row. An idle sample, a fast one and an inactive
// HTTP/2 one also set it back.
TEST_F(ConnectionMonitorSamples, SamplesThatDoNotCountResetTheFailureTime) {
    makeMonitor(1000, 2);
    // The row without pending time still logs 1000: it adds its 0 ms of pending time, not the 1000
    // ms of the interval. In the last row 600 and 600 make 1200 bytes per second, above the
    // minimum, though neither direction would be enough alone.
    feed({
        {"request being written", false, 0, 100, 0, 1000, 0, 1, false, false, -1, false},
        {"same request, slow", false, 0, 100, 0, 1000, 0, 1, false, false, 1000, false},
        {"slow again", false, 0, 100, 0, 1000, 0, 1, false, false, 2000, false},
        {"a new stream started between samples", false, 0, 100, 0, 1000, 0, 3, false, false, -1, false},
        {"the new one, slow", false, 0, 100, 0, 1000, 0, 3, false, false, 1000, false},
        {"idle: no HTTP record", false, 0, 0, 0, 0, 0, 0, false, true, -1, false},
        {"incoming, first sight", false, 10, 0, 1000, 0, 5, 0, false, false, -1, false},
        {"fast enough", false, 5000, 0, 1000, 0, 5, 0, false, false, -1, false},
        {"slow", false, 10, 0, 1000, 0, 5, 0, false, false, 1000, false},
        {"no time at all: rate 0 without dividing by 0", false, 10, 10, 0, 0, 5, 0, false, false, 1000, false},
        {"HTTP/2, active and slow", true, 10, 0, 1000, 0, 0, 0, false, false, 2000, false},
        {"HTTP/2, inactive", true, 0, 0, 1000, 0, 0, 0, true, false, -1, false},
        {"HTTP/2, slow again from 0", true, 10, 0, 1000, 0, 0, 0, false, false, 1000, false},
        {"both directions add up to enough", false, 600, 600, 1000, 1000, 5, 0, false, false, -1, false},
    });
    // The total reaches 2000 ms twice but does not go past it, so the channel stays up.
    EXPECT_EQ(shutdown_calls, 0);
}

TEST_F(ConnectionMonitorSamples, DisabledLimitsDoNothing) {
    // A minimum of 0 turns the monitor off even though the allowed time is set.
    makeMonitor(0, 2);
    feed({
        {"slow", false, 1, 0, 1000, 0, 1, 0, false, false, -1, false},
        {"slow", false, 1, 0, 1000, 0, 1, 0, false, false, -1, false},
    });
    EXPECT_EQ(observed, 0) << "not even the observer is told";
}

// A real connection to a peer that sends one byte every 200 ms.
class ConnectionMonitorLive : public httptest::ClientLoops {};

// One byte every 200 ms is 5 bytes per second against a minimum of 1000, so the failure time grows
// with each counted sample until it is over one second.
TEST_F(ConnectionMonitorLive, TricklingPeerGetsItsConnectionShutDown) {
    auto peer = httptest::startHttp1Peer();
    ASSERT_NE(peer->port, 0u) << peer->process.text();
    tazu_http_connection_monitoring_options monitoring{};
    monitoring.minimum_throughput_bytes_per_second = 1000;
    monitoring.allowable_throughput_failure_interval_seconds = 1;
    tazu_http_connection *connection =
        connect(peer->port, [&](tazu_http_client_connection_options &o) { o.monitoring_options = &monitoring; });
    ASSERT_NE(connection, nullptr);
    auto start = std::chrono::steady_clock::now();
    auto exchange = httptest::request(connection, {"GET", "/trickle"});
    ASSERT_TRUE(exchange->complete.wait(std::chrono::milliseconds(15000)));
    // The request in flight ends with the same error as the connection, so its caller can see why
    // it was cut off.
    EXPECT_EQ(exchange->error, TAZU_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE) << httptest::errorName(exchange->error);
    EXPECT_TRUE(lastConnected().shutdown.wait(std::chrono::milliseconds(5000)));
    EXPECT_EQ(lastConnected().shutdownError, TAZU_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE);
    // The wait above would accept anything up to 15 seconds; this tighter limit makes a late
    // shutdown fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

} // namespace
