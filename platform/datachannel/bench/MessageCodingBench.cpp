// The cost of our records over Thrift's own classes: an AddApplicationsMessage of 100 and of 1,000 applications
// written and read back as the service and the fake agent do it (our records, through platform/datachannel), against
// the bare round trip of the same structure with Thrift's classes, TJSONProtocol and TMemoryBuffer. RoundTripRatio
// runs both in every iteration and reports "ratio", ours over bare; the machine's noise falls on both alike. glibc's
// heap trimming moves the separate timings by a factor of up to two from run to run; for steady ones run with
// MALLOC_TRIM_THRESHOLD_=268435456 MALLOC_MMAP_THRESHOLD_=268435456 MALLOC_TOP_PAD_=67108864.
#include "platform/datachannel/MessageCoding.h"

#include "KalvorDataChannelMessages_types.h"

#include <thrift/protocol/TJSONProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace platform::datachannel;
using apache::thrift::protocol::TJSONProtocol;
using apache::thrift::transport::TMemoryBuffer;

// About the base64 text of a 1.5 KB icon.
std::string icon(int seed) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(2048, 'A');
    unsigned state = 2463534242u + static_cast<unsigned>(seed);
    for (char &c : text) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = kAlphabet[state % 64];
    }
    return text;
}

ServerMessage ours(int count) {
    AddApplicationsMessage added;
    for (int i = 0; i < count; ++i) {
        added.applications.push_back(Application{
            .appId = "app-" + std::to_string(i),
            .displayName = "Application " + std::to_string(i),
            .iconBase64 = icon(i)});
    }
    return ServerMessage{.messageType = ServerMessageType::AddApplications, .addApplicationsMessage = added};
}

wire::ServerMessage bare(int count) {
    wire::AddApplicationsMessage added;
    for (int i = 0; i < count; ++i) {
        wire::Application application;
        application.__set_appId("app-" + std::to_string(i));
        application.__set_displayName("Application " + std::to_string(i));
        application.__set_iconBase64(icon(i));
        added.applications.push_back(application);
    }
    wire::ServerMessage message;
    message.__set_messageType(wire::ServerMessageType::AddApplications);
    message.__set_addApplicationsMessage(added);
    return message;
}

void ourRoundTrip(const ServerMessage &message) {
    auto bytes = encodeServerMessage(message);
    auto read = decodeServerMessage(bytes);
    benchmark::DoNotOptimize(read);
}

void bareRoundTrip(const wire::ServerMessage &message) {
    auto out = std::make_shared<TMemoryBuffer>();
    TJSONProtocol writer(out);
    message.write(&writer);
    std::uint8_t *data = nullptr;
    std::uint32_t size = 0;
    out->getBuffer(&data, &size);
    auto in = std::make_shared<TMemoryBuffer>(data, size, TMemoryBuffer::OBSERVE);
    TJSONProtocol reader(in);
    wire::ServerMessage read;
    read.read(&reader);
    benchmark::DoNotOptimize(read);
}

void DataChannel(benchmark::State &state) {
    auto message = ours(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ourRoundTrip(message);
    }
}

void BareThrift(benchmark::State &state) {
    auto message = bare(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        bareRoundTrip(message);
    }
}

void RoundTripRatio(benchmark::State &state) {
    auto message = ours(static_cast<int>(state.range(0)));
    auto wireMessage = bare(static_cast<int>(state.range(0)));
    std::chrono::duration<double> oursTime{};
    std::chrono::duration<double> bareTime{};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ourRoundTrip(message);
        auto middle = std::chrono::steady_clock::now();
        bareRoundTrip(wireMessage);
        auto end = std::chrono::steady_clock::now();
        oursTime += middle - start;
        bareTime += end - middle;
    }
    state.counters["ratio"] = oursTime / bareTime;
}

BENCHMARK(DataChannel)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareThrift)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoundTripRatio)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
