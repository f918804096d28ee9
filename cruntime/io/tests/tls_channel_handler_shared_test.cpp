#include "channel_test_support.h"

#include <tazu/io/tls_channel_handler_shared.h>

namespace {

using iotest::ChannelFixture;
using iotest::TestHandler;

class TlsNegotiationTimer : public ChannelFixture {
protected:
    void install(uint32_t timeout_ms) {
        startChannel(false);
        TestHandler &handler = make("tls", nullptr);
        onLoop([&] {
            addHandler(handler);
            tazu_tls_channel_handler_shared_init(&shared, &handler.base, timeout_ms);
            tazu_on_drive_tls_negotiation(&shared);
        });
    }
    tazu_tls_channel_handler_shared shared{};
};

TEST_F(TlsNegotiationTimer, OngoingNegotiationPastItsTimeOutShutsTheChannelDown) {
    install(20);
    ASSERT_TRUE(shutdown_done.wait());
    EXPECT_EQ(shutdown_error, TAZU_IO_TLS_NEGOTIATION_TIMEOUT);
    EXPECT_EQ(shared.stats.handshake_status, TAZU_TLS_NEGOTIATION_STATUS_ONGOING);
}

TEST_F(TlsNegotiationTimer, CompletedNegotiationLeavesTheTimeOutWithoutEffect) {
    install(20);
    onLoop([&] { tazu_on_tls_negotiation_completed(&shared, 0); });
    EXPECT_FALSE(shutdown_done.wait(std::chrono::milliseconds(80)));
    EXPECT_EQ(shared.stats.handshake_status, TAZU_TLS_NEGOTIATION_STATUS_SUCCESS);
    EXPECT_LE(shared.stats.handshake_start_ns, shared.stats.handshake_end_ns);
    EXPECT_EQ(shared.stats.category, static_cast<uint32_t>(TAZU_CRT_STAT_CAT_TLS));
}

} // namespace
