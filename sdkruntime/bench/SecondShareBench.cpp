// The tree-hash middleware's work on an 8 MiB stream body (read, linear and tree SHA-256, header and attribute)
// against OpenSSL's SHA-256 of the same bytes; and a TazuJSONError read from a 400 response (the JSON reader's
// tree, then the code, message and request id) against nlohmann-json parsing the same body and reading the same
// members. Timed in turns in one benchmark each ("ratio": ours over the peer's throughput).
#include "sdkruntime/Sha256TreeHashMiddleware.h"
#include "sdkruntime/TazuJSONError.h"

#include "clientruntime/BufferedStream.h"
#include "clientruntime/ContextBuilder.h"
#include "clientruntime/HTTPRequestBuilder.h"

#include "platform/async/SyncWait.h"

#include "InTurns.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>

namespace sdkruntime {
namespace {

clientruntime::Data pattern(std::size_t size) {
    clientruntime::Data data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<std::uint8_t>((i * 2654435761U) >> 13);
    }
    return data;
}

void BM_TreeHashMiddleware8MiB_AgainstOpenSSLSha256(benchmark::State &state) {
    const clientruntime::Data data = pattern(8 * 1024 * 1024);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{};
    Clock::duration peerTime{};
    for (auto _ : state) {
        // A fresh in-memory stream a turn, its bytes there before the turn as the peer's are; replaced by its bytes.
        state.PauseTiming();
        auto stream = std::make_shared<clientruntime::BufferedStream>(data, true);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        clientruntime::HTTPRequestBuilder builder;
        builder.withBody(clientruntime::ByteStream::stream(std::move(stream)));
        auto context = clientruntime::ContextBuilder().build();
        platform::async::syncWait(addTreeHash(builder, *context));
        benchmark::DoNotOptimize(builder.headers().count());
        const auto t1 = Clock::now();
        unsigned int size = 0;
        EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
        const auto t2 = Clock::now();
        oursTime += t1 - t0;
        peerTime += t2 - t1;
        // The request and its 8 MiB go at the end of the iteration, outside the turns as they came.
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(oursTime).count() / n;
    state.counters["peer_us"] = std::chrono::duration<double, std::micro>(peerTime).count() / n;
    // Ours over the peer's throughput, as inTurns gives it.
    state.counters["ratio"] =
        oursTime.count() > 0 ? static_cast<double>(peerTime.count()) / static_cast<double>(oursTime.count()) : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_TreeHashMiddleware8MiB_AgainstOpenSSLSha256)->Unit(benchmark::kMillisecond);

void BM_TazuJSONErrorFrom400_AgainstNlohmannJson(benchmark::State &state) {
    const std::string text =
        nlohmann::json{
            {"__type", "tazu.ostrel.identity#NotAuthorizedException"},
            {"Message", "Refresh Token has been revoked"},
            {"RequestId", "4f1a0e1c-7c5b-4b8e-9a3c-0c6a1d2e3f40"},
            {"details", {{"reason", "revoked"}, {"hints", {"sign in again", "check the client id"}}}},
        }
            .dump();
    const clientruntime::Data body(text.begin(), text.end());
    auto response = std::make_shared<clientruntime::HTTPResponse>(
        clientruntime::Headers(), clientruntime::receivedHTTPStatusCode(400), clientruntime::ByteStream::data(body));
    runtimekit::inTurns(
        state,
        [&] {
            const TazuJSONError error(response, clientruntime::json::Reader::from(body), false);
            benchmark::DoNotOptimize(error.code().size());
            benchmark::DoNotOptimize(error.message());
            benchmark::DoNotOptimize(error.requestID());
        },
        [&] {
            const nlohmann::json parsed = nlohmann::json::parse(text);
            std::string type = parsed.value("__type", "");
            type = type.substr(type.find('#') + 1);
            benchmark::DoNotOptimize(type.size());
            benchmark::DoNotOptimize(parsed.value("Message", ""));
            benchmark::DoNotOptimize(parsed.value("RequestId", ""));
        });
}
BENCHMARK(BM_TazuJSONErrorFrom400_AgainstNlohmannJson)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace sdkruntime
