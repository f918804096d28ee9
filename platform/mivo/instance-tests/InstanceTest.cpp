// The library against the simulator's instance over loopback TLS: the websocket and QUIC transports (QUIC through the
// simulator's relay), the instance's protocol side and the library's, each written from docs/remoting-protocol.md,
// meeting for real.
#include "InstanceSession.h"

#include "platform/async/SyncWait.h"
#include "platform/datachannel/MakeClientMessage.h"
#include "platform/datachannel/MessageCoding.h"
#include "platform/mivo/Client.h"
#include "platform/mivo/CustomChannel.h"
#include "platform/mivo/Display.h"
#include "platform/mivo/Keyboard.h"
#include "platform/mivo/Mivo.h"
#include "platform/mivo/Pointer.h"
#include "platform/remoting/TransportFactory.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"
#include "platform/ui/FrameSurface.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

// Inside the helpers' namespace: the files of a unity batch share one anonymous namespace.
namespace instancetest {
namespace {

// One session followed from connect to end: its info and caps, a moving pattern, a cursor image
// and a disconnect done twice. The order matters, since frames are only counted after mapOne() has
// laid out a head and mapped it onto the surface.
TEST(MivoInstance, ConnectsOnceStreamsThePatternAndShowsTheCursor) {
    Session s;
    s.connect();
    // The ASSERTs inside connect() and mapOne() return from the helper alone, not from the test.
    // This check is what stops the test when the attempt failed or timed out.
    ASSERT_TRUE(s.connected());
    EXPECT_NE(s.client->extensionData().value_or("").find("reconnectInfo"), std::string::npos);
    EXPECT_EQ(s.client->info().transportType, 0);
    EXPECT_EQ(s.client->display().caps().max_head_width, 4096u);
    ASSERT_TRUE(until([&] { return s.client->status().value() == ClientStatus::active; }));
    s.mapOne(320, 130);
    // The first frame completed may have begun before the surface was mapped: its tiles along the top, the counter's,
    // went nowhere. The second is whole.
    ASSERT_TRUE(until([&] { return s.surface->buffer()->framesCompleted() >= 2; }));
    // The snapshot is taken before the count is read. A frame completed between the two only
    // raises the baseline, so the later snapshot is still at least two completions newer than this
    // one.
    const auto first = s.surface->buffer()->snapshot();
    const auto seen = s.surface->buffer()->framesCompleted();
    ASSERT_TRUE(until([&] { return s.surface->buffer()->framesCompleted() >= seen + 2; }));
    const auto later = s.surface->buffer()->snapshot();
    ASSERT_EQ(first.width, 320u);
    EXPECT_GT(counterOf(first), 0u);
    EXPECT_GT(counterOf(later), counterOf(first));
    // Both comparisons skip 320 * 4 * 20 = 25600 bytes, the top 20 rows at four bytes a pixel. The
    // counter is drawn along the top and changes with the frames, so comparing those rows would
    // prove nothing about the pattern.
    EXPECT_NE(
        std::vector(first.pixels.begin() + 320 * 4 * 20, first.pixels.end()),
        std::vector(later.pixels.begin() + 320 * 4 * 20, later.pixels.end())); // the pattern moves
    ASSERT_TRUE(until([&] { return s.surface->redrawsRequested() > 0; }));

    (void)sim().control("POST", "instance/cursor", object({{"kind", Value("image")}, {"size", Value(16)}}));
    ASSERT_TRUE(until([&] { return s.surface->cursor()->kind() == ui::Cursor::Kind::image; }));
    // A cursor of size 16 is expected with its hot spot in the middle, at 8.
    EXPECT_EQ(s.surface->cursor()->hotSpot().x, 8);

    // The second disconnect comes after the end has been delivered and must add nothing: one
    // reason, 12 for the user's own disconnect, and the single completion of the connect.
    s.client->disconnect();
    ASSERT_TRUE(s.ended());
    s.client->disconnect();
    EXPECT_EQ(s.reasons(), std::vector<std::uint32_t>{12});
    // Taken only after reasons() has returned, because that helper locks the same non-recursive
    // mutex. The guard is declared after the session and so is released before ~Session, which
    // locks the mutex again in connected().
    std::lock_guard lock(s.record->mutex);
    EXPECT_EQ(s.record->completions.size(), 1u);
}

// A refusal arrives through the completion handler as an error with code and reason. The handler
// for ended sessions stays uncalled, which is why ~Session waits for an end only when the last
// attempt connected.
TEST(MivoInstance, AWrongTokenIsRefusedAndNothingStreams) {
    Session s;
    s.connect("not-the-token");
    ASSERT_FALSE(s.connected());
    EXPECT_EQ(s.error()->code(), MivoError::refused);
    EXPECT_EQ(s.error()->reason(), 6u);
    const auto log = Session::log();
    // The hello did reach the instance, so the refusal is the instance's answer to the token and
    // not a failure to get there.
    EXPECT_EQ(log.find("hellos")->ifArray()->size(), 1u);
    for (const auto &e : *log.find("events")->ifArray()) {
        EXPECT_NE(*e.find("event")->ifString(), "layout"); // nothing was laid out, so nothing streamed
    }
    EXPECT_TRUE(s.reasons().empty());
}

// QUIC through the relay: the hello says so, the pattern streams, input and a custom channel travel, the end is the
// user's; AUTO takes QUIC at its first try.
TEST(MivoInstance, AQuicSessionStreamsCarriesInputAndAChannelAndAutoTakesQuicFirst) {
    ASSERT_NE(sim().quicPort(), 0) << "the simulator runs no QUIC relay";
    {
        Session s(2);
        auto channel = std::make_shared<CustomChannel>();
        channel->setNamespace("test");
        channel->setName("EchoChannel");
        std::mutex m;
        std::vector<std::string> messages;
        channel->setMessageHandler([&](std::span<const std::byte> data) {
            std::lock_guard lock(m);
            messages.emplace_back(reinterpret_cast<const char *>(data.data()), data.size());
        });
        // The channel and its handler are handed to the client before connect(), so they are in
        // place for whatever the new session delivers.
        s.client->setCustomChannels({channel});
        s.connect();
        ASSERT_TRUE(s.connected()) << s.error()->description();
        // Two numberings meet here. The client's info reports 0 for the websocket and 1 for QUIC,
        // while the hello carries the selection's own number, 1 for the websocket and 2 for QUIC.
        EXPECT_EQ(s.client->info().transportType, 1);
        // The array is copied, not referenced: log() returns a temporary, and a reference into it
        // would dangle after this statement.
        const auto hellos = *Session::log().find("hellos")->ifArray();
        ASSERT_EQ(hellos.size(), 1u);
        EXPECT_EQ(*hellos[0].find("transport")->ifInteger(), 2);

        s.mapOne(320, 130);
        ASSERT_TRUE(until([&] { return s.surface->buffer()->framesCompleted() >= 3; }));
        EXPECT_GT(counterOf(s.surface->buffer()->snapshot()), 0u);
        ui::KeyEvent key;
        key.type = ui::KeyEvent::Type::keyDown;
        key.evdevCode = 30; // A
        s.surface->keyDown(key);
        // Input travels asynchronously, so the instance's log is fetched again on each check until
        // the key shows up. The whole JSON text is compared: evdev code 30 arrives as scan code
        // 30, with flags 1 for a press.
        ASSERT_TRUE(until([&] {
            const auto log = Session::log();
            for (const auto &e : *log.find("input")->ifArray()) {
                if (platform::foundation::writeJson(e) == R"({"type":"Key","scanCode":30,"flags":1})") {
                    return true;
                }
            }
            return false;
        }));
        const std::string hello = "over QUIC";
        // This test has not waited for the channel's opened status, so the send is repeated until
        // it returns true. Returning false means the message was not taken.
        ASSERT_TRUE(until([&] {
            return s.client->sendCustomChannelMessage("test", "EchoChannel", std::as_bytes(std::span(hello)));
        }));
        ASSERT_TRUE(until([&] {
            std::lock_guard lock(m);
            return !messages.empty();
        }));
        EXPECT_EQ(messages.at(0), hello);
        s.client->disconnect();
        ASSERT_TRUE(s.ended());
        EXPECT_EQ(s.reasons(), std::vector<std::uint32_t>{12});
    }
    // Built once the block above has destroyed the first session, whose destructor removes the log
    // callback. The constructor resets the simulator, so the single hello found below is this
    // client's, and its transport 2 shows that no websocket hello went ahead of it.
    Session automatic(0);
    automatic.connect();
    ASSERT_TRUE(automatic.connected()) << automatic.error()->description();
    EXPECT_EQ(automatic.client->info().transportType, 1);
    const auto hellos = *Session::log().find("hellos")->ifArray();
    ASSERT_EQ(hellos.size(), 1u);
    EXPECT_EQ(*hellos[0].find("transport")->ifInteger(), 2);
}

// The instance refuses a QUIC hello as it is told: the library reports the refusal (the adapter retries, then falls
// back); WEBSOCKET is untouched by it.
TEST(MivoInstance, AQuicHelloTheInstanceRefusesEndsTheAttemptWithItsReason) {
    // The session is built before the refusal is configured, because its constructor resets the
    // simulator.
    Session quic(2);
    (void)sim().control("POST", "instance/config", object({{"refuseQuic", Value(true)}}));
    quic.connect();
    ASSERT_FALSE(quic.connected());
    EXPECT_EQ(quic.error()->code(), MivoError::refused);
    EXPECT_EQ(quic.error()->reason(), 8u);
    // Building this second session resets the simulator again, so the same refusal is configured
    // once more. Otherwise the websocket's success would say nothing about a QUIC refusal in
    // force.
    Session webSocket(1);
    (void)sim().control("POST", "instance/config", object({{"refuseQuic", Value(true)}}));
    webSocket.connect();
    EXPECT_TRUE(webSocket.connected());
}

// The instance refuses the first hello as told, and the same client connects again: over the websocket and over
// QUIC its second session streams the pattern and its channel carries messages both ways.
TEST(MivoInstance, AClientTheInstanceRefusedConnectsAgainAndStreams) {
    ASSERT_NE(sim().quicPort(), 0) << "the simulator runs no QUIC relay";
    for (const int selection : {1, 2}) {
        SCOPED_TRACE(selection);
        Session s(selection);
        auto channel = std::make_shared<CustomChannel>();
        channel->setNamespace("test");
        channel->setName("EchoChannel");
        // The handler owns its list and mutex through shared pointers, so they last as long as the
        // handler does, even if the client keeps it beyond this round of the loop.
        auto messages = std::make_shared<std::vector<std::string>>();
        auto m = std::make_shared<std::mutex>();
        channel->setMessageHandler([messages, m](std::span<const std::byte> data) {
            std::lock_guard lock(*m);
            messages->emplace_back(reinterpret_cast<const char *>(data.data()), data.size());
        });
        s.client->setCustomChannels({channel});
        (void)sim().control("POST", "instance/config", object({{"refuseNext", Value(1)}, {"refuseReason", Value(8)}}));
        s.connect();
        ASSERT_FALSE(s.connected());
        EXPECT_EQ(s.error()->code(), MivoError::refused);
        EXPECT_EQ(s.error()->reason(), 8u);

        // Only one refusal was ordered and the first attempt used it up. connect() notes how many
        // completions there are before it starts, so it waits for this attempt's result and does
        // not mistake the earlier refusal for it.
        s.connect();
        ASSERT_TRUE(s.connected()) << s.error()->description();
        EXPECT_EQ(s.client->info().transportType, selection == 2 ? 1 : 0);
        // Two hellos, one for each attempt, both with the selected transport: a refused client
        // stays on its transport when it connects again.
        const auto hellos = *Session::log().find("hellos")->ifArray();
        ASSERT_EQ(hellos.size(), 2u);
        for (const auto &hello : hellos) {
            EXPECT_EQ(*hello.find("transport")->ifInteger(), selection);
        }
        s.mapOne(320, 130);
        ASSERT_TRUE(until([&] { return s.surface->buffer()->framesCompleted() >= 2; }));
        EXPECT_GT(counterOf(s.surface->buffer()->snapshot()), 0u);
        const std::string text = "after the refusal";
        ASSERT_TRUE(until(
            [&] { return s.client->sendCustomChannelMessage("test", "EchoChannel", std::as_bytes(std::span(text))); }));
        ASSERT_TRUE(until([&] {
            std::lock_guard lock(*m);
            return !messages->empty();
        }));
        EXPECT_EQ(messages->at(0), text);
        s.client->disconnect();
        ASSERT_TRUE(s.ended());
        // There were two attempts but only one end. The refused attempt reported its reason 8
        // through its completion and left nothing in this list.
        EXPECT_EQ(s.reasons(), std::vector<std::uint32_t>{12});
    }
}

// The hostile peer of the C runtime's tests (cruntime/http/tests/support/hostile_peer.py) over TLS, with a
// certificate of its own: it accepts, then misbehaves as the request's path says. Ends with its standard input.
class HostilePeer {
public:
    // Starts the peer with pipes on its standard input and output, then reads its output up to the
    // line with the port. On failure the constructor does not throw; port stays 0, and the test
    // checks for that.
    HostilePeer() {
        int out[2];
        int in[2];
        if (::pipe(out) != 0 || ::pipe(in) != 0) {
            return;
        }
        // The path is made into a string before the fork. The process may have other threads, and
        // then the child may only make async-signal-safe calls until exec, which rules out
        // allocating memory.
        const std::string folder = folder_.path().string();
        pid_ = ::fork();
        // The child must close its copy of in[1]: while it held a write end of its own standard
        // input, it would never see that input end, and the destructor's waitpid would hang. execl
        // returns only on failure, and _exit then leaves without running the test program's exit
        // handlers.
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::execl(
                QUORVEL_PYTHON, QUORVEL_PYTHON, "-u", QUORVEL_HOSTILE_PEER, "--self-signed", folder.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        char c = 0;
        // Runs until a newline follows "PORT ", so a number read halfway is not taken: after "PORT
        // 40" the loop goes on. Without "PORT " the inner find gives npos, and a search from there
        // finds nothing either. The CAFILE line has to come before the PORT line, as nothing after
        // that is read.
        while (std::chrono::steady_clock::now() < deadline &&
               text.find('\n', text.find("PORT ")) == std::string::npos) {
            // Polling in steps of 100 ms lets the loop look at its deadline, so a peer that prints
            // nothing holds the constructor for about 15 seconds and not for good.
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                // End of file means the peer is gone or never started. The parent has closed its
                // own copy of the write end, so a failed fork or exec ends the loop here instead
                // of using up the deadline.
                if (::read(out[0], &c, 1) != 1) {
                    break;
                }
                text += c;
            }
        }
        ::close(out[0]);
        if (const auto at = text.find("CAFILE "); at != std::string::npos) {
            // Seven is the length of "CAFILE ". With "CAFILE /a.pem" and a newline at position 13,
            // the path starts at 7 and has 13 - 0 - 7 = 6 characters.
            caFile = text.substr(at + 7, text.find('\n', at) - at - 7);
        }
        if (const auto at = text.find("PORT "); at != std::string::npos) {
            port = static_cast<std::uint16_t>(std::stoi(text.substr(at + 5)));
        }
    }
    ~HostilePeer() {
        // Closing the pipe comes first, since the end of its input is what makes the peer exit;
        // waiting before that would block. The folder is a member and is destroyed after this
        // body, so it outlasts the process that was given its path.
        if (input_ >= 0) {
            ::close(input_);
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    HostilePeer(const HostilePeer &) = delete;
    HostilePeer &operator=(const HostilePeer &) = delete;

    std::uint16_t port = 0;
    std::string caFile;

private:
    testsupport::TempFolder folder_;
    pid_t pid_ = -1;
    int input_ = -1;
};

TEST(MivoInstance, AServerThatNeverFinishesTheUpgradeFailsTheConnectWithinTheHandshakeTimeOut) {
    (void)sim(); // the websocket connector
    HostilePeer peer;
    ASSERT_NE(peer.port, 0) << "the hostile peer did not start";
    for (const char *path : {"/silent", "/dribble-101"}) {
        SCOPED_TRACE(path);
        auto client = Client::create(
            "quorvel-client", "127.0.0.1", peer.port, peer.port, 1, std::nullopt, path, {}, peer.caFile, 0);
        Client::Timings t;
        // Short enough that the bounds below can tell this time-out from others: at least 450 ms,
        // allowing a little slack, and under 5 seconds, well before until() gives up at 10.
        t.handshakeTimeout = std::chrono::milliseconds(500);
        client->setTimings(t);
        // The outer optional says whether the handler has run, the inner one holds the error. A
        // successful connect would be a filled outer with an empty inner, which the check after
        // the wait reports as a failure.
        auto done = std::make_shared<std::optional<std::optional<MivoError>>>();
        auto mutex = std::make_shared<std::mutex>();
        const auto start = std::chrono::steady_clock::now();
        client->connectAsync({"s-1", kToken}, std::nullopt, std::nullopt, nullptr, [done, mutex](auto error) {
            std::lock_guard lock(*mutex);
            *done = std::move(error);
        });
        ASSERT_TRUE(until([&] {
            std::lock_guard lock(*mutex);
            return done->has_value();
        }));
        const auto took = std::chrono::steady_clock::now() - start;
        std::lock_guard lock(*mutex);
        ASSERT_TRUE(done->value().has_value()) << "connected to a server that never answered";
        EXPECT_EQ(done->value()->code(), MivoError::connectFailed);
        EXPECT_NE(done->value()->description().find("TAZU_ERROR_HTTP_RESPONSE_TIMEOUT"), std::string::npos)
            << done->value()->description();
        EXPECT_GE(took, std::chrono::milliseconds(450));
        EXPECT_LT(took, std::chrono::seconds(5));
    }
}

TEST(MivoInstance, InputDrivenOnTheSurfaceReachesTheEchoLog) {
    Session s;
    s.connect();
    s.mapOne(200, 100);
    ASSERT_TRUE(until([&] { return s.surface->buffer()->framesCompleted() >= 1; }));
    auto key = [](ui::KeyEvent::Type type, std::uint16_t code, std::uint32_t flags = 0) {
        ui::KeyEvent e;
        e.type = type;
        e.evdevCode = code;
        e.modifierFlags = flags;
        return e;
    };
    // Evdev code 111 arrives as scan code 83. In the flags 1 stands for pressed and 2 for
    // extended, so the press is logged with 3 and the release with 2.
    s.surface->keyDown(key(ui::KeyEvent::Type::keyDown, 111)); // Delete: extended
    s.surface->keyUp(key(ui::KeyEvent::Type::keyUp, 111));
    // With mode 0 the command key, evdev 125, is sent as Control, scan code 29, and so without the
    // extended flag.
    s.client->keyboard().setCommandKeyMode(0);
    s.surface->flagsChanged(key(ui::KeyEvent::Type::flagsChanged, 125, ui::modifierCommand)); // Super as Control
    ui::PointerEvent down;
    down.type = ui::PointerEvent::Type::buttonDown;
    down.button = ui::PointerEvent::Button::right;
    // The surface's y axis points up, the instance's down. On the 200 x 100 head, x 200 and y 0
    // are therefore both the far end of the absolute range, 65535.
    down.location = {200, 0}; // the lower-right corner
    s.surface->pointerEvent(down);
    s.surface->scrollWheel({0, -1, false});
    s.client->pointer().setPrefersRelativePosition(true);
    // The mode is requested from the instance and takes effect later. The motion below waits for
    // it, as it is expected to arrive as PointerRelative.
    ASSERT_TRUE(until([&] { return s.client->pointer().relativePositionActive(); }));
    // The vertical delta changes sign on the way, 3 becoming -3. The right button was never
    // released, so the motion still carries buttons 4.
    ui::PointerEvent rel;
    rel.deltaX = -5;
    rel.deltaY = 3;
    s.surface->pointerEvent(rel);

    Value::Array input;
    ASSERT_TRUE(until([&] {
        input = *Session::log().find("input")->ifArray();
        return input.size() >= 8;
    }));
    auto text = [](const Value &v) { return platform::foundation::writeJson(v); };
    std::vector<std::string> got;
    for (const auto &e : input) {
        got.push_back(text(e));
    }
    const std::vector<std::string> want = {
        R"({"type":"Key","scanCode":83,"flags":3})",
        R"({"type":"Key","scanCode":83,"flags":2})",
        R"({"type":"Key","scanCode":29,"flags":1})",
        R"({"type":"PointerAbsolute","headId":0,"x":65535,"y":65535,"buttons":4})",
        R"({"type":"Wheel","dx":0,"dy":-1,"flags":0})",
        R"({"type":"PointerModeRequest","relative":1})",
        R"({"type":"PointerRelative","dx":-5,"dy":-3,"buttons":4})",
    };
    // Each expected entry is looked up wherever it stands, so neither the order nor further
    // entries in the log matter. The wait above asks for eight entries although seven are listed.
    for (const auto &w : want) {
        EXPECT_NE(std::find(got.begin(), got.end(), w), got.end()) << w << " not in " << ::testing::PrintToString(got);
    }
}

TEST(MivoInstance, ACustomChannelCarriesMessagesBothWaysAndThenRefusesSends) {
    Session s;
    auto channel = std::make_shared<CustomChannel>();
    channel->setNamespace("test");
    channel->setName("EchoChannel");
    std::mutex m;
    std::vector<int> statuses;
    std::vector<std::string> messages;
    channel->setStatusHandler([&](int status) {
        std::lock_guard lock(m);
        statuses.push_back(status);
    });
    channel->setMessageHandler([&](std::span<const std::byte> data) {
        std::lock_guard lock(m);
        messages.emplace_back(reinterpret_cast<const char *>(data.data()), data.size());
    });
    s.client->setCustomChannels({channel});
    s.connect();
    // Waiting for the opened status lets the send below be tried once and be expected to succeed.
    ASSERT_TRUE(until([&] {
        std::lock_guard lock(m);
        return !statuses.empty();
    }));
    const std::string hello = "to the server";
    const Value echoChannel = object({{"namespace", Value("test")}, {"name", Value("EchoChannel")}});
    // Adds one member to a copy of the channel's address, giving for example namespace "test",
    // name "EchoChannel" and data "from the server". The shared object stays unchanged for the
    // next call.
    auto withChannel = [&](const char *key, Value v) {
        Value body = echoChannel;
        body.set(key, std::move(v));
        return body;
    };
    EXPECT_TRUE(s.client->sendCustomChannelMessage("test", "EchoChannel", std::as_bytes(std::span(hello))));
    // The echo first: the control route's message would otherwise race it.
    ASSERT_TRUE(until([&] {
        std::lock_guard lock(m);
        return messages.size() == 1;
    }));
    (void)sim().control("POST", "instance/channel", withChannel("data", Value("from the server")));
    ASSERT_TRUE(until([&] {
        std::lock_guard lock(m);
        return messages.size() == 2;
    }));
    (void)sim().control("POST", "instance/channel", withChannel("close", Value(true)));
    // The second status is the close. Only after it has arrived is the send below certain to meet
    // a closed channel and return false.
    ASSERT_TRUE(until([&] {
        std::lock_guard lock(m);
        return statuses.size() == 2;
    }));
    EXPECT_FALSE(s.client->sendCustomChannelMessage("test", "EchoChannel", std::as_bytes(std::span(hello))));
    std::lock_guard lock(m);
    EXPECT_EQ(statuses, (std::vector<int>{CustomChannel::kOpened, CustomChannel::kClosed}));
    EXPECT_EQ(messages, (std::vector<std::string>{hello, "from the server"}));
}

TEST(MivoInstance, TheDataChannelReachesTheInstancesFakeAgent) {
    namespace dc = platform::datachannel;
    Session s;
    auto channel = std::make_shared<CustomChannel>();
    channel->setNamespace("kalvor");
    channel->setName("KalvorMessageChannel");
    std::mutex m;
    bool opened = false;
    std::vector<std::vector<std::uint8_t>> answers;
    channel->setStatusHandler([&](int status) {
        std::lock_guard lock(m);
        // Once set, the flag stays set: a later status such as closed does not clear it.
        opened = opened || status == CustomChannel::kOpened;
    });
    channel->setMessageHandler([&](std::span<const std::byte> data) {
        std::lock_guard lock(m);
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(data.data());
        answers.emplace_back(bytes, bytes + data.size());
    });
    s.client->setCustomChannels({channel});
    (void)sim().control(
        "POST",
        "instance/agent/script",
        platform::foundation::readJson(R"({"kind": "LaunchApp", "actions": [{"do": "twice"}]})"));
    s.connect();
    ASSERT_TRUE(until([&] {
        std::lock_guard lock(m);
        return opened;
    }));
    const auto request =
        dc::encodeClientMessage(dc::makeClientMessage("R-1", dc::LaunchAppRequest{.appId = "notepad"}));
    ASSERT_TRUE(
        s.client->sendCustomChannelMessage("kalvor", "KalvorMessageChannel", std::as_bytes(std::span(request))));
    ASSERT_TRUE(until([&] {
        std::lock_guard lock(m);
        return answers.size() == 2; // as scripted: answered twice
    }));
    {
        std::lock_guard lock(m);
        // Both answers must carry the request's id R-1, as the script has the agent answer the
        // same request twice.
        for (const auto &bytes : answers) {
            const auto answer = dc::decodeServerMessage(bytes);
            ASSERT_TRUE(answer.launchAppMessage.has_value());
            EXPECT_EQ(answer.launchAppMessage->requestId, "R-1");
            EXPECT_TRUE(answer.launchAppMessage->success);
        }
    }
    const auto log = sim().control("GET", "instance/agent/log", Value());
    // One request against two answers shows that the doubling happened on the agent's side and the
    // client sent its message once. The reference is valid because log is a named value here.
    const auto &requests = *log.find("requests")->ifArray();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(*requests[0].find("kind")->ifString(), "LaunchApp");
    EXPECT_EQ(*requests[0].find("requestId")->ifString(), "R-1");
    EXPECT_EQ(*requests[0].find("launchAppReq")->find("appId")->ifString(), "notepad");
}

TEST(MivoInstance, IdleWarningsAndTheirWithdrawalReachTheHandler) {
    Session s;
    std::mutex m;
    std::vector<bool> warnings;
    // The handler receives an optional: filled for a warning, empty when it is withdrawn. So 30
    // seconds left is recorded as true and 0 as false, in that order.
    s.client->registerIdleWarningHandler([&](auto at) {
        std::lock_guard lock(m);
        warnings.push_back(at.has_value());
    });
    s.connect();
    (void)sim().control("POST", "instance/idle", object({{"secondsLeft", Value(30)}}));
    (void)sim().control("POST", "instance/idle", object({{"secondsLeft", Value(0)}}));
    ASSERT_TRUE(until([&] {
        std::lock_guard lock(m);
        return warnings.size() == 2;
    }));
    std::lock_guard lock(m);
    EXPECT_EQ(warnings, (std::vector<bool>{true, false}));
}

// Each reason gets a session of its own, since a session ends once. 40 lies outside the run from 0
// to 12 and must come through unchanged as well.
TEST(MivoInstance, DeliversEveryReasonOnce) {
    for (std::int64_t reason : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 40}) {
        SCOPED_TRACE(reason);
        Session s;
        s.connect();
        ASSERT_TRUE(s.connected());
        (void)sim().control("POST", "instance/disconnect", object({{"reason", Value(reason)}}));
        ASSERT_TRUE(s.ended());
        EXPECT_EQ(s.reasons(), std::vector<std::uint32_t>{static_cast<std::uint32_t>(reason)});
    }
}

// The connection is left open but nothing more comes from the instance, so the client has to
// notice by itself. Session's short timings, a ping every 200 ms and a keep-alive time-out of 800
// ms, bring reason 4 well within the wait.
TEST(MivoInstance, EndsWithTheTransportReasonWhenTheInstanceFallsSilent) {
    Session s;
    s.connect();
    ASSERT_TRUE(s.connected());
    (void)sim().control("POST", "instance/config", object({{"silent", Value(true)}}));
    ASSERT_TRUE(s.ended());
    EXPECT_EQ(s.reasons(), std::vector<std::uint32_t>{4});
}

// A port on |family|'s loopback that nothing listens on (bound, then closed).
std::uint16_t closedPort(int family) {
    const int fd = ::socket(family, SOCK_STREAM, 0);
    // Zeroed, so the port in it is 0 and bind lets the system choose a free one. getsockname then
    // tells which it was.
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto *a = reinterpret_cast<sockaddr_in *>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    } else {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    }
    // Stays 0 when bind or getsockname fails.
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        port = ntohs(
            family == AF_INET ? reinterpret_cast<sockaddr_in *>(&address)->sin_port
                              : reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    }
    ::close(fd);
    return port;
}

TEST(MivoInstance, ProbesOpenAndClosedPortsOnBothLoopbacks) {
    // No Session is made here, so the test resets the simulator itself. The first call of sim()
    // also sets the probe's path and certificate file, which has to happen before probing.
    sim().reset();
    std::vector<ProbeEndpoint> endpoints = {
        {"127.0.0.1:" + std::to_string(sim().port()), 0, 1},
        {"127.0.0.1:" + std::to_string(closedPort(AF_INET)), 0, 1},
    };
    // The IPv6 pair is added only if the simulator has a port there. The open endpoint comes first
    // in each pair, so indexes 0 and 2 are the ones expected back.
    if (sim().ipv6Port() != 0) {
        endpoints.push_back({"[::1]:" + std::to_string(sim().ipv6Port()), 0, 2});
        endpoints.push_back({"[::1]:" + std::to_string(closedPort(AF_INET6)), 0, 2});
    }
    std::mutex m;
    std::condition_variable done;
    std::optional<std::vector<ProbeEndpoint>> reachable;
    ASSERT_TRUE(Mivo::probe(endpoints, 5000, [&](std::vector<ProbeEndpoint> r) {
        std::lock_guard lock(m);
        reachable = std::move(r);
        done.notify_all();
    }));
    std::unique_lock lock(m);
    // This blocks the thread without running the main loop as until() does, so it relies on the
    // probe's handler being called on another thread.
    ASSERT_TRUE(done.wait_for(lock, kWait, [&] { return reachable.has_value(); }));
    std::vector<ProbeEndpoint> want = {endpoints[0]};
    if (endpoints.size() > 2) {
        want.push_back(endpoints[2]);
    }
    // Compares whole vectors, so the reachable endpoints must also come back in the order they
    // were given.
    EXPECT_EQ(*reachable, want);
    // A port that is not a number makes probe() return false at once, so there is no answer to
    // wait for.
    EXPECT_FALSE(Mivo::probe({{"127.0.0.1:notaport", 0, 1}}, 100, [](auto) {}));
}

} // namespace
} // namespace instancetest
