// An HTTP/2 client connection on a channel whose socket end never completes a write, as with a peer that reads
// nothing (found by the h2_connection fuzz target): its shutdown waits for its GOAWAY no longer than a second.

#include "channel_test_support.h"
#include "support/socket_end.h"

#include "private/connection_impl.h"

#include <tazu/http/connection.h>
#include <tazu/http/http.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

class Http2Shutdown : public iotest::ChannelFixture {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        tazu_http_library_init(tazu_default_allocator());
        startChannel(false);
    }
    void TearDown() override {
        ChannelFixture::TearDown();
        tazu_http_library_clean_up();
    }
    // The channel destroys its handlers in TearDown.
    httptest::SocketEnd wire;
};

TEST_F(Http2Shutdown, APeerThatReadsNothingHoldsTheChannelNoLongerThanASecond) {
    wire.stalled = true;
    tazu_http_connection *connection = nullptr;
    onLoop([&] {
        tazu_channel_slot *slot = tazu_channel_slot_new(channel);
        ASSERT_EQ(tazu_channel_slot_set_handler(slot, &wire.base), 0);
        tazu_http2_connection_options http2{};
        connection = tazu_http_connection_new_channel_handler(
            tazu_default_allocator(), channel, false, false, false, true, SIZE_MAX, nullptr, nullptr, &http2, nullptr);
    });
    ASSERT_NE(connection, nullptr);
    // The client's preface is written and never completes: the writer is still waiting when the shutdown begins.
    ASSERT_TRUE(iotest::Signal::waitFor(
        [&] {
            bool written = false;
            onLoop([&] { written = !wire.held.empty(); });
            return written;
        },
        std::chrono::milliseconds(5000)));
    const auto start = std::chrono::steady_clock::now();
    onLoop([&] { tazu_channel_shutdown(channel, 0); });
    EXPECT_TRUE(shutdown_done.wait(std::chrono::milliseconds(10000))) << "the shutdown waits for its GOAWAY for good";
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    onLoop([&] { tazu_http_connection_release(connection); });
}

} // namespace
