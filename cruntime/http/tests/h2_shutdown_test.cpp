// An HTTP/2 client connection on a channel whose socket end never completes a write, as with a peer that reads
// nothing (found by the h2_connection fuzz target): its shutdown waits for its GOAWAY no longer than a second.

#include "channel_test_support.h"

#include "private/connection_impl.h"

#include <tazu/http/connection.h>
#include <tazu/http/http.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

// The socket end: keeps every write, and fails the kept ones when the channel shuts it down.
struct StalledWire {
    tazu_channel_handler base{};
    std::vector<tazu_io_message *> held;

    StalledWire() {
        base.vtable = &kVtable;
        base.alloc = tazu_default_allocator();
        base.impl = this;
    }
    static StalledWire *self(tazu_channel_handler *h) { return static_cast<StalledWire *>(h->impl); }

    static int processRead(tazu_channel_handler *, tazu_channel_slot *, tazu_io_message *message) {
        tazu_mem_release(message->allocator, message);
        return 0;
    }
    static int processWrite(tazu_channel_handler *h, tazu_channel_slot *, tazu_io_message *message) {
        self(h)->held.push_back(message);
        return 0;
    }
    static int incrementWindow(tazu_channel_handler *, tazu_channel_slot *, size_t) { return 0; }
    static int
    shutdown(tazu_channel_handler *h, tazu_channel_slot *slot, tazu_channel_direction dir, int err, bool now) {
        if (dir == TAZU_CHANNEL_DIR_WRITE) {
            for (tazu_io_message *message : self(h)->held) {
                if (message->on_completion != nullptr)
                    message->on_completion(slot->channel, message, TAZU_IO_SOCKET_CLOSED, message->user_data);
                tazu_mem_release(message->allocator, message);
            }
            self(h)->held.clear();
        }
        return tazu_channel_slot_on_handler_shutdown_complete(slot, dir, err, now);
    }
    static size_t initialWindow(tazu_channel_handler *) { return SIZE_MAX; }
    static size_t overhead(tazu_channel_handler *) { return 0; }
    static void destroy(tazu_channel_handler *) {}

    static constexpr tazu_channel_handler_vtable kVtable = {
        processRead,
        processWrite,
        incrementWindow,
        shutdown,
        initialWindow,
        overhead,
        destroy,
        nullptr,
        nullptr,
        nullptr,
    };
};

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
    StalledWire wire;
};

TEST_F(Http2Shutdown, APeerThatReadsNothingHoldsTheChannelNoLongerThanASecond) {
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
