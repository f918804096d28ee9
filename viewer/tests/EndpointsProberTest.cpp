#include "viewer/TarnikViewerEndpointsProber.h"

#include "platform/async/Clock.h"
#include "platform/async/Sleep.h"
#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace viewer;
using namespace std::chrono_literals;
using protocols::ProtocolIpVersion;
using protocols::ProtocolProbeEndpoint;
using protocols::ProtocolTransportType;
namespace async = platform::async;

// A probe that answers the list it is given (or a fixed one), remembering what it was asked.
struct AnsweringProbe {
    std::vector<ProtocolProbeEndpoint> asked;
    std::optional<std::vector<ProtocolProbeEndpoint>> answer;
    TarnikViewerEndpointsProber::Probe probe() {
        return [this](
                   std::vector<ProtocolProbeEndpoint> endpoints,
                   async::CancellationToken) -> async::Task<std::vector<ProtocolProbeEndpoint>> {
            asked = endpoints;
            co_return answer ? *answer : endpoints;
        };
    }
};

TEST(EndpointsProber, ConvertsTheEndpointsBothWaysInTheAnswersOrder) {
    AnsweringProbe fake;
    fake.answer = std::vector<ProtocolProbeEndpoint>{
        {"c.example", std::string("+8443"), ProtocolTransportType::Quic, ProtocolIpVersion::Ipv6},
        {"a.example", std::string("443"), ProtocolTransportType::WebSocket, ProtocolIpVersion::Ipv4},
        {"d.example", std::nullopt, ProtocolTransportType::WebSocket, ProtocolIpVersion::Ipv4},
    };
    TarnikViewerEndpointsProber prober(fake.probe());
    std::vector<ViewerProbeEndpoint> given = {
        {"a.example", 443, ViewerTransportType::WebSocket, ViewerIpVersion::Ipv4},
        {"b.example", 0, ViewerTransportType::Quic, ViewerIpVersion::Ipv6},
    };
    auto reached = async::syncWait(prober.probeMivoEndPointsAsync(given));

    ASSERT_EQ(fake.asked.size(), 2u);
    EXPECT_EQ(fake.asked[0].host(), "a.example");
    EXPECT_EQ(fake.asked[0].port(), std::optional<std::string>("443"));
    EXPECT_EQ(fake.asked[0].transport(), ProtocolTransportType::WebSocket);
    EXPECT_EQ(fake.asked[0].ipVersion(), ProtocolIpVersion::Ipv4);
    EXPECT_EQ(fake.asked[1].port(), std::optional<std::string>("0"));
    EXPECT_EQ(fake.asked[1].transport(), ProtocolTransportType::Quic);
    EXPECT_EQ(fake.asked[1].ipVersion(), ProtocolIpVersion::Ipv6);

    EXPECT_EQ(
        reached,
        (std::vector<ViewerProbeEndpoint>{
            {"c.example", 8443, ViewerTransportType::Quic, ViewerIpVersion::Ipv6},
            {"a.example", 443, ViewerTransportType::WebSocket, ViewerIpVersion::Ipv4},
            {"d.example", 0, ViewerTransportType::WebSocket, ViewerIpVersion::Ipv4},
        }));

    fake.answer.reset();
    EXPECT_TRUE(async::syncWait(prober.probeMivoEndPointsAsync({})).empty());
    EXPECT_TRUE(fake.asked.empty()) << "an empty list is still probed";
}

TEST(EndpointsProber, ReadsAnswerPortsAsSignedDecimalWithinSixteenBits) {
    struct Case {
        std::optional<std::string> text;
        std::uint16_t want;
    };
    const Case cases[] = {
        {"443", 443},
        {"+8443", 8443},
        {"65535", 65535},
        {"0443", 443},
        {"-0", 0},
        {"65536", 0},
        {"70000", 0},
        {"-1", 0},
        {"44a", 0},
        {"abc", 0},
        {"", 0},
        {"+", 0},
        {" 443", 0},
        {"443 ", 0},
        {std::nullopt, 0},
        {"99999999999999999999999", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        EXPECT_EQ(TarnikViewerEndpointsProber::portFromText(c.text), c.want);
    }
}

async::Task<void>
probeOnce(TarnikViewerEndpointsProber &prober, std::atomic<bool> &done, std::vector<ViewerProbeEndpoint> &out) {
    std::vector<ViewerProbeEndpoint> asked(1);
    asked[0].host = "a.example";
    asked[0].port = 443;
    asked[0].transport = ViewerTransportType::Quic;
    out = co_await prober.probeMivoEndPointsAsync(std::move(asked));
    done = true;
}

std::vector<ViewerProbeEndpoint> probeAdvancing(
    TarnikViewerEndpointsProber &prober, async::ManualClock &clock, std::chrono::milliseconds by, std::size_t timers) {
    std::atomic<bool> done = false;
    std::vector<ViewerProbeEndpoint> answer(
        1, ViewerProbeEndpoint{"sentinel", 1, ViewerTransportType::Quic, ViewerIpVersion::Ipv4});
    async::spawn(async::ThreadPool::shared(), probeOnce(prober, done, answer));
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (clock.pendingTimers() < timers && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    clock.advance(by);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(done) << "the prober answers in bounded time";
    return answer;
}

TEST(EndpointsProber, ARefusedSilentOrFailingProbeAnswersAnEmptyList) {
    async::ManualClock clock;
    std::shared_ptr<::testsupport::RecordingHandler> log;
    // Silent: it waits far longer than the library's time-out, ending only when cancelled.
    std::atomic<bool> cancelled = false;
    TarnikViewerEndpointsProber silent(
        [&](std::vector<ProtocolProbeEndpoint>,
            async::CancellationToken token) -> async::Task<std::vector<ProtocolProbeEndpoint>> {
            try {
                co_await async::sleepFor(clock, 24h, token);
            } catch (const std::exception &) {
                cancelled = true;
            }
            co_return std::vector<ProtocolProbeEndpoint>{
                {"late.example", std::string("1"), ProtocolTransportType::Quic, ProtocolIpVersion::Ipv4}};
        },
        clock,
        ::testsupport::recordingLogger(log));

    // Past the library's 5000 ms and the margin the prober answers, empty.
    EXPECT_TRUE(probeAdvancing(silent, clock, 6001ms, 2).empty());
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!cancelled && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(cancelled) << "the probe is told that nobody waits any more";
    EXPECT_EQ(log->messages(platform::logging::Level::error).size(), 1u);

    TarnikViewerEndpointsProber failing(
        [](std::vector<ProtocolProbeEndpoint>,
           async::CancellationToken) -> async::Task<std::vector<ProtocolProbeEndpoint>> {
            throw std::runtime_error("MivoCocoa.probe returned False");
            co_return std::vector<ProtocolProbeEndpoint>{};
        },
        clock,
        ::testsupport::recordingLogger(log));
    EXPECT_TRUE(async::syncWait(failing.probeMivoEndPointsAsync(std::vector<ViewerProbeEndpoint>{
                                    ViewerProbeEndpoint{"a", 1, ViewerTransportType::Quic, ViewerIpVersion::Ipv4}}))
                    .empty());
}

TEST(EndpointsProber, WaitsOutTheProbesOwnTimeOut) {
    async::ManualClock clock;
    // Answers just before the library's 5000 ms are up (on the same clock).
    TarnikViewerEndpointsProber slow(
        [&](std::vector<ProtocolProbeEndpoint> endpoints,
            async::CancellationToken token) -> async::Task<std::vector<ProtocolProbeEndpoint>> {
            co_await async::sleepFor(clock, 4999ms, token);
            co_return endpoints;
        },
        clock);
    auto answer = probeAdvancing(slow, clock, 5000ms, 2);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].host, "a.example");
}

} // namespace
