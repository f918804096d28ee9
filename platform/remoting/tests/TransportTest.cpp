#include "platform/async/SyncWait.h"
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/MemoryTransport.h"
#include "platform/remoting/MessageDecoder.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/Session.h"
#include "platform/remoting/TransportError.h"
#include "platform/remoting/TransportFactory.h"

#include "support/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace platform::remoting;
using namespace platform::remoting::testsupport;
using namespace std::chrono_literals;
using Bytes = std::vector<std::byte>;

// What one end receives, with a bounded wait for it; optionally calls |onData| on the delivery thread.
class Inbox final : public TransportReceiver {
public:
    void transportReceived(std::span<const std::byte> bytes, bool endsMessage) override {
        if (onData) {
            onData(bytes);
        }
        std::lock_guard lock(mutex_);
        received_.emplace_back(std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()), endsMessage);
        changed_.notify_all();
    }
    void transportClosed(std::string_view why) override {
        std::lock_guard lock(mutex_);
        closes_.emplace_back(why);
        changed_.notify_all();
    }

    bool waitFor(const std::function<bool()> &condition) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, condition);
    }
    std::vector<std::pair<std::string, bool>> received_;
    std::vector<std::string> closes_;
    std::function<void(std::span<const std::byte>)> onData;
    std::mutex mutex_;
    std::condition_variable changed_;
};

std::span<const std::byte> bytesOf(std::string_view s) {
    return std::as_bytes(std::span(s.data(), s.size()));
}

TEST(MemoryTransport, DeliversInOrderThenThePeersCloseAfterWhatCameBeforeIt) {
    auto [a, b] = MemoryTransport::pair();
    auto inA = std::make_shared<Inbox>();
    auto inB = std::make_shared<Inbox>();
    ASSERT_TRUE(a->send(bytesOf("one")));
    ASSERT_TRUE(a->sendPart(bytesOf("tw"), false));
    ASSERT_TRUE(a->sendPart(bytesOf("o"), true));
    a->close();
    a->close();
    EXPECT_FALSE(a->send(bytesOf("late")));
    a->start(inA);
    b->start(inB);
    ASSERT_TRUE(inB->waitFor([&] { return !inB->closes_.empty(); }));
    ASSERT_TRUE(inA->waitFor([&] { return !inA->closes_.empty(); }));
    std::lock_guard lock(inB->mutex_);
    std::vector<std::pair<std::string, bool>> want{{"one", true}, {"tw", false}, {"o", true}};
    EXPECT_EQ(inB->received_, want);
    EXPECT_EQ(inB->closes_, std::vector<std::string>{"closed by the peer"});
    EXPECT_EQ(inA->closes_, std::vector<std::string>{"closed by this side"});
    EXPECT_FALSE(b->send(bytesOf("to a closed peer")));
}

TEST(MemoryTransport, RefusesSendsPastItsCeilingUntilThePeerTakesThem) {
    MemoryTransport::Options options;
    options.maxQueuedBytes = 10;
    options.maxQueuedMessages = 3;
    auto [a, b] = MemoryTransport::pair(options);
    EXPECT_TRUE(a->send(bytesOf("12345")));
    EXPECT_TRUE(a->send(bytesOf("12345")));
    EXPECT_FALSE(a->send(bytesOf("1"))) << "past the byte ceiling";
    auto [c, d] = MemoryTransport::pair(options);
    EXPECT_TRUE(c->send(bytesOf("1")));
    EXPECT_TRUE(c->send(bytesOf("2")));
    EXPECT_TRUE(c->send(bytesOf("3")));
    EXPECT_FALSE(c->send(bytesOf("4"))) << "past the message ceiling";
    auto inB = std::make_shared<Inbox>();
    b->start(inB);
    ASSERT_TRUE(inB->waitFor([&] { return inB->received_.size() == 2; }));
    EXPECT_TRUE(a->send(bytesOf("1")));
}

TEST(TransportFactory, AKindWithoutAConnectorAutoAndQuicThroughAProxyFailAtOnce) {
    TransportFactory factory;
    TransportEndpoint endpoint;
    endpoint.host = "localhost";
    endpoint.port = 8443;
    endpoint.path = "/mivo";
    for (TransportKind kind : {TransportKind::quic, TransportKind::automatic, TransportKind::webSocket}) {
        SCOPED_TRACE(std::string(transportKindName(kind)));
        try {
            (void)factory.connect(kind, endpoint);
            FAIL() << "no error";
        } catch (const TransportError &error) {
            EXPECT_EQ(error.code(), TransportError::Code::unavailable);
            if (kind == TransportKind::quic) {
                EXPECT_EQ(error.description(), "no QUIC connector is set");
            }
        }
    }
    struct Connector final : TransportConnector {
        platform::async::Task<std::shared_ptr<Transport>> connect(const TransportEndpoint &e) override {
            path = e.path;
            co_return MemoryTransport::pair().first;
        }
        std::string path;
    };
    auto connector = std::make_shared<Connector>();
    factory.setConnector(TransportKind::webSocket, connector);
    factory.setConnector(TransportKind::quic, connector);
    EXPECT_THROW(factory.setConnector(TransportKind::automatic, connector), std::invalid_argument);
    for (TransportKind kind : {TransportKind::webSocket, TransportKind::quic}) {
        SCOPED_TRACE(std::string(transportKindName(kind)));
        connector->path.clear();
        auto transport = platform::async::syncWait(factory.connect(kind, endpoint));
        ASSERT_NE(transport, nullptr);
        EXPECT_EQ(connector->path, "/mivo");
    }
    // QUIC cannot pass an HTTP proxy: refused before the connector is asked; the name has no credentials.
    endpoint.proxy = {TransportProxy::Kind::custom, "::1", 3128, std::string("user"), std::string("s3cret")};
    try {
        (void)factory.connect(TransportKind::quic, endpoint);
        FAIL() << "no error";
    } catch (const TransportError &error) {
        EXPECT_EQ(error.code(), TransportError::Code::unavailable);
        EXPECT_EQ(error.description(), "QUIC cannot pass the HTTP proxy [::1]:3128");
    }
    endpoint.proxy = {TransportProxy::Kind::environment, {}, 0, {}, {}};
    EXPECT_THROW((void)factory.connect(TransportKind::quic, endpoint), TransportError);
    EXPECT_NE(platform::async::syncWait(factory.connect(TransportKind::webSocket, endpoint)), nullptr);
}

// A session over a memory pair with a server end that answers the hello and opens every channel, then stops reading
// (its delivery thread held) until released.
TEST(MemoryTransport, ASessionsChannelFloodMeetsFalseOnceTheServerStopsTakingIt) {
    MemoryTransport::Options options;
    options.maxQueuedBytes = 64 * 1024;
    auto [client, server] = MemoryTransport::pair(options);
    auto delegate = std::make_shared<RecordingDelegate>();
    SessionConfiguration configuration;
    configuration.sessionId = "flood";
    auto session = Session::create(client, configuration, delegate);

    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    auto serverInbox = std::make_shared<Inbox>();
    MessageDecoder decoder(Sender::client);
    std::shared_ptr<MemoryTransport> serverEnd = server;
    serverInbox->onData = [&](std::span<const std::byte> bytes) {
        decoder.feed(bytes, true);
        while (const Message *m = decoder.next()) {
            if (std::holds_alternative<ClientHello>(*m)) {
                ServerHello hello;
                hello.capabilities = capabilities::kAll;
                (void)serverEnd->send(encodeMessage(hello));
            } else if (const auto *open = std::get_if<ChannelOpen>(m)) {
                (void)serverEnd->send(encodeMessage(ChannelStatus{open->channelId, ChannelStatus::Status::opened}));
            } else if (std::holds_alternative<ChannelData>(*m)) {
                std::unique_lock lock(mutex);
                released.wait(lock, [&] { return release; });
            }
        }
    };
    server->start(serverInbox);
    session->start();
    ASSERT_TRUE(delegate->waitFor("accepted"));
    auto id = session->openChannel("kalvor", "KalvorMessageChannel");
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(delegate->waitFor("channel"));
    Bytes chunk(1024, std::byte{1});
    int sent = 0;
    while (session->sendChannelMessage(*id, chunk)) {
        ASSERT_LT(++sent, 10000) << "no ceiling";
    }
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 80);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    session->disconnect(1);
    ASSERT_TRUE(delegate->waitFor("ended"));
    EXPECT_EQ(delegate->events("ended").size(), 1u);
    server->close();
}

} // namespace
