// The PCoIP library's frame path: a full 3840 x 2160 BGRX frame in 256 x 256 zstd tiles, delivered through the
// library's session into a buffer lent with pcoip_client_display_buffer_set, one refresh callback per rectangle,
// each counted under a lock as the adapter counts frames. Beside it a plain memcpy of the frame. BM_LibraryFrameRatio
// runs both alternately and reports library time / memcpy time as "vs_memcpy" (machines here are shared: read the
// ratio), the refreshes per frame, and the allocations the library made per frame on the delivering thread as
// "allocs_per_frame".
#include "platform/pcoip/pcoip_client.h"

#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/remoting/Message.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/TileEncoder.h"
#include "platform/remoting/Transport.h"
#include "platform/remoting/TransportConnector.h"
#include "platform/remoting/bench/FrameBench.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

using namespace platform::remoting;
using namespace platform::remoting::bench;

// A transport the benchmark delivers into from its own thread, so the whole client path runs there.
class DirectTransport final : public Transport {
public:
    void start(std::weak_ptr<TransportReceiver> receiver) override {
        std::lock_guard lock(mutex_);
        receiver_ = std::move(receiver);
    }
    // Only counts the message. What the library sends is never looked at, and an empty message is
    // reported as not sent.
    bool send(std::span<const std::byte> message) override {
        std::lock_guard lock(mutex_);
        ++sent_;
        changed_.notify_all();
        return message.size() > 0;
    }
    void close() override {}
    TransportKind kind() const override { return TransportKind::webSocket; }

    // Counts from the start of the transport, not from this call, so a message sent before the
    // wait began is not missed.
    void waitForSends(int n) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sent_ >= n; })) {
            throw std::runtime_error("the library sent nothing");
        }
    }
    // The receiver is called after the lock is released, because it may answer through send(),
    // which takes the same mutex. It must have been started and still be alive; Running waits for
    // a first send before it delivers.
    void deliver(std::span<const std::byte> bytes) {
        std::shared_ptr<TransportReceiver> r;
        {
            std::lock_guard lock(mutex_);
            r = receiver_.lock();
        }
        r->transportReceived(bytes, true);
    }
    void deliver(const Message &m) { deliver(encodeMessage(m)); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::weak_ptr<TransportReceiver> receiver_;
    int sent_ = 0;
};

// Hands out the same transport at each connect, so one connector serves one connection; each
// Running makes its own.
class DirectConnector final : public TransportConnector {
public:
    platform::async::Task<std::shared_ptr<Transport>> connect(const TransportEndpoint &) override {
        co_return transport;
    }
    std::shared_ptr<DirectTransport> transport = std::make_shared<DirectTransport>();
};

// The adapter's part of each refresh: a locked count.
struct Refreshes {
    std::mutex lock;
    std::int64_t count = 0;
    std::atomic<bool> topology{false};
};

void onRefresh(int32_t, int32_t, int32_t, int32_t, int32_t, void *context) {
    auto *r = static_cast<Refreshes *>(context);
    std::lock_guard lock(r->lock);
    ++r->count;
}

void onTopology(uint32_t, const sPCOIP_CLIENT_DISPLAY_TOPOLOGY *, void *context) {
    static_cast<Refreshes *>(context)->topology.store(true);
}

// The library connected to the benchmark's transport with one 4K display lent.
struct Running {
    Running() {
        // Before the connect, which takes its transport from this connector.
        platform::pcoip::setTransportConnector(connector);
        sPCOIP_CLIENT_INIT_PARAMS init{};
        init.version = 1;
        pcoip_client_init(&init);
        pcoip_client_display_topology_callback_register(onTopology, &refreshes);
        sPCOIP_CLIENT_CONNECT_PARAMS params{};
        std::strcpy(params.ip, "127.0.0.1");
        std::strcpy(params.host, "bench");
        std::strcpy(params.port, "4172");
        std::strcpy(params.session_id, "session");
        std::strcpy(params.connection_tag, "tag");
        sPCOIP_CLIENT_CONNECT_OPTIONS options{};
        sPCOIP_CLIENT_CONNECT_EXTRAS extras{};
        pcoip_client_connect(&params, &options, &extras, 1);
        // From here the constructor plays the server: it awaits the library's first message,
        // answers with its hello, and sends the layout once the library has taken the topology
        // request.
        auto &t = *connector->transport;
        t.waitForSends(1); // the hello
        ServerHello hello;
        hello.capabilities = 1; // zstd tiles
        t.deliver(hello);
        sPCOIP_CLIENT_DISPLAY_SETTING setting{};
        setting.topology = {0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight), 0, 0};
        if (pcoip_client_display_topology_request(1, &setting, 0, 0) != PCOIP_SUCCESS) {
            throw std::runtime_error("the library took no topology");
        }
        HeadRecord head{0, 0, 0, kWidth, kHeight, 0, 0, true, 0, ""};
        t.deliver(Layout{1, std::span(&head, 1)});
        // Lent after the layout has named display 0 with this same size. The library keeps writing
        // to the buffer and calling back with refreshes, so both must outlive the session.
        pcoip_client_display_buffer_set(0, buffer.data(), kWidth, kHeight, 0, onRefresh, &refreshes);
    }
    // The body of a destructor runs before the members go, so the library has exited while buffer
    // and refreshes, which it holds by plain pointer, still exist.
    ~Running() {
        pcoip_client_exit();
        platform::pcoip::setTransportConnector(nullptr);
    }
    // The tiles are encoded beforehand, so the time spent here is the library's receiving path and
    // not the server's encoding. Sequence numbers go up by one: the first frame ends with 1, the
    // second with 2.
    void frame() {
        for (const auto &tile : tiles().tiles) {
            connector->transport->deliver(tile.message);
        }
        ++sequence;
        // On the stack, because a heap buffer made here would be counted among the library's
        // allocations.
        std::array<std::byte, 16> end{};
        encodeMessage(FrameEnd{sequence}, end);
        connector->transport->deliver(end);
    }

    std::shared_ptr<DirectConnector> connector = std::make_shared<DirectConnector>();
    Refreshes refreshes;
    Bytes buffer = Bytes(kFrameBytes);
    std::uint32_t sequence = 0;
};

void BM_LibraryFrame(benchmark::State &state) {
    Running running;
    (void)tiles();
    // One frame before the timed loop, so that first-use costs stay out of the measurement.
    running.frame();
    for (auto _ : state) {
        running.frame();
    }
    // Counts the pixels of the finished frame, not the compressed bytes delivered, so the rate can
    // be set beside BM_MemcpyFrame.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
    // A 3840 x 2160 frame in 256 x 256 tiles makes 15 columns and 9 rows, the last row 112 lines
    // high: 135 tiles.
    state.SetLabel(std::to_string(tiles().tiles.size()) + " tiles per frame");
}

void BM_MemcpyFrame(benchmark::State &state) {
    Bytes from(kFrameBytes, std::byte{1});
    Bytes to(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrameBytes);
        // Makes the compiler treat the copied memory as read, so it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrameBytes));
}

void BM_LibraryFrameRatio(benchmark::State &state) {
    Running running;
    Bytes from(kFrameBytes, std::byte{1});
    Bytes to(kFrameBytes);
    running.frame();
    // The warm-up frame has already been counted, so its refreshes are taken off below.
    std::int64_t refreshesBefore = 0;
    {
        std::lock_guard lock(running.refreshes.lock);
        refreshesBefore = running.refreshes.count;
    }
    double librarySeconds = 0;
    double copySeconds = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // Started before t0, so that switching the counter on is not charged to the library.
        startCountingAllocations();
        auto t0 = std::chrono::steady_clock::now();
        running.frame();
        auto t1 = std::chrono::steady_clock::now();
        allocations += stopCountingAllocations();
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        librarySeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    std::int64_t refreshes = 0;
    {
        std::lock_guard lock(running.refreshes.lock);
        refreshes = running.refreshes.count - refreshesBefore;
    }
    auto frames = static_cast<double>(state.iterations());
    // Sums are divided, not single ratios averaged: 1.2 s of library time against 0.8 s of copying
    // gives 1.5, and one slow iteration weighs no more than its share.
    state.counters["vs_memcpy"] = librarySeconds / copySeconds;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    state.counters["refreshes_per_frame"] = static_cast<double>(refreshes) / frames;
    // Taken from library time alone, since an iteration also holds the memcpy: 100 frames in 0.5 s
    // of library time give 200.
    state.counters["frames_per_second"] = frames / librarySeconds;
}

BENCHMARK(BM_LibraryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);
// A smoke run only has to show that the benchmark works, so 1 ms will do; otherwise at least 2 s
// of iterations steady the ratio.
BENCHMARK(BM_LibraryFrameRatio)->Unit(benchmark::kMillisecond)->MinTime(QUORVEL_BENCH_SMOKE ? 0.001 : 2.0);

} // namespace
