#include "platform/mivo/Client.h"
#include "platform/mivo/CustomChannel.h"
#include "platform/mivo/Display.h"
#include "platform/mivo/Keyboard.h"
#include "platform/mivo/Pointer.h"

#include "support/ClientRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <thread>

namespace {

using namespace platform::mivo;
using namespace platform::mivo::testsupport;
namespace remoting = platform::remoting;

TEST(MivoClient, ConnectsOnceAndReportsItsEndOnceAlsoAfterDisconnect) {
    ClientRig rig;
    rig.connect();
    ASSERT_TRUE(rig.connectOk());
    const auto hello = rig.server()->received("ClientHello").at(0)["fields"];
    EXPECT_EQ(hello["authToken"], "secret-token");
    EXPECT_EQ(hello["extensionData"], "secret-gateway-token");
    EXPECT_EQ(hello["transport"], 1);
    EXPECT_EQ(rig.client->extensionData(), R"({"reconnectInfo":{"enabled":true}})");
    EXPECT_EQ(rig.client->info().transportType, 0);
    EXPECT_EQ(rig.client->display().caps(), (DisplayCaps{3840, 2160, 2}));

    rig.connect(); // a second connect is refused without touching the session
    ASSERT_TRUE(ClientRig::until([&] {
        std::lock_guard lock(rig.mutex);
        return rig.completions.size() == 2;
    }));
    EXPECT_EQ(rig.completions[1]->code(), MivoError::busy);

    rig.client->disconnect();
    rig.client->disconnect();
    ASSERT_TRUE(rig.ended());
    ASSERT_TRUE(rig.server()->waitFor("Disconnect"));
    EXPECT_EQ(rig.server()->received("Disconnect").at(0)["fields"]["reason"], 12);
    rig.client->disconnect();
    std::this_thread::yield();
    ASSERT_TRUE(rig.server()->waitClosed());
    std::lock_guard lock(rig.mutex);
    EXPECT_EQ(rig.reasons, std::vector<std::uint32_t>{12});
    EXPECT_EQ(rig.completions.size(), 2u);
}

// A failed attempt reports through its completion alone: the disconnection handler is for sessions that connected.
TEST(MivoClient, AFailedAttemptCompletesWithItsErrorAndNeverCallsTheDisconnectionHandler) {
    struct Case {
        const char *name;
        int selection;
        const char *token;
        bool answerHello;
        std::int64_t code;
        bool disconnectAtOnce = false;
    };
    const Case kCases[] = {
        {"wrong token", 1, "wrong-token", true, MivoError::refused},
        {"QUIC without a connector", 2, "secret-token", true, MivoError::transportUnavailable},
        {"no hello answer", 1, "secret-token", false, MivoError::timedOut},
        {"disconnect while connecting", 1, "secret-token", false, MivoError::cancelled, true},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // By value: a cancelled attempt completes before its transport is had, and the server of that transport
        // may be made after this case has ended.
        ClientRig rig(c.selection, [answerHello = c.answerHello](ScriptedServer &s) { s.answerHello = answerHello; });
        Client::Timings t;
        t.handshakeTimeout = std::chrono::milliseconds(200);
        rig.client->setTimings(t);
        rig.connect(c.token);
        if (c.disconnectAtOnce) {
            rig.client->disconnect();
        }
        ASSERT_TRUE(rig.completed());
        std::lock_guard lock(rig.mutex);
        ASSERT_TRUE(rig.completions[0].has_value());
        EXPECT_EQ(rig.completions[0]->code(), c.code);
        EXPECT_EQ(rig.completions[0]->domain(), MivoError::kDomain);
        if (c.code == MivoError::refused) {
            EXPECT_EQ(rig.completions[0]->reason(), 6u);
        }
        if (c.selection == 2) {
            EXPECT_EQ(rig.connector->connections(), 0u); // a transport without a connector fails before any I/O
        }
        EXPECT_TRUE(rig.reasons.empty());
    }
}

// A channel of the client's that writes down its statuses and messages (shared with the channel, which reports after
// a test's end).
struct ChannelLog {
    std::mutex mutex;
    std::vector<int> statuses;
    std::vector<std::string> messages;

    static std::shared_ptr<CustomChannel> open(const std::shared_ptr<ChannelLog> &log) {
        auto channel = std::make_shared<CustomChannel>();
        channel->setNamespace("kalvor");
        channel->setName("KalvorMessageChannel");
        channel->setStatusHandler([log](int s) {
            std::lock_guard lock(log->mutex);
            log->statuses.push_back(s);
        });
        channel->setMessageHandler([log](std::span<const std::byte> data) {
            std::lock_guard lock(log->mutex);
            log->messages.emplace_back(reinterpret_cast<const char *>(data.data()), data.size());
        });
        return channel;
    }
};

// The session of a second attempt is whole: its channel opens and echoes, its end reaches the second attempt's
// handler once, and the transport that the failed attempt had (if any) was closed. The first attempt's disconnection
// handler is let go of as it fails.
TEST(MivoClient, ConnectsAgainAfterAFailedAttemptAsAtItsFirst) {
    struct Case {
        const char *name;
        std::function<void(ScriptedServer &)> firstServer; // how the first connection's server behaves
        int refusedConnections;
        bool disconnect; // the caller cancels the first attempt
        std::int64_t code;
    };
    const Case kCases[] = {
        {"refused hello", [](ScriptedServer &s) { s.expectedToken = "another-token"; }, 0, false, MivoError::refused},
        {"no hello answer", [](ScriptedServer &s) { s.answerHello = false; }, 0, false, MivoError::timedOut},
        {"transport refused", {}, 1, false, MivoError::connectFailed},
        {"cancelled while connecting", [](ScriptedServer &s) { s.answerHello = false; }, 0, true, MivoError::cancelled},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        auto made = std::make_shared<std::atomic<int>>(0);
        ClientRig rig(1, [made, first = c.firstServer](ScriptedServer &s) {
            if (made->fetch_add(1) == 0 && first) {
                first(s);
            }
        });
        rig.connector->failures = c.refusedConnections;
        Client::Timings t;
        t.handshakeTimeout = std::chrono::milliseconds(200);
        rig.client->setTimings(t);
        auto channels = std::make_shared<ChannelLog>();
        rig.client->setCustomChannels({ChannelLog::open(channels)});

        auto firstHandlerHold = std::make_shared<int>(0);
        std::weak_ptr<int> firstHandler = firstHandlerHold;
        rig.client->connectAsync(
            {"session-1", "secret-token"},
            std::nullopt,
            std::nullopt,
            [hold = std::move(firstHandlerHold), r = rig.rec](std::uint32_t reason) {
                std::lock_guard lock(r->mutex);
                r->reasons.push_back(1000 + reason); // never: the first attempt has no session
            },
            [r = rig.rec](std::optional<MivoError> error) {
                std::lock_guard lock(r->mutex);
                r->completions.push_back(std::move(error));
            });
        if (c.disconnect) {
            ASSERT_TRUE(ClientRig::until([&] { return rig.connector->connections() == 1; }));
            ASSERT_TRUE(rig.connector->server(0)->waitFor("ClientHello"));
            rig.client->disconnect();
        }
        ASSERT_TRUE(rig.completed());
        {
            std::lock_guard lock(rig.mutex);
            ASSERT_TRUE(rig.completions[0].has_value());
            EXPECT_EQ(rig.completions[0]->code(), c.code) << rig.completions[0]->description();
        }
        EXPECT_TRUE(firstHandler.expired());
        if (auto failed = rig.connector->server(0); failed && c.refusedConnections == 0) {
            EXPECT_TRUE(failed->waitClosed());
        }

        rig.connect();
        ASSERT_TRUE(ClientRig::until([&] {
            std::lock_guard lock(rig.mutex);
            return rig.completions.size() == 2;
        }));
        {
            std::lock_guard lock(rig.mutex);
            ASSERT_FALSE(rig.completions[1].has_value()) << rig.completions[1]->description();
        }
        EXPECT_EQ(rig.connector->connections(), c.refusedConnections == 0 ? 2u : 1u);
        EXPECT_EQ(rig.client->info().transportType, 0);
        EXPECT_EQ(rig.client->extensionData(), R"({"reconnectInfo":{"enabled":true}})");
        ASSERT_TRUE(ClientRig::until([&] {
            std::lock_guard lock(channels->mutex);
            return !channels->statuses.empty();
        }));
        const std::string text = "after the retry";
        EXPECT_TRUE(
            rig.client->sendCustomChannelMessage("kalvor", "KalvorMessageChannel", std::as_bytes(std::span(text))));
        ASSERT_TRUE(ClientRig::until([&] {
            std::lock_guard lock(channels->mutex);
            return !channels->messages.empty();
        }));

        rig.connect(); // connected now: refused, and the session is untouched
        ASSERT_TRUE(ClientRig::until([&] {
            std::lock_guard lock(rig.mutex);
            return rig.completions.size() == 3;
        }));
        rig.client->disconnect();
        ASSERT_TRUE(rig.ended());
        rig.connect(); // and after its end
        ASSERT_TRUE(ClientRig::until([&] {
            std::lock_guard lock(rig.mutex);
            return rig.completions.size() == 4;
        }));
        std::lock_guard lock(rig.mutex);
        for (std::size_t i : {2u, 3u}) {
            ASSERT_TRUE(rig.completions[i].has_value()) << i;
            EXPECT_EQ(rig.completions[i]->code(), MivoError::busy);
            EXPECT_EQ(
                rig.completions[i]->description(), "this client has connected already (a client has one session)");
        }
        EXPECT_EQ(rig.reasons, std::vector<std::uint32_t>{12});
        EXPECT_EQ(rig.connector->connections(), c.refusedConnections == 0 ? 2u : 1u);
        std::lock_guard channelLock(channels->mutex);
        EXPECT_EQ(channels->statuses, (std::vector<int>{CustomChannel::kOpened, CustomChannel::kClosed}));
        EXPECT_EQ(channels->messages, std::vector<std::string>{text});
    }
}

// A connect while an attempt is under way is refused and leaves that attempt alone: it connects.
TEST(MivoClient, RefusesAConnectWhileAnAttemptIsUnderWay) {
    ClientRig rig;
    rig.connector->holdFirst = true;
    rig.connect();
    ASSERT_TRUE(ClientRig::until([&] { return rig.connector->connections() == 1; }));
    rig.connect();
    ASSERT_TRUE(rig.completed());
    {
        std::lock_guard lock(rig.mutex);
        ASSERT_TRUE(rig.completions[0].has_value());
        EXPECT_EQ(rig.completions[0]->code(), MivoError::busy);
        EXPECT_EQ(rig.completions[0]->description(), "a connection of this client is under way");
    }
    rig.connector->release();
    ASSERT_TRUE(ClientRig::until([&] {
        std::lock_guard lock(rig.mutex);
        return rig.completions.size() == 2;
    }));
    std::lock_guard lock(rig.mutex);
    EXPECT_FALSE(rig.completions[1].has_value()) << rig.completions[1]->description();
    EXPECT_EQ(rig.connector->connections(), 1u);
}

// A cancelled attempt whose transport comes only while the next attempt waits for its hello's answer: that transport
// is closed unused, and nothing of the cancelled attempt reaches the next one (no hello on it, no second completion).
TEST(MivoClient, ACancelledAttemptsLateTransportNeverReachesTheNextAttempt) {
    auto made = std::make_shared<std::atomic<int>>(0);
    ClientRig rig(1, [made](ScriptedServer &s) { s.answerHello = made->fetch_add(1) != 1; });
    rig.connector->holdFirst = true;
    auto channels = std::make_shared<ChannelLog>();
    rig.client->setCustomChannels({ChannelLog::open(channels)});
    rig.connect();
    ASSERT_TRUE(ClientRig::until([&] { return rig.connector->connections() == 1; }));
    rig.client->disconnect();
    ASSERT_TRUE(rig.completed());
    rig.connect();
    ASSERT_TRUE(ClientRig::until([&] { return rig.connector->connections() == 2; }));
    const auto next = rig.connector->server(1);
    ASSERT_TRUE(next->waitFor("ClientHello"));

    rig.connector->release();
    const auto late = rig.connector->server(0);
    ASSERT_TRUE(late->waitClosed());
    EXPECT_TRUE(late->received().empty());
    next->answerHeldHello();
    ASSERT_TRUE(ClientRig::until([&] {
        std::lock_guard lock(channels->mutex);
        return !channels->statuses.empty();
    }));
    const std::string text = "the second session";
    EXPECT_TRUE(rig.client->sendCustomChannelMessage("kalvor", "KalvorMessageChannel", std::as_bytes(std::span(text))));
    ASSERT_TRUE(ClientRig::until([&] {
        std::lock_guard lock(channels->mutex);
        return !channels->messages.empty();
    }));
    rig.client->disconnect();
    ASSERT_TRUE(rig.ended());
    std::lock_guard lock(rig.mutex);
    ASSERT_EQ(rig.completions.size(), 2u);
    ASSERT_TRUE(rig.completions[0].has_value());
    EXPECT_EQ(rig.completions[0]->code(), MivoError::cancelled);
    EXPECT_FALSE(rig.completions[1].has_value()) << rig.completions[1]->description();
    EXPECT_EQ(rig.reasons, std::vector<std::uint32_t>{12});
    EXPECT_EQ(next->received("ChannelData").size(), 1u);
}

// A proxy in use takes the websocket through a tunnel; QUIC cannot pass it. What the setting lacks fails the attempt
// before any I/O, naming the setting; the password is in no error and no log line.
TEST(MivoClient, TakesItsProxyOrRefusesTheSettingBeforeAnyIo) {
    struct Case {
        const char *name;
        int selection;
        ProxyConfig proxy;
        const char *error; // none: connects
    };
    const std::string password = "pw-s3cret";
    const Case kCases[] = {
        {"AUTO: straight to WEBSOCKET through it", 0, {3, "proxy.test", 3128, "proxy-user", password}, nullptr},
        {"QUIC alone",
         2,
         {3, "proxy.test", 3128, "proxy-user", password},
         "QUIC cannot pass the HTTP proxy proxy.test:3128"},
        {"no host",
         1,
         {3, "", 3128, "proxy-user", password},
         "custom proxy setting (host: (none), port: 3128) has no host"},
        {"no port", 1, {3, "proxy.test", 0, "proxy-user", password}, "(host: proxy.test, port: 0) has no port"},
        {"neither", 0, {3, "", 0, std::nullopt, std::nullopt}, "has no host and no port"},
        {"a type unknown", 1, {7, "proxy.test", 3128, std::nullopt, std::nullopt}, "does not know (7)"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        ClientRig rig(c.selection, {}, c.proxy);
        // QUIC could be had: a proxy alone keeps it out.
        Mivo::transports().setConnector(remoting::TransportKind::quic, rig.connector);
        rig.connect();
        ASSERT_TRUE(rig.completed());
        Mivo::transports().setConnector(remoting::TransportKind::quic, nullptr);
        std::lock_guard lock(rig.mutex);
        if (c.error == nullptr) {
            ASSERT_FALSE(rig.completions[0].has_value()) << rig.completions[0]->description();
            const auto endpoints = rig.connector->endpoints();
            ASSERT_EQ(endpoints.size(), 1u);
            EXPECT_EQ(endpoints[0].port, 8443);
            EXPECT_EQ(endpoints[0].proxy.kind, remoting::TransportProxy::Kind::custom);
            EXPECT_EQ(endpoints[0].proxy.name(), "proxy.test:3128");
            EXPECT_EQ(endpoints[0].proxy.username, "proxy-user");
            EXPECT_EQ(endpoints[0].proxy.password, password);
        } else {
            ASSERT_TRUE(rig.completions[0].has_value());
            EXPECT_EQ(rig.completions[0]->code(), MivoError::transportUnavailable);
            EXPECT_NE(rig.completions[0]->description().find(c.error), std::string::npos)
                << rig.completions[0]->description();
            EXPECT_EQ(rig.completions[0]->description().find(password), std::string::npos);
            EXPECT_EQ(rig.connector->connections(), 0u);
        }
        for (const auto &line : rig.logLines) {
            EXPECT_EQ(line.find(password), std::string::npos) << line;
        }
    }
}

TEST(MivoClient, AutoSelectionFallsBackToWebSocketAtOnce) {
    ClientRig rig(0);
    rig.connect();
    ASSERT_TRUE(rig.connectOk());
    EXPECT_EQ(rig.client->transportSelection(), 0);
    EXPECT_EQ(rig.client->info().transportType, 0);
}

TEST(MivoClient, DeliversEveryDisconnectReasonOnceAsTheServerSentIt) {
    for (std::uint32_t reason : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 40u}) {
        SCOPED_TRACE(reason);
        ClientRig rig;
        rig.connect();
        ASSERT_TRUE(rig.connectOk());
        rig.server()->send(remoting::Disconnect{reason, "bye"});
        rig.server()->close();
        ASSERT_TRUE(rig.ended());
        rig.client->disconnect(); // after the end: nothing more
        std::lock_guard lock(rig.mutex);
        EXPECT_EQ(rig.reasons, std::vector<std::uint32_t>{reason});
    }
}

// The end reaches the disconnection handler with its reason, and its log line gives the reason and why, as the
// session or the server told it: a server that falls silent ends the session with a transport error.
TEST(MivoClient, ReportsAndLogsEachEndWithItsReasonAndWhy) {
    struct Case {
        const char *name;
        bool answerPings;
        std::function<void(ClientRig &)> end;
        std::uint32_t reason;
        const char *logged;
    };
    const Case kCases[] = {
        {"silent server", false, [](ClientRig &) {}, 4, "session ended: TRANSPORT_ERROR (4): keep-alive time-out"},
        {"user",
         true,
         [](ClientRig &rig) { rig.client->disconnect(); },
         12,
         "session ended: DISCONNECT_BY_USER (12): disconnected by the user"},
        {"server's disconnect",
         true,
         [](ClientRig &rig) {
             rig.server()->send(remoting::Disconnect{7, "revoked\r\nby the owner"});
             rig.server()->close();
         },
         7,
         "session ended: AUTHORIZATION_REVOKED (7): revoked  by the owner"},
        {"closed without a word",
         true,
         [](ClientRig &rig) { rig.server()->close(); },
         4,
         "session ended: TRANSPORT_ERROR (4): the connection closed: closed by the peer"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        ClientRig rig(1, [&](ScriptedServer &s) { s.answerPings = c.answerPings; });
        rig.connect();
        ASSERT_TRUE(rig.connectOk());
        c.end(rig);
        ASSERT_TRUE(rig.ended());
        std::lock_guard lock(rig.mutex);
        EXPECT_EQ(rig.reasons, std::vector<std::uint32_t>{c.reason});
        std::vector<std::string> ends;
        std::copy_if(rig.logLines.begin(), rig.logLines.end(), std::back_inserter(ends), [](const std::string &l) {
            return l.starts_with("session ended");
        });
        EXPECT_EQ(ends, std::vector<std::string>{c.logged});
    }
}

TEST(MivoClient, ReportsStatusChangesIdleWarningsAndTheirWithdrawal) {
    ClientRig rig;
    std::vector<std::pair<ClientStatus, ClientStatus>> changes;
    std::mutex m;
    auto token = rig.client->status().observe([&](ClientStatus o, ClientStatus n) {
        std::lock_guard lock(m);
        changes.emplace_back(o, n);
    });
    std::vector<std::optional<std::chrono::system_clock::time_point>> warnings;
    rig.client->registerIdleWarningHandler([&](auto at) {
        std::lock_guard lock(m);
        warnings.push_back(at);
    });
    rig.connect();
    ASSERT_TRUE(rig.connectOk());
    const auto before = std::chrono::system_clock::now();
    rig.server()->send(remoting::SessionStatus{6});
    rig.server()->send(remoting::IdleWarning{true, 120});
    rig.server()->send(remoting::IdleWarning{false, 0});
    ASSERT_TRUE(ClientRig::until([&] {
        std::lock_guard lock(m);
        return warnings.size() == 2;
    }));
    std::lock_guard lock(m);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::pair(ClientStatus::notAvailable, ClientStatus::active));
    ASSERT_TRUE(warnings[0].has_value());
    EXPECT_GE(*warnings[0], before + std::chrono::seconds(119));
    EXPECT_LE(*warnings[0], std::chrono::system_clock::now() + std::chrono::seconds(121));
    EXPECT_FALSE(warnings[1].has_value());
}

TEST(MivoClient, CustomChannelsOpenCarryMessagesBothWaysAndCloseForGood) {
    ClientRig rig;
    auto channel = std::make_shared<CustomChannel>();
    channel->setNamespace("kalvor");
    channel->setName("KalvorMessageChannel");
    std::mutex m;
    std::vector<int> statuses;
    std::vector<std::string> messages;
    channel->setStatusHandler([&](int s) {
        std::lock_guard lock(m);
        statuses.push_back(s);
    });
    channel->setMessageHandler([&](std::span<const std::byte> data) {
        std::lock_guard lock(m);
        messages.emplace_back(reinterpret_cast<const char *>(data.data()), data.size());
    });
    rig.client->setCustomChannels({channel});
    rig.connect();
    ASSERT_TRUE(rig.connectOk());
    ASSERT_TRUE(ClientRig::until([&] {
        std::lock_guard lock(m);
        return !statuses.empty();
    }));
    const auto open = rig.server()->received("ChannelOpen").at(0)["fields"];
    EXPECT_EQ(open["namespace"], "kalvor");
    EXPECT_EQ(open["name"], "KalvorMessageChannel");
    const std::string text = "hello agent";
    const auto bytes = std::as_bytes(std::span(text));
    EXPECT_TRUE(rig.client->sendCustomChannelMessage("kalvor", "KalvorMessageChannel", bytes));
    EXPECT_FALSE(rig.client->sendCustomChannelMessage("kalvor", "Other", bytes));
    ASSERT_TRUE(ClientRig::until([&] {
        std::lock_guard lock(m);
        return !messages.empty();
    }));
    const std::uint16_t id = open["channelId"];
    rig.server()->send(remoting::ChannelStatus{id, remoting::ChannelStatus::Status::closed});
    ASSERT_TRUE(ClientRig::until([&] {
        std::lock_guard lock(m);
        return statuses.size() == 2;
    }));
    EXPECT_FALSE(rig.client->sendCustomChannelMessage("kalvor", "KalvorMessageChannel", bytes));
    std::lock_guard lock(m);
    EXPECT_EQ(statuses, (std::vector<int>{CustomChannel::kOpened, CustomChannel::kClosed}));
    EXPECT_EQ(messages, std::vector<std::string>{text});
}

TEST(MivoClient, AChannelFloodMeetsFalse) {
    ClientRig rig;
    auto channel = std::make_shared<CustomChannel>();
    channel->setNamespace("kalvor");
    channel->setName("KalvorMessageChannel");
    // Shared with the handler: the session's end reports the channel closed after this test is gone.
    auto opened = std::make_shared<std::atomic<bool>>(false);
    channel->setStatusHandler([opened](int s) { *opened = s == CustomChannel::kOpened; });
    rig.client->setCustomChannels({channel});
    rig.connect();
    ASSERT_TRUE(rig.connectOk());
    ASSERT_TRUE(ClientRig::until([&] { return opened->load(); }));
    const std::vector<std::byte> big(1024 * 1024);
    int accepted = 0;
    bool refused = false;
    for (int i = 0; i < 1000 && !refused; ++i) {
        if (rig.client->sendCustomChannelMessage("kalvor", "KalvorMessageChannel", big)) {
            ++accepted;
        } else {
            refused = true;
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_GT(accepted, 0);
}

// No secret reaches a log line: not the token, not the extension data in either direction, not when refused.
TEST(MivoClient, WritesNoSecretIntoAnyLogLine) {
    for (const char *token : {"secret-token", "wrong-token-secret"}) {
        SCOPED_TRACE(token);
        ClientRig rig(1, [](ScriptedServer &s) { s.serverExtension = R"({"echo":"secret-gateway-token"})"; });
        rig.connect(token);
        ASSERT_TRUE(rig.completed());
        const bool connected = !rig.completions.at(0).has_value();
        rig.client->setExtensionData("renewed-secret-gateway");
        rig.client->disconnect();
        if (connected) {
            ASSERT_TRUE(rig.ended());
        }
        std::lock_guard lock(rig.mutex);
        EXPECT_FALSE(rig.logLines.empty());
        for (const auto &line : rig.logLines) {
            for (const char *secret : {token, "secret-gateway-token", "renewed-secret-gateway"}) {
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
            }
        }
    }
}

} // namespace
