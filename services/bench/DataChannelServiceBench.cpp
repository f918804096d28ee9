// An AddApplicationsMessage of 100 and of 1,000 applications as it reaches the data-channel service: written by the
// agent's side (platform/datachannel) and handed to KalvorDataChannelService::onReceivedCustomChannelMessage, which
// reads it, checks its kind and payload and gives it to the notification delegate; against the bare round trip of
// the same structure with Thrift's own classes, TJSONProtocol and TMemoryBuffer. RoundTripRatio runs both in every
// iteration and reports "ratio", the service's path over the bare one. The logger admits errors only, so the
// service's info lines cost nothing here.
#include "services/KalvorDataChannelService.h"

#include "viewer/ViewerCustomChannel.h"

#include "platform/datachannel/MessageCoding.h"
#include "platform/logging/LogHandler.h"

#include "KalvorDataChannelMessages_types.h"

#include <thrift/protocol/TJSONProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

namespace dc = platform::datachannel;
using apache::thrift::protocol::TJSONProtocol;
using apache::thrift::transport::TMemoryBuffer;

// Both setters drop what they are given, so the level stays at error for the whole run. log() does
// not look at the record's level: it relies on logLevel() to keep lower records away, and one that
// got through would end the process.
class ErrorsOnly final : public platform::logging::LogHandler {
public:
    [[nodiscard]] platform::logging::Level logLevel() const override { return platform::logging::Level::error; }
    void setLogLevel(platform::logging::Level) override {}
    [[nodiscard]] platform::logging::Metadata metadata() const override { return {}; }
    void setMetadata(platform::logging::Metadata) override {}
    [[nodiscard]] std::optional<platform::logging::MetadataValue> metadataValue(const std::string &) const override {
        return std::nullopt;
    }
    void setMetadataValue(const std::string &, std::optional<platform::logging::MetadataValue>) override {}
    // An error line means the path under measurement failed.
    void log(const platform::logging::LogRecord &) override { std::abort(); }
};

// Counts applications, not messages, so a message that arrives with part of its list also shows in
// the total. It reads addApplicationsMessage without a check, so it fits only messages that carry
// one, as ours() builds them.
class CountingDelegate final : public services::IDataChannelNotificationDelegate {
public:
    void handleNotificationMessage(const dc::ServerMessage &message) override {
        applications += message.addApplicationsMessage->applications.size();
    }
    std::size_t applications = 0;
};

// About the base64 text of a 1.5 KB icon.
std::string icon(int seed) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 2048 characters of base64 without padding stand for 2048 * 3 / 4 = 1536 bytes.
    std::string text(2048, 'A');
    // The generator below would stay at zero for ever if it started there. Seeds 0 to 999 give at
    // most 2463535241, which neither wraps nor reaches zero. The same seed gives the same text, so
    // ours() and bare() carry equal icons.
    unsigned state = 2463534242u + static_cast<unsigned>(seed);
    for (char &c : text) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The remainder is 0 to 63, so the array's closing NUL at index 64 is never picked.
        c = kAlphabet[state % 64];
    }
    return text;
}

// Must stay equal to bare() field by field, or the ratio would compare different payloads.
dc::ServerMessage ours(int count) {
    dc::AddApplicationsMessage added;
    for (int i = 0; i < count; ++i) {
        added.applications.push_back(dc::Application{
            .appId = "app-" + std::to_string(i),
            .displayName = "Application " + std::to_string(i),
            .iconBase64 = icon(i)});
    }
    return dc::ServerMessage{.messageType = dc::ServerMessageType::AddApplications, .addApplicationsMessage = added};
}

dc::wire::ServerMessage bare(int count) {
    dc::wire::AddApplicationsMessage added;
    for (int i = 0; i < count; ++i) {
        dc::wire::Application application;
        // For an optional field the generated setter also raises the __isset flag that write()
        // checks; a plain assignment would leave the field out of the JSON.
        application.__set_appId("app-" + std::to_string(i));
        application.__set_displayName("Application " + std::to_string(i));
        application.__set_iconBase64(icon(i));
        added.applications.push_back(application);
    }
    dc::wire::ServerMessage message;
    message.__set_messageType(dc::wire::ServerMessageType::AddApplications);
    message.__set_addApplicationsMessage(added);
    return message;
}

struct Receiver {
    // The default member initializers run before this body, so the delegate already exists here.
    Receiver() { service.configure(nullptr, delegate); }
    void roundTrip(const dc::ServerMessage &message) {
        // Encoding belongs to the measured path, since bareRoundTrip() also writes the message
        // before reading it.
        const auto bytes = dc::encodeServerMessage(message);
        service.onReceivedCustomChannelMessage(channel, bytes);
    }
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
    services::KalvorDataChannelService service{platform::logging::Logger("bench", std::make_shared<ErrorsOnly>())};
    viewer::ViewerCustomChannel channel{"kalvor", "KalvorMessageChannel"};
};

void bareRoundTrip(const dc::wire::ServerMessage &message) {
    auto out = std::make_shared<TMemoryBuffer>();
    TJSONProtocol writer(out);
    message.write(&writer);
    std::uint8_t *data = nullptr;
    std::uint32_t size = 0;
    out->getBuffer(&data, &size);
    // OBSERVE reads the bytes in place, without copying or owning them, so |out| must live and
    // stay unwritten until the read is done.
    auto in = std::make_shared<TMemoryBuffer>(data, size, TMemoryBuffer::OBSERVE);
    TJSONProtocol reader(in);
    dc::wire::ServerMessage read;
    read.read(&reader);
    // Nothing else uses the result, so without this the compiler could drop work that the
    // benchmark means to time.
    benchmark::DoNotOptimize(read);
}

void ServiceReceives(benchmark::State &state) {
    auto message = ours(static_cast<int>(state.range(0)));
    Receiver receiver;
    for (auto _ : state) {
        receiver.roundTrip(message);
    }
    // The receiver is new for each run, so its count starts at zero: 50 iterations of 100
    // applications must give 5,000. The check stands after the loop and is not timed.
    if (receiver.delegate->applications != static_cast<std::size_t>(state.iterations() * state.range(0))) {
        state.SkipWithError("the delegate missed messages");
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
    Receiver receiver;
    // The braces matter: a duration<double> declared without them would start with an
    // indeterminate value.
    std::chrono::duration<double> oursTime{};
    std::chrono::duration<double> bareTime{};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        receiver.roundTrip(message);
        // One clock reading ends the first span and starts the second, so no time falls between
        // them.
        auto middle = std::chrono::steady_clock::now();
        bareRoundTrip(wireMessage);
        auto end = std::chrono::steady_clock::now();
        oursTime += middle - start;
        bareTime += end - middle;
    }
    // A ratio of sums, not a mean of ratios: 30 ms against 20 ms in total gives 1.5. The time the
    // library itself reports for this benchmark covers both paths together.
    state.counters["ratio"] = oursTime / bareTime;
}

BENCHMARK(ServiceReceives)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareThrift)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoundTripRatio)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
