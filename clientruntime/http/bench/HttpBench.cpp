// 64 MiB through a BufferedStream (one writer thread, one asynchronous reader on a thread of its own, 16 KiB pieces)
// against the same bytes through a POSIX pipe between two threads; Headers::value on a list of 30 entries against a
// linear strcasecmp scan of a std::vector of pairs that stops at the first match ("ratio"), and against one through
// every entry that joins the values of all matches, as value(for:) must ("ratioEveryEntry"). Each benchmark times
// both sides in the same run and reports the peer's time over ours (above 1: ours is faster); machines here are
// shared, so the ratios are the figures to read.
#include "clientruntime/BufferedStream.h"
#include "clientruntime/Headers.h"

#include "platform/async/SyncWait.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <strings.h>
#include <unistd.h>

namespace {

using namespace clientruntime;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kTotal = std::size_t{64} << 20;
constexpr std::size_t kPiece = 16 << 10;

platform::async::Task<std::size_t> drain(std::shared_ptr<BufferedStream> stream) {
    std::size_t total = 0;
    for (;;) {
        const std::optional<Data> piece = co_await stream->readAsync(kPiece);
        if (!piece) {
            co_return total;
        }
        total += piece->size();
    }
}

double bufferedStreamSeconds(const Data &piece) {
    const auto start = Clock::now();
    auto stream = std::make_shared<BufferedStream>();
    std::thread writer([&] {
        for (std::size_t sent = 0; sent < kTotal; sent += kPiece) {
            stream->write(piece);
        }
        stream->close();
    });
    // The reader waits on a thread of its own, as the pipe's does: its task resumes on that thread's loop.
    std::size_t received = 0;
    std::thread reader([&] { received = platform::async::syncWait(drain(stream)); });
    writer.join();
    reader.join();
    if (received != kTotal) {
        throw std::runtime_error("the buffered stream lost bytes");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double pipeSeconds(const Data &piece) {
    const auto start = Clock::now();
    int ends[2];
    if (::pipe(ends) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::thread writer([&] {
        for (std::size_t sent = 0; sent < kTotal; sent += kPiece) {
            std::size_t done = 0;
            while (done < piece.size()) {
                const ssize_t n = ::write(ends[1], piece.data() + done, piece.size() - done);
                if (n <= 0) {
                    return;
                }
                done += static_cast<std::size_t>(n);
            }
        }
        ::close(ends[1]);
    });
    std::size_t received = 0;
    std::thread reader([&] {
        std::vector<std::uint8_t> buffer(kPiece);
        for (;;) {
            const ssize_t n = ::read(ends[0], buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            received += static_cast<std::size_t>(n);
        }
    });
    writer.join();
    reader.join();
    ::close(ends[0]);
    if (received != kTotal) {
        throw std::runtime_error("the pipe lost bytes");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_BufferedStreamRatio(benchmark::State &state) {
    const Data piece(kPiece, 0x5a);
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        ours += bufferedStreamSeconds(piece);
        peer += pipeSeconds(piece);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
    state.counters["ratio"] = peer / ours;
}
BENCHMARK(BM_BufferedStreamRatio)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HeadersValueRatio(benchmark::State &state) {
    constexpr int kEntries = 30;
    constexpr int kLookups = 20'000;
    Headers headers;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> names;
    for (int i = 0; i < kEntries; ++i) {
        const std::string name = "X-Kexo-Header-" + std::to_string(i);
        headers.add(name, "value " + std::to_string(i));
        pairs.emplace_back(name, "value " + std::to_string(i));
        std::string asked = name;
        for (char &c : asked) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        names.push_back(asked);
    }
    double ours = 0;
    double peer = 0;
    double peerEveryEntry = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kLookups; ++i) {
            found += headers.value(names[static_cast<std::size_t>(i % kEntries)])->size();
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kLookups; ++i) {
            const std::string &name = names[static_cast<std::size_t>(i % kEntries)];
            std::optional<std::string> value;
            for (const auto &[entry, text] : pairs) {
                if (strcasecmp(entry.c_str(), name.c_str()) == 0) {
                    value = text;
                    break;
                }
            }
            found += value->size();
        }
        const auto t2 = Clock::now();
        // The same scan through every entry, joining the values of all that match, as value(for:) must.
        for (int i = 0; i < kLookups; ++i) {
            const std::string &name = names[static_cast<std::size_t>(i % kEntries)];
            std::optional<std::string> value;
            for (const auto &[entry, text] : pairs) {
                if (strcasecmp(entry.c_str(), name.c_str()) == 0) {
                    if (value) {
                        *value += ',';
                        *value += text;
                    } else {
                        value = text;
                    }
                }
            }
            found += value->size();
        }
        const auto t3 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
        peerEveryEntry += std::chrono::duration<double>(t3 - t2).count();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kLookups);
    state.counters["ratio"] = peer / ours;
    state.counters["ratioEveryEntry"] = peerEveryEntry / ours;
}
BENCHMARK(BM_HeadersValueRatio);

} // namespace
