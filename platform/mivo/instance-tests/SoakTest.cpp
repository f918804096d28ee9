// The simulator's stream through the library over loopback TLS (WEBSOCKET, and QUIC through the simulator's relay,
// each suite on its own), with the library's own keep-alive settings, until it has carried well past the volume where
// a window that stops opening showed as a stall (after 32 MiB, in under a minute): many times what one connection's
// windows hold, in messages of a few KiB, each its own TLS record. Prints the frames, the bytes and the longest gap
// between frames; fails on a session end, a gap beyond the keep-alive time-out or a stream too thin to show anything.
#include "platform/async/SyncWait.h"
#include "platform/async/Task.h"
#include "platform/mivo/Client.h"
#include "platform/mivo/Display.h"
#include "platform/mivo/Mivo.h"
#include "platform/remoting/QuicConnector.h"
#include "platform/remoting/Transport.h"
#include "platform/remoting/TransportConnector.h"
#include "platform/remoting/TransportFactory.h"
#include "platform/remoting/TransportReceiver.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/testing/Simulator.h"
#include "platform/ui/FrameSurface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace platform::mivo;
namespace remoting = platform::remoting;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::foundation::Value;
using testsupport::Simulator;

// The stream runs until it has carried kEnough and for at least kLeast, and at most kSoak; it fails under kAtLeast.
constexpr auto kSoak = std::chrono::minutes(2);
constexpr auto kLeast = std::chrono::seconds(30);
constexpr std::uint64_t kAtLeast = 32ull << 20;
constexpr std::uint64_t kEnough = 48ull << 20;
// A picture whose 64-row tiles are 3 to 4 KiB each once compressed, at the instance's 30 frames a second: about
// 1.3 MB a second.
constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;

// What the instance sent, counted as it reaches the session.
struct Counts {
    std::atomic<std::uint64_t> bytes{0};
};

class CountingReceiver final : public remoting::TransportReceiver {
public:
    CountingReceiver(std::weak_ptr<remoting::TransportReceiver> next, std::shared_ptr<Counts> counts)
        : next_(std::move(next)), counts_(std::move(counts)) {}
    void transportReceived(std::span<const std::byte> bytes, bool endsMessage) override {
        counts_->bytes.fetch_add(bytes.size());
        if (auto next = next_.lock()) {
            next->transportReceived(bytes, endsMessage);
        }
    }
    void transportClosed(std::string_view why) override {
        if (auto next = next_.lock()) {
            next->transportClosed(why);
        }
    }

private:
    std::weak_ptr<remoting::TransportReceiver> next_;
    std::shared_ptr<Counts> counts_;
};

class CountingTransport final : public remoting::Transport {
public:
    CountingTransport(std::shared_ptr<remoting::Transport> inner, std::shared_ptr<Counts> counts)
        : inner_(std::move(inner)), counts_(std::move(counts)) {}
    void start(std::weak_ptr<remoting::TransportReceiver> receiver) override {
        receiver_ = std::make_shared<CountingReceiver>(std::move(receiver), counts_);
        inner_->start(receiver_);
    }
    bool send(std::span<const std::byte> message) override { return inner_->send(message); }
    void close() override { inner_->close(); }
    [[nodiscard]] remoting::TransportKind kind() const override { return inner_->kind(); }

private:
    std::shared_ptr<remoting::Transport> inner_;
    std::shared_ptr<Counts> counts_;
    std::shared_ptr<CountingReceiver> receiver_;
};

// A connector, its transports counted.
class CountingConnector final : public remoting::TransportConnector {
public:
    CountingConnector(std::shared_ptr<remoting::TransportConnector> inner, std::shared_ptr<Counts> counts)
        : inner_(std::move(inner)), counts_(std::move(counts)) {}
    platform::async::Task<std::shared_ptr<remoting::Transport>>
    connect(const remoting::TransportEndpoint &endpoint) override {
        auto inner = co_await inner_->connect(endpoint);
        co_return std::make_shared<CountingTransport>(std::move(inner), counts_);
    }

private:
    std::shared_ptr<remoting::TransportConnector> inner_;
    std::shared_ptr<Counts> counts_;
};

// The frames completed, and the longest time without one, measured on the session's thread.
struct Frames {
    std::mutex mutex;
    std::uint64_t count = 0;
    Clock::time_point last = Clock::now();
    std::uint64_t bytesAtLast = 0;
    Clock::duration longestGap{0};
    std::uint64_t bytesBeforeLongestGap = 0;

    void completed(std::uint64_t bytesNow) {
        std::lock_guard lock(mutex);
        gapUntil(Clock::now(), bytesNow);
        ++count;
    }
    // The time since the last frame, up to |now|, is a gap too: a stall at the end is one.
    void gapUntil(Clock::time_point now, std::uint64_t bytesNow) {
        if (now - last > longestGap) {
            longestGap = now - last;
            bytesBeforeLongestGap = bytesAtLast;
        }
        last = now;
        bytesAtLast = bytesNow;
    }
};

std::string mib(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    return text;
}

std::string seconds(Clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
    return text;
}

// A soak over |kind| (WEBSOCKET or QUIC).
void soak(remoting::TransportKind kind) {
    auto &sim = Simulator::shared();
    auto counts = std::make_shared<Counts>();
    const bool quic = kind == remoting::TransportKind::quic;
    ASSERT_TRUE(!quic || sim.quicPort() != 0) << "the simulator runs no QUIC relay";
    remoting::TransportFactory own;
    std::shared_ptr<remoting::TransportConnector> inner;
    if (quic) {
        inner = remoting::QuicConnector::registerWith(own);
    } else {
        inner = remoting::WebSocketConnector::registerWith(own);
    }
    Mivo::transports().setConnector(kind, std::make_shared<CountingConnector>(inner, counts));
    struct Log {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    auto log = std::make_shared<Log>();
    Mivo::loggingWithCallback(
        [log](std::string_view, auto, std::int32_t, std::string_view line) {
            std::lock_guard lock(log->mutex);
            log->lines.emplace_back(line);
        },
        0);
    sim.reset();

    auto client = Client::create(
        "quorvel-soak",
        "localhost",
        static_cast<std::uint16_t>(sim.port()),
        static_cast<std::uint16_t>(sim.quicPort()),
        quic ? 2 : 1,
        std::nullopt,
        "/mivo",
        {},
        sim.caFile().string(),
        10000);
    const Client::Timings timings; // the library's own: the keep-alive time-out a user's session has
    struct Record {
        std::mutex mutex;
        std::optional<std::optional<MivoError>> completion;
        std::vector<std::uint32_t> reasons;
    };
    auto record = std::make_shared<Record>();
    client->connectAsync(
        {"s-soak", "sim-auth-token"},
        std::string("gateway-token"),
        std::nullopt,
        [record](std::uint32_t reason) {
            std::lock_guard lock(record->mutex);
            record->reasons.push_back(reason);
        },
        [record](std::optional<MivoError> error) {
            std::lock_guard lock(record->mutex);
            record->completion = std::move(error);
        });
    auto ended = [&] {
        std::lock_guard lock(record->mutex);
        return !record->reasons.empty();
    };
    ASSERT_TRUE(platform::async::runMainUntil([&] {
        std::lock_guard lock(record->mutex);
        return record->completion.has_value();
    }));
    {
        std::lock_guard lock(record->mutex);
        ASSERT_FALSE(record->completion->has_value()) << (*record->completion)->description();
    }
    ASSERT_EQ(client->info().transportType, quic ? 1 : 0);

    std::atomic<int> layouts{0};
    auto token = client->display().layout().observe([&](const auto &, const auto &) { layouts.fetch_add(1); });
    ASSERT_TRUE(client->display().requestLayout(*DisplayLayout::create({{"main", true, 0, 0, kWidth, kHeight, 96}})));
    ASSERT_TRUE(platform::async::runMainUntil([&] { return layouts.load() > 0; }));
    auto surface = std::make_shared<platform::ui::FrameSurface>();
    surface->setFrame({{0, 0}, {static_cast<double>(kWidth), static_cast<double>(kHeight)}});
    Frames frames;
    // In place of the surface's redraw, which nothing here draws.
    surface->buffer()->setFrameListener([&] { frames.completed(counts->bytes.load()); });
    ASSERT_FALSE(client->display().map({{surface, 0}}).has_value());

    const auto start = Clock::now();
    (void)platform::async::runMainUntil(
        [&] {
            const auto elapsed = Clock::now() - start;
            return ended() || elapsed >= kSoak || (elapsed >= kLeast && counts->bytes.load() >= kEnough);
        },
        kSoak + 5s);
    const auto elapsed = Clock::now() - start;
    const bool endedEarly = ended();
    client->disconnect();
    if (!endedEarly) {
        EXPECT_TRUE(platform::async::runMainUntil(ended));
    }
    surface->buffer()->setFrameListener({});
    {
        std::lock_guard lock(frames.mutex);
        frames.gapUntil(Clock::now(), counts->bytes.load());
    }

    std::lock_guard lock(frames.mutex);
    const auto bytes = counts->bytes.load();
    const auto perSecond =
        static_cast<std::uint64_t>(static_cast<double>(bytes) / std::chrono::duration<double>(elapsed).count());
    std::printf(
        "soak over %s: %s, %llu frames, %s received (%s a second), longest gap between frames %s (after %s)\n",
        quic ? "QUIC" : "WEBSOCKET",
        seconds(elapsed).c_str(),
        static_cast<unsigned long long>(frames.count),
        mib(bytes).c_str(),
        mib(perSecond).c_str(),
        seconds(frames.longestGap).c_str(),
        mib(frames.bytesBeforeLongestGap).c_str());
    std::string endLine;
    {
        std::lock_guard logLock(log->mutex);
        for (const auto &line : log->lines) {
            if (line.starts_with("session ended")) {
                endLine = line;
            }
        }
    }
    Mivo::loggingWithCallback({}, 0);
    EXPECT_FALSE(endedEarly) << "the session ended after " << seconds(elapsed) << ", " << endLine;
    EXPECT_LT(frames.longestGap, timings.keepAliveTimeout)
        << "no frame for " << seconds(frames.longestGap) << " after " << mib(frames.bytesBeforeLongestGap);
    if (!endedEarly) {
        EXPECT_GE(bytes, kAtLeast) << "the instance sent too little to show a window that stops opening";
    }
}

TEST(MivoSoak, StreamsPastTheWindowsOverTlsWithoutAStall) {
    soak(remoting::TransportKind::webSocket);
}

TEST(MivoSoakQuic, StreamsPastTheWindowsOverQuicWithoutAStall) {
    soak(remoting::TransportKind::quic);
}

} // namespace
