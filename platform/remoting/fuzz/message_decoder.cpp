// libFuzzer target: the wire decoder and the client session take any bytes in any split without a crash, an
// overread or a hang; every message the decoder hands out is one the encoder writes back to the same bytes.
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/FrameSink.h"
#include "platform/remoting/MessageDecoder.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/ProtocolError.h"
#include "platform/remoting/Session.h"
#include "platform/remoting/SessionDelegate.h"
#include "platform/remoting/Transport.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace platform::remoting;

class NullTransport final : public Transport {
public:
    void start(std::weak_ptr<TransportReceiver>) override {}
    bool send(std::span<const std::byte>) override { return true; }
    void close() override {}
    TransportKind kind() const override { return TransportKind::webSocket; }
};

class NullDelegate final : public SessionDelegate {
public:
    void sessionAccepted(const ServerHello &) override {}
    void sessionFailed(const SessionEnd &) override {}
    void sessionEnded(const SessionEnd &) override {}
};

// Buffers for the heads of the layout below.
class Sink final : public FrameSink {
public:
    PixelBuffer beginTile(std::uint16_t headId, const TileArea &) override {
        if (headId == 0) {
            return {main.data(), 64, 32, 64 * 4};
        }
        return {};
    }
    void endTile(std::uint16_t, bool) override {}
    void frameEnded(std::uint32_t) override {}
    std::vector<std::byte> main = std::vector<std::byte>(64 * 32 * 4);
};

void decodeWhole(std::span<const std::byte> input) {
    MessageDecoder decoder(Sender::either);
    decoder.feed(input, true);
    std::size_t at = 0;
    try {
        while (const Message *m = decoder.next()) {
            std::size_t size = 12 + decoder.header().length;
            std::vector<std::byte> again = encodeMessage(*m);
            if (again.size() != size || std::memcmp(again.data(), input.data() + at, size) != 0) {
                std::abort();
            }
            at += size;
        }
    } catch (const ProtocolError &) {
    }
}

void runSession(std::span<const std::byte> input, std::size_t step) {
    auto delegate = std::make_shared<NullDelegate>();
    SessionConfiguration configuration;
    configuration.capabilities = capabilities::kAll | capabilities::kDevices; // device messages reach the delegate
    auto session = Session::create(std::make_shared<NullTransport>(), configuration, delegate);
    session->setFrameSink(std::make_shared<Sink>());
    session->start();
    ServerHello hello;
    hello.capabilities = capabilities::kAll | capabilities::kDevices;
    session->transportReceived(encodeMessage(hello), true);
    std::array heads{
        HeadRecord{0, 0, 0, 64, 32, 96, 100, true, 0, "main"},
        HeadRecord{1, 64, 0, 16, 16, 96, 100, false, 0, "unmapped"}};
    session->transportReceived(encodeMessage(Layout{0, heads}), true);
    (void)session->openChannel("kalvor", "KalvorMessageChannel");
    session->transportReceived(encodeMessage(ChannelStatus{1, ChannelStatus::Status::opened}), true);
    for (std::size_t at = 0; at < input.size(); at += step) {
        std::size_t n = std::min(step, input.size() - at);
        session->transportReceived(input.subspan(at, n), at + n == input.size());
    }
    session->transportClosed("the input ended");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::size_t step = std::size_t{data[0]} + 1;
    std::span<const std::byte> input(reinterpret_cast<const std::byte *>(data + 1), size - 1);
    decodeWhole(input);
    runSession(input, step);
    return 0;
}
