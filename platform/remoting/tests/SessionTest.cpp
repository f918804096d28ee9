/*
 * These tests drive a client session from both ends: a scripted transport plays the server, a
 * recording delegate keeps what the session reports, and a manual clock moves only when a test
 * moves it. Rig ties the three together and starts the session, which sends its hello; accept()
 * then answers it and layout() announces the heads, and tests of tiles and frames need both, in
 * that order. An end takes two steps, since the session closes the transport first and the report
 * is looked for once finishClose() has played the transport's closing. Most checks compare the
 * messages sent and the events recorded, both read as JSON.
 */
#include "platform/remoting/Session.h"
#include "platform/async/Clock.h"
#include "platform/remoting/Capabilities.h"
#include "platform/remoting/DisconnectReason.h"
#include "platform/remoting/Limits.h"
#include "platform/remoting/TileEncoder.h"

#include "support/SampleMessages.h"
#include "support/SessionTestSupport.h"
#include "support/WireBytes.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::remoting;
using namespace platform::remoting::testsupport;
using namespace std::chrono_literals;
using platform::async::ManualClock;
using Bytes = std::vector<std::byte>;

// The ids are 0 and 5, not 0 and 1, so code that took a head's index for its id would fail. Head 0
// is 8 by 4 pixels and head 5 is 4 by 2; the tile and cursor cases below are worked out from these
// sizes.
constexpr std::array kHeads{
    HeadRecord{0, 0, 0, 8, 4, 96, 100, true, 0, "main"},
    HeadRecord{5, 8, 0, 4, 2, 96, 100, false, 0, "side"},
};

// A started session over a transport and a delegate the test plays, on a manual clock.
struct Rig {
    // The defaults are filled in first and the adjustment runs last, so a test can override any of
    // them before the session is created. By the time the constructor returns, start() has run and
    // the hello is on the scripted transport.
    explicit Rig(std::function<void(SessionConfiguration &)> adjust = {}) {
        SessionConfiguration c;
        c.clock = &clock;
        c.clientName = "quorvel-client";
        c.sessionId = "session-1";
        c.authToken = "secret-token";
        c.extensionData = R"({"gateway":"secret-gateway-token"})";
        // The time tests count on these three values: a ping every 5 s, an end after 15 s of
        // silence, and a failed handshake after 10 s without an answer.
        c.pingInterval = 5s;
        c.keepAliveTimeout = 15s;
        c.handshakeTimeout = 10s;
        // Two unacknowledged frames are allowed, so a third is the first one past the window.
        c.frameWindow = 2;
        if (adjust) {
            adjust(c);
        }
        session = Session::create(transport, c, delegate);
        session->start();
    }

    // Plays the server's accepting answer. The capabilities must be a subset of what the client
    // offered, or the session takes the hello for a protocol error; a test that offers fewer than
    // the default must therefore pass its own set.
    void accept(std::uint32_t capabilities = capabilities::kAll) {
        ServerHello hello;
        hello.capabilities = capabilities;
        hello.maxHeadWidth = 3840;
        hello.maxHeadHeight = 2160;
        hello.maxHeads = 2;
        transport->deliver(hello);
    }
    void layout() { transport->deliver(Layout{1, kHeads}); }
    // What the transport does once the session closed it.
    void finishClose() {
        // Does nothing until the session itself has closed the transport, so a test that expects
        // an end fails if the session never asked for the close. Many tests call this twice to
        // show that a repeated close brings no second report.
        if (transport->closes() > 0) {
            transport->deliverClose();
        }
    }
    // Gathers both kinds of ending, so a size of one proves there was a single report whichever
    // kind it was. All "ended" events come before all "failed" ones, so the order here says
    // nothing about time.
    [[nodiscard]] std::vector<nlohmann::json> ends() const {
        auto out = delegate->events("ended");
        auto failed = delegate->events("failed");
        out.insert(out.end(), failed.begin(), failed.end());
        return out;
    }

    // Declared first and so destroyed last: the configuration carries a plain pointer to this
    // clock, and the session declared below it goes away before it does.
    ManualClock clock;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<Session> session;
};

// The client offers two capabilities and the server takes one, so the agreed set must be the
// server's smaller answer and not the offer. The interval of 5 s travels as 5000 because the field
// counts milliseconds.
TEST(Session, SaysHelloWithItsConfigurationAndIsAcceptedOnce) {
    Rig rig([](SessionConfiguration &c) { c.capabilities = capabilities::kZstdTiles | capabilities::kCustomChannels; });
    auto hellos = rig.transport->sent("ClientHello");
    ASSERT_EQ(hellos.size(), 1u);
    const auto &f = hellos[0]["fields"];
    EXPECT_EQ(f["protocol"], 1);
    EXPECT_EQ(f["version"], 1);
    EXPECT_EQ(f["transport"], 1);
    EXPECT_EQ(f["capabilities"], capabilities::kZstdTiles | capabilities::kCustomChannels);
    EXPECT_EQ(f["frameWindow"], 2);
    EXPECT_EQ(f["pingIntervalMs"], 5000);
    EXPECT_EQ(f["sessionId"], "session-1");
    EXPECT_EQ(f["authToken"], "secret-token");
    EXPECT_EQ(f["extensionData"], R"({"gateway":"secret-gateway-token"})");
    EXPECT_EQ(rig.session->state(), SessionState::handshaking);

    rig.accept(capabilities::kZstdTiles);
    EXPECT_EQ(rig.session->state(), SessionState::connected);
    EXPECT_EQ(rig.session->agreedCapabilities(), capabilities::kZstdTiles);
    // The constructor of Rig has already started the session, so this is the second start and must
    // change nothing.
    rig.session->start();
    EXPECT_EQ(rig.transport->sent("ClientHello").size(), 1u) << "a second start said hello again";
    EXPECT_EQ(rig.delegate->events("accepted").size(), 1u);
    EXPECT_TRUE(rig.ends().empty());
}

// The limits are checked in create(), before anything is started or sent, and a breach is thrown
// as std::invalid_argument. The window cases sit just outside the range 1 to 64, and a keep-alive
// time-out must leave room for the ping interval.
TEST(Session, RefusesAConfigurationItCouldNotAnnounce) {
    struct Case {
        const char *name;
        std::function<void(SessionConfiguration &)> adjust;
    };
    const Case kCases[] = {
        {"no frame window", [](SessionConfiguration &c) { c.frameWindow = 0; }},
        {"a window past 64", [](SessionConfiguration &c) { c.frameWindow = 65; }},
        {"pings too often", [](SessionConfiguration &c) { c.pingInterval = 99ms; }},
        {"pings too seldom", [](SessionConfiguration &c) { c.pingInterval = 61s; }},
        {"a time-out inside the interval", [](SessionConfiguration &c) { c.keepAliveTimeout = 5s; }},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        SessionConfiguration configuration;
        c.adjust(configuration);
        EXPECT_THROW(
            (void)Session::create(std::make_shared<ScriptedTransport>(), configuration, {}), std::invalid_argument);
    }
}

// Before the hello is accepted an ending is reported as "failed", afterwards as "ended", and one
// session never gives both. The origin tells who caused it: the peer, a time-out, the transport or
// a breach of the protocol.
TEST(Session, ARefusedOrUnansweredHelloFailsTheConnectionAndNeverReportsAnEnd) {
    struct Case {
        const char *name;
        std::function<void(Rig &)> act;
        std::uint32_t reason;
        SessionEnd::Origin origin;
    };
    const Case kCases[] = {
        {"wrong token",
         [](Rig &rig) {
             ServerHello refused;
             refused.refused = true;
             refused.version = 0;
             refused.reason = disconnect_reason::kAuthorizationDenied;
             refused.message = "wrong token";
             rig.transport->deliver(refused);
         },
         disconnect_reason::kAuthorizationDenied,
         SessionEnd::Origin::peer},
        {"a disconnect instead of a hello",
         [](Rig &rig) {
             rig.transport->deliver(Disconnect{disconnect_reason::kAccessRejected, "busy"});
         },
         disconnect_reason::kAccessRejected,
         SessionEnd::Origin::peer},
        {"no answer",
         [](Rig &rig) { rig.clock.advance(10s); },
         disconnect_reason::kTransportError,
         SessionEnd::Origin::timeout},
        {"the connection closes",
         [](Rig &rig) { rig.transport->deliverClose("reset by peer"); },
         disconnect_reason::kTransportError,
         SessionEnd::Origin::transport},
        {"a server that speaks first of frames",
         [](Rig &rig) { rig.transport->deliver(FrameEnd{1}); },
         disconnect_reason::kProtocolError,
         SessionEnd::Origin::protocol},
        {"an accepted hello with more than was offered",
         [](Rig &rig) {
             ServerHello hello;
             hello.capabilities = 1u << 20;
             rig.transport->deliver(hello);
         },
         disconnect_reason::kProtocolError,
         SessionEnd::Origin::protocol},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // At 9 s the handshake timer is still running, one second short of its 10 s, so each case
        // acts on a session that is truly waiting. The case without an answer moves on to 19 s and
        // so passes the limit.
        rig.clock.advance(9s);
        c.act(rig);
        rig.finishClose();
        rig.finishClose();
        EXPECT_TRUE(rig.delegate->events("accepted").empty());
        EXPECT_TRUE(rig.delegate->events("ended").empty());
        auto failed = rig.delegate->events("failed");
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0]["reason"], c.reason);
        EXPECT_EQ(failed[0]["origin"], static_cast<int>(c.origin));
        EXPECT_EQ(rig.session->state(), SessionState::ended);
        // The handshake timer must be gone as well, otherwise it could still fire on a session
        // that has ended.
        EXPECT_EQ(rig.clock.pendingTimers(), 0u);
    }
}

// The reason and text from the server reach the delegate unchanged, and nothing is sent back. That
// holds for the run from 0 to 12 and also for 40, which lies outside it, so the session must not
// map or reject a number.
TEST(Session, DeliversEveryDisconnectReasonOnceAsItCame) {
    std::vector<std::uint32_t> reasons;
    for (std::uint32_t r = 0; r <= 12; ++r) {
        reasons.push_back(r);
    }
    reasons.push_back(40);
    for (std::uint32_t reason : reasons) {
        SCOPED_TRACE(reason);
        Rig rig;
        rig.accept();
        rig.transport->deliver(Disconnect{reason, disconnectReasonName(reason)});
        rig.transport->deliver(Ping{1, 1}); // after the disconnect: not answered
        rig.finishClose();
        rig.finishClose();
        auto ended = rig.delegate->events("ended");
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0]["reason"], reason);
        EXPECT_EQ(ended[0]["message"], disconnectReasonName(reason));
        EXPECT_TRUE(rig.transport->sent("Pong").empty());
        EXPECT_TRUE(rig.transport->sent("Disconnect").empty()) << "a disconnect is not answered";
    }
}

// The first call decides the reason and later ones are ignored: the second asks for a generic
// error, yet 1 is both sent and reported. From the first call on, input is refused with false
// although the transport has not finished closing.
TEST(Session, DisconnectTellsTheServerOnceAndReportsTheEndAfterTheClose) {
    Rig rig;
    rig.accept();
    rig.session->disconnect(disconnect_reason::kNormal, "bye");
    rig.session->disconnect(disconnect_reason::kGenericError);
    auto sent = rig.transport->sent("Disconnect");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["fields"]["reason"], 1);
    EXPECT_EQ(rig.transport->closes(), 1);
    EXPECT_TRUE(rig.ends().empty()) << "the end came before the transport closed";
    EXPECT_FALSE(rig.session->send(Key{0x1E, Key::kDown}));
    // Only now does the transport report its close, and that is what releases the "ended" event.
    rig.finishClose();
    auto ended = rig.delegate->events("ended");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0]["reason"], 1);
    EXPECT_EQ(ended[0]["origin"], static_cast<int>(SessionEnd::Origin::local));
}

TEST(Session, PingsOnItsIntervalAnswersPingsAndMeasuresTheRoundTrip) {
    Rig rig;
    rig.accept();
    rig.clock.advance(5s);
    auto pings = rig.transport->sent("Ping");
    ASSERT_EQ(pings.size(), 1u);
    rig.clock.advance(30ms);
    // The pong returns the id and timestamp of the ping just sent. The clock moved 30 ms between
    // the two, so the round trip must come out as exactly 30 ms.
    rig.transport->deliver(Pong{pings[0]["fields"]["id"], pings[0]["fields"]["timestamp"], 0});
    ASSERT_TRUE(rig.session->latency().has_value());
    EXPECT_EQ(*rig.session->latency(), 30ms);

    rig.transport->deliver(Ping{77, 123456});
    auto pongs = rig.transport->sent("Pong");
    ASSERT_EQ(pongs.size(), 1u);
    EXPECT_EQ(pongs[0]["fields"]["id"], 77);
    EXPECT_EQ(pongs[0]["fields"]["echoTimestamp"], 123456);

    // Anything heard keeps the session alive.
    for (int i = 0; i < 6; ++i) {
        rig.clock.advance(5s);
        rig.transport->deliver(SessionStatus{6});
    }
    EXPECT_EQ(rig.session->state(), SessionState::connected);
    EXPECT_EQ(rig.transport->sent("Ping").size(), 7u);
}

// Silence is counted from what is received, not from what is sent: the pings that go out at 5 s
// and 10 s do not put off the end at 15 s. The state is then "ending", and the report waits for
// the transport to close.
TEST(Session, EndsAfterTheKeepAliveTimeOutWithTheTransportReason) {
    Rig rig;
    rig.accept();
    rig.clock.advance(14s);
    EXPECT_EQ(rig.session->state(), SessionState::connected);
    rig.clock.advance(1s);
    EXPECT_EQ(rig.session->state(), SessionState::ending);
    auto sent = rig.transport->sent("Disconnect");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["fields"]["reason"], disconnect_reason::kTransportError);
    EXPECT_EQ(sent[0]["fields"]["message"], "keep-alive time-out");
    rig.finishClose();
    auto ended = rig.delegate->events("ended");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0]["reason"], disconnect_reason::kTransportError);
    EXPECT_EQ(ended[0]["origin"], static_cast<int>(SessionEnd::Origin::timeout));
    EXPECT_EQ(ended[0]["message"], "keep-alive time-out");
    // Neither the ping timer nor the keep-alive timer may outlive the session.
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
}

// Two tiles, one raw and one compressed, fill the left and right halves of head 0, and a third
// goes to a head the sink has no buffer for. That third tile is skipped without harm to the
// session, because head 5 does stand in the layout.
TEST(Session, DrawsTilesIntoTheSinkAndAcknowledgesEachFrameAfterIt) {
    Rig rig;
    auto sink = std::make_shared<CapturingSink>();
    sink->setHead(0, 8, 4);
    rig.session->setFrameSink(sink);
    rig.accept();
    rig.layout();
    ASSERT_EQ(rig.delegate->events("layout").size(), 1u);

    Bytes left = patternPixels(4, 4, 1);
    Bytes right = patternPixels(4, 4, 2);
    TileEncoder encoder;
    // The buffer is first given the largest size the compressed data could need, then cut to the
    // length compress() returns, so that the tile carries no unused bytes.
    Bytes compressed(TileEncoder::bound(right.size()));
    compressed.resize(encoder.compress(right, compressed));
    rig.transport->deliver(FrameTile{0, FrameTile::Encoding::raw, 0, 0, 4, 4, left});
    rig.transport->deliver(FrameTile{0, FrameTile::Encoding::zstd, 4, 0, 4, 4, compressed});
    rig.transport->deliver(FrameTile{5, FrameTile::Encoding::raw, 0, 0, 4, 2, Bytes(32)}); // no buffer for head 5
    // The tiles alone must not bring an acknowledgement; it belongs to the frame and follows its
    // FrameEnd.
    EXPECT_TRUE(rig.transport->sent("FrameAck").empty());
    rig.transport->deliver(FrameEnd{1});

    const Bytes &pixels = sink->pixels(0);
    // A pixel takes 4 bytes, so a row of the 8-pixel head is 32 bytes and a row of a 4-pixel tile
    // is 16. In row 1, bytes 32 to 47 must equal the left tile's bytes 16 to 31, and bytes 48 to
    // 63 the same bytes of the right tile.
    for (std::size_t row = 0; row < 4; ++row) {
        EXPECT_EQ(
            Bytes(pixels.begin() + row * 32, pixels.begin() + row * 32 + 16),
            Bytes(left.begin() + row * 16, left.begin() + row * 16 + 16));
        EXPECT_EQ(
            Bytes(pixels.begin() + row * 32 + 16, pixels.begin() + row * 32 + 32),
            Bytes(right.begin() + row * 16, right.begin() + row * 16 + 16));
    }
    EXPECT_EQ(sink->tilesWritten, 2);
    EXPECT_EQ(sink->tilesSkipped, 1);
    // Each entry is head, x, y, width and height. The sink was asked for three areas but only two
    // were drawn, the one for head 5 being missing here.
    EXPECT_EQ(sink->drawn, (std::vector<std::array<int, 5>>{{0, 0, 0, 4, 4}, {0, 4, 0, 4, 4}}));
    EXPECT_EQ(sink->begunAreas, (std::vector<std::array<int, 5>>{{0, 0, 0, 4, 4}, {0, 4, 0, 4, 4}, {5, 0, 0, 4, 2}}));
    EXPECT_EQ(sink->framesEnded, std::vector<std::uint32_t>{1});
    auto acks = rig.transport->sent("FrameAck");
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0]["fields"]["sequence"], 1);
    EXPECT_EQ(rig.session->lastFrameSequence(), 1u);
    EXPECT_TRUE(rig.session->connectToFirstFrame().has_value());
}

// Frames of zstd tiles drawn on the session's pool, however the transport cuts them: every frame comes out whole and
// is acknowledged after it, each byte received is copied at most once (a tile lying whole in a piece is copied into
// the decoder's store for the pool, a split one only gathered there), tiles narrower than the head inflate through
// the scratch buffer and tiles as wide as it in place, and no tile is left held.
TEST(Session, DrawsEachFramesTilesOnItsPoolCopyingEveryByteAtMostOnce) {
    constexpr std::uint16_t kWidth = 128;
    constexpr std::uint16_t kHeight = 64;
    struct Case {
        const char *name;
        std::size_t piece; // 0: one message a piece
        std::uint16_t tileWidth;
    };
    const Case kCases[] = {
        {"whole messages, narrow tiles", 0, 16},
        {"pieces of 500 bytes, narrow tiles", 500, 16},
        {"byte by byte, narrow tiles", 1, 32},
        {"pieces of 500 bytes, tiles as wide as the head", 500, kWidth},
    };
    TileEncoder encoder;
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // Eight frames are sent in each case, so a window of 64 keeps the frame limit out of this
        // test, and four tile threads make the pool's use independent of the machine.
        Rig rig([](SessionConfiguration &configuration) {
            configuration.tileThreads = 4;
            configuration.frameWindow = 64;
        });
        auto sink = std::make_shared<CapturingSink>(true);
        sink->setHead(0, kWidth, kHeight);
        rig.session->setFrameSink(sink);
        rig.accept();
        HeadRecord head{0, 0, 0, kWidth, kHeight, 96, 100, true, 0, "main"};
        rig.transport->deliver(Layout{1, std::span(&head, 1)});
        for (std::uint32_t frame = 1; frame <= 8; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            // The pattern changes with the frame number, so a tile left over from the frame before
            // would show up in the comparison.
            const Bytes picture = patternPixels(kWidth, kHeight, frame * 5);
            Bytes stream;
            std::size_t dataBytes = 0;
            std::vector<Bytes> messages;
            // Tiles are 16 rows high, so the 128 by 64 head takes 32 tiles at width 16, 16 tiles
            // at width 32, and 4 at full width.
            for (std::uint16_t y = 0; y < kHeight; y += 16) {
                for (std::uint16_t x = 0; x < kWidth; x += c.tileWidth) {
                    Bytes pixels;
                    for (std::uint16_t row = y; row < y + 16; ++row) {
                        // Finds the first byte of this tile's part of the row: for row 16 and x 16
                        // that is (16 * 128 + 16) * 4 = 8256.
                        auto from = picture.begin() + (std::size_t{row} * kWidth + x) * 4;
                        pixels.insert(pixels.end(), from, from + std::size_t{c.tileWidth} * 4);
                    }
                    Bytes packed(TileEncoder::bound(pixels.size()));
                    packed.resize(encoder.compress(pixels, packed));
                    // Counts the compressed data alone, without headers or tile fields, since this
                    // is the exact number of bytes a whole message may cost in copies.
                    dataBytes += packed.size();
                    messages.push_back(
                        encodeMessage(FrameTile{0, FrameTile::Encoding::zstd, x, y, c.tileWidth, 16, packed}));
                }
            }
            messages.push_back(encodeMessage(FrameEnd{frame}));
            for (const Bytes &m : messages) {
                stream.insert(stream.end(), m.begin(), m.end());
            }
            // The counters run on through the session's life, so the cost of one frame is the
            // difference between the readings before and after it.
            const Session::CopyCounts before = rig.session->copyCounts();
            if (c.piece == 0) {
                for (const Bytes &m : messages) {
                    rig.transport->deliver(m);
                }
            } else {
                // The pieces ignore message borders, so one piece may hold several tiles or a
                // fragment of a header. The flag is true for the last piece only: it marks the end
                // of the transport's message, where a half-read message would be an error.
                for (std::size_t from = 0; from < stream.size(); from += c.piece) {
                    const std::size_t n = std::min(c.piece, stream.size() - from);
                    rig.transport->deliver(
                        std::span<const std::byte>(stream).subspan(from, n), from + n == stream.size());
                }
            }
            const Session::CopyCounts after = rig.session->copyCounts();
            // Both lists grow over the whole case, so after frame n they must hold n entries: each
            // frame was ended and acknowledged by the time its last byte was delivered.
            ASSERT_EQ(sink->framesEnded.size(), frame);
            ASSERT_EQ(rig.transport->sent("FrameAck").size(), frame);
            EXPECT_EQ(sink->pixels(0), picture);
            EXPECT_EQ(sink->tilesHeld(), 0);
            if (c.piece == 0) {
                EXPECT_EQ(after.messageBytes - before.messageBytes, dataBytes) << "only the tiles' data, once";
            } else {
                EXPECT_LE(after.messageBytes - before.messageBytes, stream.size()) << "a byte was copied twice";
            }
            // Narrow tiles pass through the scratch buffer, so each pixel is copied once, 128 * 64
            // * 4 = 32768 bytes a frame. Tiles as wide as the head are inflated in place and copy
            // none.
            EXPECT_EQ(after.pixelBytes - before.pixelBytes, c.tileWidth == kWidth ? 0u : picture.size());
        }
        EXPECT_TRUE(rig.ends().empty());
    }
}

// Left to the session, the tile threads follow the processors the process may use (its affinity), not the machine's:
// a client pinned to one processor draws each tile on the transport's thread as it comes, one given two draws them on
// its pool.
TEST(Session, CountsTheProcessorsItMayUseForItsTileThreads) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // The processors are listed by number because the allowed ones need not start at 0 or lie side
    // by side; pinning the thread to numbers taken from this list keeps it within what the process
    // already has.
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            processors.push_back(cpu);
        }
    }
    struct Case {
        const char *name;
        std::size_t processors;
        bool onThePool;
    };
    const Case kCases[] = {
        {"one processor", 1, false},
        {"two processors", 2, true},
    };
    TileEncoder encoder;
    const Bytes pixels = patternPixels(8, 4, 3);
    Bytes packed(TileEncoder::bound(pixels.size()));
    packed.resize(encoder.compress(pixels, packed));
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        if (processors.size() < c.processors) {
            continue; // this machine lends fewer
        }
        // The sink lives outside the thread so its contents can be checked after the session is
        // gone. The join below makes the thread's writes visible here.
        auto sink = std::make_shared<CapturingSink>(true);
        sink->setHead(0, 8, 4);
        // A thread of the test's own, pinned as a process would be, makes the session and is its transport's.
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < c.processors; ++i) {
                CPU_SET(processors[i], &set);
            }
            // The thread must be pinned before Rig is made, because the session has to find the
            // narrowed set when it settles its thread count. A failed assertion here leaves only
            // the lambda, and the checks after the join still run.
            ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof set, &set), 0);
            // Zero leaves the number of tile threads to the session.
            Rig rig([](SessionConfiguration &configuration) { configuration.tileThreads = 0; });
            rig.session->setFrameSink(sink);
            rig.accept();
            rig.layout();
            rig.transport->deliver(FrameTile{0, FrameTile::Encoding::zstd, 0, 0, 8, 4, packed});
            rig.transport->deliver(FrameEnd{1});
            EXPECT_EQ(sink->framesEnded, std::vector<std::uint32_t>{1});
            EXPECT_TRUE(rig.ends().empty());
        }).join();
        EXPECT_EQ(sink->pixels(0), pixels);
        // The two counters tell the paths apart: with one processor the tile counts as written and
        // none as ended, with two it is the other way round. The pixels must be the same in both
        // cases.
        EXPECT_EQ(sink->tilesEnded.load(), c.onThePool ? 1 : 0) << "drawn on the pool";
        EXPECT_EQ(sink->tilesWritten, c.onThePool ? 0 : 1) << "drawn on the transport's thread";
    }
}

// With sends refused, frames 1 and 2 stay unacknowledged and fill the window of 2 while the
// session remains connected. Frame 3 is the first past it and ends the session with a protocol
// error.
TEST(Session, AFrameTheTransportCouldNotAcknowledgeCountsAgainstTheWindow) {
    Rig rig; // window 2
    rig.accept();
    rig.layout();
    rig.transport->refuseSends = true;
    rig.transport->deliver(FrameEnd{1});
    rig.transport->deliver(FrameEnd{2});
    EXPECT_EQ(rig.session->state(), SessionState::connected);
    rig.transport->deliver(FrameEnd{3});
    rig.transport->refuseSends = false;
    rig.finishClose();
    auto ended = rig.delegate->events("ended");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0]["reason"], disconnect_reason::kProtocolError);
    EXPECT_EQ(ended[0]["message"], "FrameEnd: past the frame window");
}

// Bytes the session gets after |setup|, and the text its end must carry.
struct SessionMalformedCase {
    const char *name;
    int setup; // 0: hello sent; 1: accepted; 2: accepted with the layout and a sink
    Bytes bytes;
    const char *message;
};

// The cases assume the heads of kHeads and a session that has seen no frame, so the first FrameEnd
// must carry 1 and a 2 is out of order. The expected texts are compared whole, not in part.
std::vector<SessionMalformedCase> sessionMalformedCases() {
    Bytes ping = encodeMessage(Ping{1, 2});
    Bytes pixels16 = patternPixels(2, 2);
    WireBytes layoutBad;
    // The name is the single byte 0xFF, which cannot occur in UTF-8. All that stands before it
    // must be readable, otherwise the error would name another field than the name of head 0.
    layoutBad.u32(0).u16(1).u16(0).u32(0).u32(0).u32(8).u32(4).u32(0).u16(0).u8(0).u8(0).text16("\xFF");
    // Some numbers behind the cases: type 0x0300 is 768 in decimal; a 2 by 2 tile at (7, 3)
    // reaches (9, 5) on a head of 8 by 4; a tile of 2 by 2 pixels needs 16 bytes, while the
    // hand-made frames yield 12 and 20; and x 4 is one past the last column of head 5, which is 4
    // wide. Head 1 is unknown because the ids are 0 and 5.
    return {
        {"short header", 1, Bytes(ping.begin(), ping.begin() + 5), "the transport's message ended inside a header"},
        {"payload over 16 MiB",
         1,
         WireBytes().u16(0x0062).u16(1).u16(0).u16(0).u32(limits::kMaxPayloadSize + 1).bytes(),
         "a payload over 16 MiB"},
        {"unknown type", 1, WireBytes::message(0x0300, WireBytes()), "message type 768 is not defined"},
        {"unknown channel", 1, encodeMessage(ChannelData{3, pixels16}), "ChannelData: the channel is not open"},
        {"status of a channel never opened",
         1,
         encodeMessage(ChannelStatus{9, ChannelStatus::Status::opened}),
         "ChannelStatus: a channel the client never opened"},
        {"rectangle outside its head",
         2,
         encodeMessage(FrameTile{0, FrameTile::Encoding::raw, 7, 3, 2, 2, pixels16}),
         "FrameTile: the rectangle is outside its head"},
        {"tile of a head not in the layout",
         2,
         encodeMessage(FrameTile{1, FrameTile::Encoding::raw, 0, 0, 2, 2, pixels16}),
         "FrameTile: no such head in the layout"},
        {"tile inflating to the wrong size",
         2,
         encodeMessage(FrameTile{0, FrameTile::Encoding::zstd, 0, 0, 2, 2, handMadeZstdFrame(16, {12})}),
         "FrameTile.data: does not inflate to its pixels"},
        {"tile inflating past its size",
         2,
         encodeMessage(FrameTile{0, FrameTile::Encoding::zstd, 0, 0, 2, 2, handMadeZstdFrame(16, {16, 4})}),
         "FrameTile.data: does not inflate to its pixels"},
        {"bad UTF-8 name", 1, WireBytes::message(0x0022, layoutBad), "Layout.heads[0].name: not UTF-8"},
        {"cursor outside its head", 2, encodeMessage(CursorPosition{5, 4, 0}), "CursorPosition: outside its head"},
        {"frame out of order", 2, encodeMessage(FrameEnd{2}), "FrameEnd: out of order"},
        {"second hello", 1, encodeMessage(ServerHello{}), "ServerHello: not in a running session"},
        {"status before the hello", 0, encodeMessage(SessionStatus{1}), "SessionStatus: before the server's hello"},
    };
}

// The outcome must not depend on where the bytes are split or on which thread draws the tiles. A
// fresh session is used for each cut, since the first error ends it; cut 0 delivers everything in
// one piece.
TEST(Session, EndsWithAProtocolErrorForEveryMalformedMessageSplitAtEveryByte) {
    for (const auto &c : sessionMalformedCases()) {
        for (const bool parallel : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (parallel ? ", tiles drawn on the pool" : ""));
            for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
                SCOPED_TRACE("cut at " + std::to_string(cut));
                Rig rig([](SessionConfiguration &configuration) { configuration.tileThreads = 4; });
                auto sink = std::make_shared<CapturingSink>(parallel);
                if (c.setup >= 1) {
                    rig.accept();
                }
                if (c.setup >= 2) {
                    sink->setHead(0, 8, 4);
                    rig.session->setFrameSink(sink);
                    rig.layout();
                }
                std::span<const std::byte> all(c.bytes);
                if (cut > 0) {
                    rig.transport->deliver(all.first(cut), false);
                }
                // The end of the message is marked here and not on the first piece, so a split by
                // itself is no error. The short header is found out only through this mark.
                rig.transport->deliver(all.subspan(cut), true);
                // A tile drawn on the pool is known to be bad once the next message that is not a tile has come.
                rig.transport->deliver(Ping{9, 9});
                rig.finishClose();
                auto sent = rig.transport->sent("Disconnect");
                ASSERT_EQ(sent.size(), 1u);
                EXPECT_EQ(sent[0]["fields"]["reason"], disconnect_reason::kProtocolError);
                EXPECT_EQ(sent[0]["fields"]["message"], std::string(c.message));
                // Read through ends() because the case sent before the hello is reported as
                // "failed" and the others as "ended".
                auto ends = rig.ends();
                ASSERT_EQ(ends.size(), 1u);
                EXPECT_EQ(ends[0]["reason"], disconnect_reason::kProtocolError);
                EXPECT_EQ(ends[0]["origin"], static_cast<int>(SessionEnd::Origin::protocol));
                EXPECT_EQ(sink->tilesHeld(), 0) << "a tile's buffer stayed held";
                if (c.bytes.size() > 200) {
                    break; // the 16 MiB header: its cut points are the same twelve as any other's
                }
            }
        }
    }
}

// A close at a message border would be the transport's doing, but here 7 bytes of a message are
// still waiting for the rest, so the session must report a protocol error. The session did not ask
// for this close, hence deliverClose() directly and not finishClose().
TEST(Session, AConnectionThatClosesInsideAMessageEndsWithAProtocolError) {
    Rig rig;
    rig.accept();
    Bytes ping = encodeMessage(Ping{1, 2});
    rig.transport->deliver(std::span<const std::byte>(ping).first(7), false);
    rig.transport->deliverClose();
    auto ended = rig.delegate->events("ended");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0]["reason"], disconnect_reason::kProtocolError);
}

// A channel is opened by the client, becomes usable once the server's status says so, and never
// comes back after it is closed or refused. Ids count up from 1, and the attempt before the hello
// uses none up, as the first real channel still gets 1.
TEST(Session, CustomChannelsOpenCarryMessagesBothWaysAndCloseForGood) {
    Rig rig;
    EXPECT_FALSE(rig.session->openChannel("kalvor", "KalvorMessageChannel").has_value()) << "opened before the hello";
    rig.accept();
    auto id = rig.session->openChannel("kalvor", "KalvorMessageChannel");
    ASSERT_EQ(id, 1);
    auto opens = rig.transport->sent("ChannelOpen");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0]["fields"]["namespace"], "kalvor");
    EXPECT_EQ(opens[0]["fields"]["name"], "KalvorMessageChannel");
    const std::array<std::byte, 3> hello{std::byte{'h'}, std::byte{'i'}, std::byte{0}};
    EXPECT_FALSE(rig.session->sendChannelMessage(*id, hello)) << "sent before the server opened it";

    rig.transport->deliver(ChannelStatus{*id, ChannelStatus::Status::opened});
    EXPECT_EQ(rig.session->channelState(*id), ChannelState::open);
    EXPECT_TRUE(rig.session->sendChannelMessage(*id, hello));
    auto data = rig.transport->sent("ChannelData");
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0]["channel"], *id);
    // The recorded data is hexadecimal: "h" is 68, "i" is 69, and the zero byte at the end must be
    // carried as well.
    EXPECT_EQ(data[0]["fields"]["data"], "686900");
    rig.transport->deliver(ChannelData{*id, hello});

    EXPECT_TRUE(rig.session->closeChannel(*id));
    rig.transport->deliver(ChannelData{*id, hello}); // crossed the close: dropped
    rig.transport->deliver(ChannelStatus{*id, ChannelStatus::Status::closed});
    EXPECT_FALSE(rig.session->sendChannelMessage(*id, hello));
    EXPECT_FALSE(rig.session->closeChannel(*id));

    // The server may refuse one, or close an open one on its own; ids are not used again.
    auto refused = rig.session->openChannel("kalvor", "Other");
    ASSERT_EQ(refused, 2);
    rig.transport->deliver(ChannelStatus{*refused, ChannelStatus::Status::refused});
    auto third = rig.session->openChannel("kalvor", "KalvorMessageChannel");
    ASSERT_EQ(third, 3);
    rig.transport->deliver(ChannelStatus{*third, ChannelStatus::Status::opened});
    rig.transport->deliver(ChannelStatus{*third, ChannelStatus::Status::closed});
    EXPECT_FALSE(rig.session->sendChannelMessage(*third, hello));

    // This is the delegate's whole record in order, so one event too many fails the test. There is
    // a single message event because the data that crossed the close was dropped. Status 0 means
    // opened, 1 closed and 2 refused.
    std::vector<nlohmann::json> want{
        {{"event", "accepted"}, {"capabilities", capabilities::kAll}},
        {{"event", "channel"}, {"id", 1}, {"status", 0}},
        {{"event", "message"}, {"id", 1}, {"data", "686900"}},
        {{"event", "channel"}, {"id", 1}, {"status", 1}},
        {{"event", "channel"}, {"id", 2}, {"status", 2}},
        {{"event", "channel"}, {"id", 3}, {"status", 0}},
        {{"event", "channel"}, {"id", 3}, {"status", 1}},
    };
    EXPECT_EQ(rig.delegate->events(), want);
    EXPECT_EQ(rig.session->state(), SessionState::connected);
}

// A channel counts against the ceiling from the moment it is asked for, as a and b fill both
// places before the server has answered. A refusal gives the place back.
TEST(Session, KeepsItsChannelsUnderTheirCeiling) {
    Rig rig([](SessionConfiguration &c) { c.maxChannels = 2; });
    rig.accept();
    auto a = rig.session->openChannel("n", "a");
    auto b = rig.session->openChannel("n", "b");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(rig.session->openChannel("n", "c").has_value());
    rig.transport->deliver(ChannelStatus{*a, ChannelStatus::Status::refused});
    EXPECT_TRUE(rig.session->openChannel("n", "c").has_value());
    // Channels b and c fill the ceiling again at this point, yet the overlong name throws instead
    // of giving an empty result: the arguments are checked before the ceiling.
    EXPECT_THROW((void)rig.session->openChannel("n", std::string(65, 'x')), std::invalid_argument);

    Rig without;
    without.accept(capabilities::kAll & ~capabilities::kCustomChannels);
    EXPECT_FALSE(without.session->openChannel("n", "a").has_value()) << "the server agreed no channels";
}

// There are two ways to fail. False means the message could not go out now, because the session is
// not connected or the transport refused it; an exception means the caller passed something a
// client may not send this way, whatever the state of the connection.
TEST(Session, SendsInputOnlyWhenConnectedAndOnlyWhatTheClientSends) {
    Rig rig;
    EXPECT_FALSE(rig.session->send(Key{0x1E, Key::kDown}));
    rig.accept();
    EXPECT_TRUE(rig.session->send(Key{0x1E, Key::kDown}));
    EXPECT_TRUE(rig.session->send(PointerAbsolute{0, 100, 200, pointer_buttons::kLeft}));
    EXPECT_TRUE(rig.session->send(LayoutRequest{1, kHeads}));
    EXPECT_TRUE(rig.session->send(ExtensionData{"renewed-token"}));
    EXPECT_EQ(rig.transport->sent("Key").size(), 1u);
    EXPECT_EQ(rig.transport->sent("LayoutRequest")[0]["fields"]["heads"].size(), 2u);
    EXPECT_THROW((void)rig.session->send(Ping{1, 2}), std::invalid_argument);
    EXPECT_THROW((void)rig.session->send(FrameAck{1}), std::invalid_argument);
    EXPECT_THROW((void)rig.session->send(Layout{1, kHeads}), std::invalid_argument);
    // The message type is allowed here, so it is the value of a field that is turned down.
    EXPECT_THROW((void)rig.session->send(Key{0x90, 0}), std::invalid_argument);
    rig.transport->refuseSends = true;
    EXPECT_FALSE(rig.session->send(Key{0x1E, 0}));
}

TEST(Session, ReportsIdleWarningsAndTheirWithdrawal) {
    Rig rig;
    rig.accept();
    rig.transport->deliver(IdleWarning{true, 60});
    rig.transport->deliver(IdleWarning{false, 0});
    auto idle = rig.delegate->events("idle");
    ASSERT_EQ(idle.size(), 2u);
    EXPECT_EQ(idle[0]["secondsLeft"], 60);
    EXPECT_EQ(idle[1]["warning"], false);

    // Without the agreed capability the same warning is a breach of the protocol and ends the
    // session instead of reaching the delegate.
    Rig without;
    without.accept(capabilities::kAll & ~capabilities::kIdleWarnings);
    without.transport->deliver(IdleWarning{true, 60});
    without.finishClose();
    ASSERT_EQ(without.ends().size(), 1u);
    EXPECT_EQ(without.ends()[0]["reason"], disconnect_reason::kProtocolError);
}

TEST(Session, WritesNoSecretIntoWhatItSendsBesideTheHello) {
    Rig rig;
    rig.accept();
    // Frame 5 is out of order as the first frame, so the session must send a Disconnect with a
    // text of its own; that gives the search below an error message to look through.
    rig.transport->deliver(encodeMessage(FrameEnd{5}));
    rig.finishClose();
    for (const auto &m : rig.transport->sent()) {
        // The hello has to carry the token and the extension data, so it is left out. Both values
        // hold the word searched for, and one search covers them both.
        if (m["type"] == "ClientHello") {
            continue;
        }
        std::string text = m.dump();
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }
    for (const auto &e : rig.delegate->events()) {
        EXPECT_EQ(e.dump().find("secret"), std::string::npos) << e.dump();
    }
}

} // namespace

// The same CursorVisibility is passed on in one session and ends the other, so the protocol chosen
// in the configuration decides and not the capabilities, which both sessions agree alike.
TEST(Session, TakesPCoIPsOwnMessagesInAPCoIPSessionOnly) {
    Rig pcoip([](SessionConfiguration &c) { c.protocol = ProtocolKind::pcoip; });
    pcoip.accept();
    pcoip.transport->deliver(ConnectionState{ConnectionState::State::reconnecting});
    Bytes planes(128);
    pcoip.transport->deliver(PcoipCursor{1, 0, 0, 16, 16, 1, 1, planes});
    pcoip.transport->deliver(CursorVisibility{false});
    EXPECT_EQ(pcoip.delegate->events("connection").at(0)["state"], 3);
    EXPECT_EQ(pcoip.delegate->events("pcoipCursor").at(0)["bytes"], 128);
    EXPECT_EQ(pcoip.delegate->events("visibility").at(0)["visible"], false);
    EXPECT_TRUE(pcoip.ends().empty());

    Rig mivo;
    mivo.accept();
    mivo.transport->deliver(CursorVisibility{false});
    mivo.finishClose();
    ASSERT_EQ(mivo.ends().size(), 1u);
    EXPECT_EQ(mivo.ends()[0]["reason"], disconnect_reason::kProtocolError);
    EXPECT_TRUE(mivo.delegate->events("visibility").empty());
}

namespace {

// The client offers all device capabilities and the server agrees only to printing. The two
// directions differ for a device that was not agreed: sending returns false and leaves the session
// running, while receiving ends it with a protocol error.
TEST(Session, DeviceMessagesTravelOnlyUnderTheirAgreedCapability) {
    Rig rig([](SessionConfiguration &c) { c.capabilities = capabilities::kAll | capabilities::kDevices; });
    rig.accept(capabilities::kAll | capabilities::kPrinter);
    EXPECT_TRUE(rig.session->send(PrintRequest{1, PrintRequest::Action::fetch, "doc"}));
    EXPECT_FALSE(rig.session->send(SmartcardAttach{true})); // not agreed: nothing goes out
    EXPECT_EQ(rig.transport->sent().back()["type"], "PrintRequest");
    rig.transport->deliver(PrintJob{"doc-2"});
    const auto devices = rig.delegate->events("device");
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["type"], "PrintJob");
    rig.transport->deliver(SmartcardStatus{2});
    rig.finishClose();
    ASSERT_EQ(rig.ends().size(), 1u);
    EXPECT_EQ(rig.ends()[0]["reason"], disconnect_reason::kProtocolError);
    // Still the print job alone: the smartcard message ended the session without being passed on.
    EXPECT_EQ(rig.delegate->events("device").size(), 1u);
}

} // namespace
