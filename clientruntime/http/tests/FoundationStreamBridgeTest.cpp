/*
 * Moves bytes from a MemoryStream through a FoundationStreamBridge to a Puller that drains the
 * bridge's body, and checks both ends. A transfer test builds a Bridged, makes the puller, waits
 * for open() and then pulls until the end, an error or a byte limit. The bridge reads its source
 * in pieces no larger than its buffer and reads again only when that buffer has been written out,
 * which the onRead hooks assert. Failures show twice, as a status on the body and as an exception
 * kept by the bridge.
 */
#include "clientruntime/FoundationStreamBridge.h"

#include "clientruntime/ByteStreamError.h"
#include "clientruntime/StandardLogAgent.h"

#include "support/EngineTestSupport.h"
#include "support/RecordingTelemetry.h"

#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

namespace {

using namespace clientruntime;
using ::testsupport::MemoryStream;
using ::testsupport::pattern;
using ::testsupport::Puller;
using ::testsupport::RecordedLog;
using Status = platform::net::UrlBodyProvider::Status;

// Keeps the source and the telemetry recorder next to the bridge, so a test can look at what the
// bridge asked for and reported. Without a bound, the first test expects the bound pair to take
// the size 16384, the same as the default buffer.
struct Bridged {
    std::shared_ptr<MemoryStream> stream;
    std::shared_ptr<::testsupport::RecordingTelemetry> recording =
        std::make_shared<::testsupport::RecordingTelemetry>();
    std::shared_ptr<FoundationStreamBridge> bridge;

    explicit Bridged(
        std::shared_ptr<MemoryStream> s, std::size_t bridgeSize = 16384, std::optional<std::size_t> bound = {})
        : stream(std::move(s)) {
        // The parameter s has been moved from by now, so the bridge must be given the member. The
        // recorder is already made, since default member initialisers run before this body.
        bridge = FoundationStreamBridge::create(
            stream,
            bridgeSize,
            bound,
            std::make_shared<StandardLogAgent>("URLSessionHTTPClient"),
            std::make_shared<HttpTelemetry>("URLSessionHTTPClient", recording),
            "localhost:8443");
    }
    // Adds up the separate byte counts and checks the server address on each one. With nothing
    // recorded the sum is 0, which is what the empty body expects.
    std::int64_t bytesSent() const {
        std::int64_t sum = 0;
        for (const auto &value : recording->valuesOf("wrenfold.client.http.bytes_sent")) {
            EXPECT_EQ(value.attributes->get(AttributeKey<std::string>("server.address")), "localhost:8443");
            sum += std::get<std::int64_t>(value.value);
        }
        return sum;
    }
};

TEST(FoundationStreamBridge, MovesBodiesOfEverySizeInPiecesOfAtMostItsBuffer) {
    // The sizes sit just below, at and just above one buffer: 16385 bytes take two reads, and a
    // third finds the end. 64 << 20 bytes fill 4096 buffers exactly.
    for (std::size_t size :
         {std::size_t{0},
          std::size_t{1},
          std::size_t{16383},
          std::size_t{16384},
          std::size_t{16385},
          std::size_t{64} << 20}) {
        SCOPED_TRACE(size);
        const Data bytes = pattern(size);
        Bridged bridged(std::make_shared<MemoryStream>(bytes));
        // A read only once everything read before has been written.
        bridged.stream->onRead = [&] { EXPECT_TRUE(bridged.bridge->buffer().empty()); };
        EXPECT_EQ(bridged.bridge->boundStreamBufferSize(), 16384u);
        Puller puller(bridged.bridge->body());
        platform::async::syncWait(bridged.bridge->open());
        auto outcome = puller.pull();
        EXPECT_EQ(outcome.last, Status::end);
        EXPECT_TRUE(outcome.bytes == bytes);
        EXPECT_LE(bridged.stream->largestAsk.load(), 16384u);
        // One read a full buffer, and one that finds the end (the empty stream's only one).
        EXPECT_EQ(bridged.stream->reads.load(), static_cast<int>((size + 16383) / 16384) + 1);
        EXPECT_EQ(bridged.bytesSent(), static_cast<std::int64_t>(size));
    }
}

TEST(FoundationStreamBridge, KeepsAPartlyWrittenTailAndWritesItFirst) {
    // Pieces of 16 bytes into a pair that holds 10: every piece is written in two or more steps, no read between.
    const Data bytes = pattern(100);
    Bridged bridged(std::make_shared<MemoryStream>(bytes), 16, 10);
    bridged.stream->onRead = [&] { EXPECT_TRUE(bridged.bridge->buffer().empty()); };
    Puller puller(bridged.bridge->body());
    platform::async::syncWait(bridged.bridge->open());
    auto outcome = puller.pull(3);
    EXPECT_EQ(outcome.last, Status::end);
    EXPECT_TRUE(outcome.bytes == bytes);
    // 100 bytes are six pieces of 16 and one of 4, so seven reads, and the eighth finds the end.
    EXPECT_EQ(bridged.stream->reads.load(), 7 + 1);
    EXPECT_LE(bridged.stream->largestAsk.load(), 16u);
}

TEST(FoundationStreamBridge, RunsSpaceEventsThatComeTogetherOneAfterTheOther) {
    const Data bytes = pattern(200000);
    // 200000 bytes are twelve full buffers and 3392 more, so the transfer takes several steps
    // among which the extra events can fall.
    Bridged bridged(std::make_shared<MemoryStream>(bytes));
    Puller puller(bridged.bridge->body());
    platform::async::syncWait(bridged.bridge->open());
    // Space events beyond the pair's own: each is a step, and the stream's check sees no two reads at once.
    for (int i = 0; i < 20; ++i) {
        bridged.bridge->stream(static_cast<unsigned>(platform::net::StreamEvent::hasSpaceAvailable));
    }
    auto outcome = puller.pull(5000);
    EXPECT_EQ(outcome.last, Status::end);
    EXPECT_TRUE(outcome.bytes == bytes);
}

TEST(FoundationStreamBridge, LogsErrorAndUnknownEventsAndIgnoresTheOthers) {
    RecordedLog log;
    Bridged bridged(std::make_shared<MemoryStream>(pattern(10)));
    // Events 1, 2 and 16 leave no line, 8 gives the two error lines, and 6 is matched as a whole
    // number, not split into the bits 2 and 4.
    for (unsigned event : {1u, 2u, 16u, 8u, 6u}) {
        bridged.bridge->stream(event);
    }
    EXPECT_EQ(
        log.lines(),
        (std::vector<std::string>{
            "info FoundationStreamBridge: .errorOccurred event",
            "info FoundationStreamBridge: Stream error: nil",
            "info FoundationStreamBridge: Other stream event occurred: 6"}));
}

TEST(FoundationStreamBridge, StartsAgainFromTheFirstByteWhenTheSessionSendsTheBodyAgain) {
    const Data bytes = pattern(100000);
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "seekable" : "not seekable");
        Bridged bridged(std::make_shared<MemoryStream>(bytes, seekable));
        Puller puller(bridged.bridge->body());
        platform::async::syncWait(bridged.bridge->open());
        // Stopping at 40000 is past two full buffers (32768), so the source has moved well into
        // the body when the rewind comes.
        auto first = puller.pull(4096, 40000);
        ASSERT_EQ(first.bytes.size(), 40000u);
        // A source that cannot seek cannot give its first bytes again, so the rewind is refused
        // and the body ends in an error instead of going on from the middle.
        if (!seekable) {
            EXPECT_FALSE(bridged.bridge->body()->rewind());
            ASSERT_TRUE(bridged.bridge->failure());
            EXPECT_THROW(std::rethrow_exception(bridged.bridge->failure()), ByteStreamError);
            EXPECT_EQ(puller.pull().last, Status::error);
            continue;
        }
        ASSERT_TRUE(bridged.bridge->body()->rewind());
        auto again = puller.pull(4096);
        EXPECT_EQ(again.last, Status::end);
        EXPECT_TRUE(again.bytes == bytes) << "the body again from its start, " << again.bytes.size() << " bytes";
        EXPECT_FALSE(bridged.bridge->failure());
    }
}

TEST(FoundationStreamBridge, FailsTheBodyAtOnceWhenTheStreamCannotBeRead) {
    auto stream = std::make_shared<MemoryStream>(pattern(100000));
    // The failure lies on a buffer boundary at 49152, so exactly three full pieces arrive before
    // the error.
    stream->failAt = 3 * 16384;
    Bridged bridged(stream);
    Puller puller(bridged.bridge->body());
    platform::async::syncWait(bridged.bridge->open());
    auto outcome = puller.pull();
    EXPECT_EQ(outcome.last, Status::error);
    EXPECT_EQ(outcome.bytes.size(), 3u * 16384);
    EXPECT_EQ(bridged.bridge->body()->errorDescription(), "the disk went away");
    ASSERT_TRUE(bridged.bridge->failure());
    EXPECT_THROW(std::rethrow_exception(bridged.bridge->failure()), ClientError);
}

} // namespace
