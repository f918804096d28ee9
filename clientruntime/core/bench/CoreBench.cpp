// Context::get on a bag of 30 entries from one thread and from four, against a std::unordered_map<std::string,
// std::any> looked up under a std::mutex; TimestampFormatter writing and reading date-times, against glibc's
// strftime, and strptime with timegm, on the same instants. Each benchmark times both sides in the same run and
// reports the peer's time over ours as "ratio" (above 1: ours is faster); machines here are shared, so the ratios
// are the figures to read.
#include "clientruntime/Context.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/TimestampFormatter.h"

#include <benchmark/benchmark.h>

#include <any>
#include <chrono>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using namespace clientruntime;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 30;

// entryName(7) is "clientruntime.attribute.7": the names share their first 24 characters and
// differ only in the number at the end.
std::string entryName(int i) {
    return "clientruntime.attribute." + std::to_string(i);
}

// Runs |work| on |threads| threads at once and gives the wall time until the last one is done.
template <typename Work> double wallSeconds(int threads, Work work) {
    const auto start = Clock::now();
    // A single run stays on the calling thread, so its time holds no thread start. With more,
    // starting and joining the threads is part of the time, on both sides alike.
    if (threads == 1) {
        work();
    } else {
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            // Each thread gets its own copy of |work|, but what the lambda captured by reference
            // is shared between them.
            running.emplace_back(work);
        }
        for (auto &thread : running) {
            thread.join();
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ContextGetRatio(benchmark::State &state) {
    const int threads = static_cast<int>(state.range(0));
    // Enough look-ups to make the cost of starting threads a small share: with four threads each
    // side does 80,000 per iteration.
    constexpr int kLookups = 20'000; // per thread and iteration

    std::vector<AttributeKey<std::string>> keys;
    ContextBuilder builder;
    std::unordered_map<std::string, std::any> peerMap;
    for (int i = 0; i < kEntries; ++i) {
        // The key hashes and interns its name here, outside the timed part; the peer map hashes
        // the name again at each find.
        keys.emplace_back(entryName(i));
        builder.with(keys.back(), "value " + std::to_string(i));
        peerMap.emplace(entryName(i), std::string("value " + std::to_string(i)));
    }
    const std::shared_ptr<Context> context = builder.build();
    std::mutex peerLock;

    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        ours += wallSeconds(threads, [&] {
            std::size_t found = 0;
            for (int i = 0; i < kLookups; ++i) {
                // The result is used unchecked because each key was stored above. The index cycles
                // through the entries: look-up 31 reads entry 1.
                found += context->get(keys[static_cast<std::size_t>(i % kEntries)])->size();
            }
            benchmark::DoNotOptimize(found);
        });
        peer += wallSeconds(threads, [&] {
            std::size_t found = 0;
            for (int i = 0; i < kLookups; ++i) {
                std::optional<std::string> value;
                {
                    std::lock_guard guard(peerLock);
                    auto entry = peerMap.find(keys[static_cast<std::size_t>(i % kEntries)].name);
                    // The string is copied out while the lock is held, and only the copy is used
                    // after it. The pointer form of any_cast gives null for another type instead
                    // of throwing.
                    if (const auto *text = std::any_cast<std::string>(&entry->second)) {
                        value = *text;
                    }
                }
                found += value->size();
            }
            benchmark::DoNotOptimize(found);
        });
    }
    // Counts the look-ups of one side, while the iteration's time covers both, so the printed rate
    // is not that of Context::get alone.
    state.SetItemsProcessed(state.iterations() * threads * kLookups);
    // Made from the sums over all iterations: 2 s for the peer against 1 s for ours gives 2.
    state.counters["ratio"] = peer / ours;
}
// Wall time, because the CPU time of the main thread would miss the work done on the other
// threads.
BENCHMARK(BM_ContextGetRatio)->Arg(1)->Arg(4)->UseRealTime();

std::vector<double> wholeSeconds() {
    // The fixed seed gives the same instants at each call, so the write and read benchmarks work
    // on the same 1000.
    std::mt19937_64 random(60);
    std::uniform_int_distribution<std::int64_t> second(0, 4'102'444'800); // 1970 to 2100
    std::vector<double> out;
    for (int i = 0; i < 1000; ++i) {
        // Whole seconds of this size are exact in a double, so the cast back to time_t below loses
        // nothing.
        out.push_back(static_cast<double>(second(random)));
    }
    return out;
}

void BM_DateTimeWriteRatio(benchmark::State &state) {
    const std::vector<double> instants = wholeSeconds();
    const TimestampFormatter formatter(TimestampFormat::dateTime);
    double ours = 0;
    double peer = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The clock is read once around each batch of 1000, not per instant, which keeps its own
        // cost out of the figures.
        auto t0 = Clock::now();
        for (double t : instants) {
            bytes += formatter.string(Instant(std::chrono::duration<double>(t))).size();
        }
        auto t1 = Clock::now();
        for (double t : instants) {
            const auto seconds = static_cast<std::time_t>(t);
            std::tm fields{};
            gmtime_r(&seconds, &fields);
            // The text takes 20 characters and a terminator, as in "2024-01-31T23:59:59Z", so 32
            // bytes are enough; strftime would return 0 if it did not fit.
            char buffer[32];
            bytes += std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &fields);
        }
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(instants.size()));
    state.counters["ratio"] = peer / ours;
}
BENCHMARK(BM_DateTimeWriteRatio);

void BM_DateTimeReadRatio(benchmark::State &state) {
    const TimestampFormatter formatter(TimestampFormat::dateTime);
    std::vector<std::string> texts;
    for (double t : wholeSeconds()) {
        // Both sides parse these same texts, written before the timing starts.
        texts.push_back(formatter.string(Instant(std::chrono::duration<double>(t))));
    }
    double ours = 0;
    double peer = 0;
    double sum = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const std::string &text : texts) {
            sum += formatter.date(text)->time_since_epoch().count();
        }
        auto t1 = Clock::now();
        for (const std::string &text : texts) {
            // Zeroed first, since strptime sets only the fields its format names.
            std::tm fields{};
            const char *end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &fields);
            // Counts only a text read through to its terminator: strptime gives null on a
            // mismatch, and otherwise points past what it read.
            if (end != nullptr && *end == '\0') {
                // timegm takes the fields as UTC, where mktime would apply the local time zone.
                sum += static_cast<double>(timegm(&fields));
            }
        }
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
    state.counters["ratio"] = peer / ours;
}
BENCHMARK(BM_DateTimeReadRatio);

} // namespace
