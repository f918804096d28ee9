// The encoder and the encoder stream over a fake signer: the initial request, the events and the closing message,
// reads of any count against 25-byte messages, failures that give back what the read had gathered; the encoder's
// bytes read back by our decoder and by the C runtime's message parser.
#include "clientruntime/StreamError.h"
#include "clientruntime/eventstream/DefaultMessageDecoder.h"
#include "clientruntime/eventstream/DefaultMessageDecoderStream.h"
#include "clientruntime/eventstream/DefaultMessageEncoder.h"
#include "clientruntime/eventstream/DefaultMessageEncoderStream.h"

#include "support/PiecesStream.h"

#include "runtimekit/Allocator.h"

#include "platform/async/SyncWait.h"

#include <tazu/common/array_list.h>
#include <tazu/event-stream/event_stream.h>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace clientruntime::eventstream::encodertest {
namespace {

using platform::async::syncWait;
using Source = AsyncThrowingStream<std::string>;

// These tests run an encoder stream over a hand-fed event source and compare its output with bytes
// framed separately by a fresh encoder. Events enter through a producer, are marshalled, pass the
// fake signer and come out framed, either message by message through the iterator or cut to a
// count through the read calls. The signer is shared with the stream, so a test can make the
// closing message fail and see what was signed. The last test leaves the stream aside and checks
// one encoded message with two independent parsers.
constexpr std::size_t kLargest = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());

// Signs a message as it is and closes with a 9-byte payload, so every framed message here is 25 bytes; the closing
// message fails as often as asked first.
class FakeSigner final : public MessageSigner {
public:
    // Records the payload as text in call order and returns the message unchanged, so the expected
    // bytes can be computed without any signature.
    platform::async::Task<Message> sign(Message message) override {
        signedPayloads.emplace_back(message.payload.begin(), message.payload.end());
        co_return message;
    }
    // Counts the failure down before throwing, so with emptyFailures at 1 the first call throws
    // and the second returns the closing message.
    platform::async::Task<Message> signEmpty() override {
        if (emptyFailures > 0) {
            --emptyFailures;
            throw std::runtime_error("signer down");
        }
        co_return closing();
    }
    // Static, so that expected values can be built without a signer at hand.
    static Message closing() { return {{}, Data(9, 'Z')}; }

    std::vector<std::string> signedPayloads;
    int emptyFailures = 0;
};

// Puts the event's bytes in the payload and adds no headers. A 9-character event such as
// "event-001" therefore frames to the same 25 bytes as the closing message: 9 of payload and 16 of
// framing.
Message marshal(const std::string &event) {
    return {{}, Data(event.begin(), event.end())};
}

// Uses a new encoder for each call, so the expected bytes cannot depend on anything the stream's
// own encoder has already done.
Data framed(const Message &message) {
    return DefaultMessageEncoder().encode(message);
}

// Joins the separately framed events in order, followed by the closing message: one event gives 50
// bytes, three give 100.
Data framedAll(const std::vector<std::string> &events, bool withClosing = true) {
    Data all;
    for (const std::string &event : events) {
        const Data bytes = framed(marshal(event));
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    if (withClosing) {
        const Data bytes = framed(FakeSigner::closing());
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

// Holds the ends a test needs: the producer to feed or fail the source, the signer the stream also
// uses, and the stream itself.
struct Body {
    Source::Producer producer;
    std::shared_ptr<FakeSigner> signer;
    std::shared_ptr<DefaultMessageEncoderStream<std::string>> stream;
};

// Leaves the source open and empty. The caller must finish the producer before reading to the end,
// or the read would wait for more events.
Body body(std::optional<Message> initialRequest = std::nullopt) {
    auto [source, producer] = Source::make();
    auto signer = std::make_shared<FakeSigner>();
    auto stream = std::make_shared<DefaultMessageEncoderStream<std::string>>(
        source, std::make_shared<DefaultMessageEncoder>(), marshal, signer, std::move(initialRequest));
    return {producer, signer, stream};
}

TEST(MessageEncoderStream, SendsTheInitialRequestTheEventsAndAClosingMessage) {
    {
        // A source that finishes without events still yields the closing message, and only then
        // the end.
        Body empty = body();
        empty.producer.finish();
        auto iterator = empty.stream->makeAsyncIterator();
        EXPECT_EQ(syncWait(iterator.next()), framed(FakeSigner::closing()));
        EXPECT_EQ(syncWait(iterator.next()), std::nullopt);
    }
    // Nothing has been yielded when the first message is asked for, so a stream that waited for
    // the source before sending the initial request would hang here.
    Body withInitial = body(marshal("initial!!"));
    auto iterator = withInitial.stream->makeAsyncIterator();
    EXPECT_EQ(syncWait(iterator.next()), framed(marshal("initial!!"))) << "before any event";
    withInitial.producer.yield("event-001");
    withInitial.producer.yield("event-002");
    // The error is queued behind the two events: both are still delivered, and the third call
    // throws.
    withInitial.producer.finish(std::make_exception_ptr(std::runtime_error("source failed")));
    EXPECT_EQ(syncWait(iterator.next()), framed(marshal("event-001")));
    EXPECT_EQ(syncWait(iterator.next()), framed(marshal("event-002")));
    EXPECT_THROW((void)syncWait(iterator.next()), std::runtime_error) << "no closing message from that call";
    // The initial request goes through sign like an event, and ahead of them. A closing message
    // would not show in this list, since signEmpty records nothing.
    EXPECT_EQ(withInitial.signer->signedPayloads, (std::vector<std::string>{"initial!!", "event-001", "event-002"}));

    Body retried = body();
    // One failure: the first call throws, the next asks the signer again and gets the message, and
    // the third reports the end.
    retried.signer->emptyFailures = 1;
    retried.producer.finish();
    auto again = retried.stream->makeAsyncIterator();
    EXPECT_THROW((void)syncWait(again.next()), std::runtime_error);
    EXPECT_EQ(syncWait(again.next()), framed(FakeSigner::closing())) << "the closing message tried again";
    EXPECT_EQ(syncWait(again.next()), std::nullopt);
}

TEST(MessageEncoderStream, ReadsCutMessagesAtAnyCount) {
    Body b = body();
    for (const char *event : {"event-001", "event-002", "event-003"}) {
        b.producer.yield(event);
    }
    b.producer.finish();
    const Data all = framedAll({"event-001", "event-002", "event-003"});
    // The counts below rest on this size, so the test stops here if the framing ever changes.
    ASSERT_EQ(framed(marshal("event-001")).size(), 25u);
    // A count of zero gives no data, although messages are waiting, and leaves the position alone.
    EXPECT_EQ(syncWait(b.stream->readAsync(0)), std::nullopt);
    EXPECT_EQ(b.stream->position(), 0);
    Data read;
    // The third read takes bytes 20 to 29 and so crosses from the first message, which ends at 25,
    // into the second.
    for (int i = 1; i <= 3; ++i) {
        std::optional<Data> piece = syncWait(b.stream->readAsync(10));
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->size(), 10u);
        read.insert(read.end(), piece->begin(), piece->end());
        EXPECT_EQ(b.stream->position(), 10 * i);
    }
    // Two messages were pulled, 50 bytes, and 30 handed out. The third message has not been added
    // to the buffer.
    EXPECT_EQ(b.stream->buffer().size(), 20u) << "the rest of the second message waits";
    // Neither call drops buffered or pending data, and the error given to closeWithError does not
    // surface in the reads that follow.
    b.stream->close();
    b.stream->closeWithError(std::make_exception_ptr(std::runtime_error("ignored")));
    // Adding this count to the position of 30 or to the 20 buffered bytes would pass the range of
    // int64, so the read must cope without such a sum overflowing. It returns the remaining 70
    // bytes.
    std::optional<Data> rest = syncWait(b.stream->readAsync(kLargest));
    ASSERT_TRUE(rest) << "the largest count reads what there is";
    read.insert(read.end(), rest->begin(), rest->end());
    EXPECT_EQ(read, all);
    EXPECT_EQ(syncWait(b.stream->readAsync(10)), std::nullopt);

    Body whole = body();
    whole.producer.yield("event-001");
    whole.producer.finish();
    EXPECT_EQ(syncWait(whole.stream->readToEndAsync()), framedAll({"event-001"}));
    // At the end readToEndAsync gives empty data, whereas readAsync gives no value.
    EXPECT_EQ(syncWait(whole.stream->readToEndAsync()), Data()) << "nothing left";
    EXPECT_THROW(whole.stream->seek(0), StreamError);
}

// A failure hands out nothing: what the read had gathered goes back, the position with it, for the next read.
TEST(MessageEncoderStream, AFailedReadGivesBackWhatItGathered) {
    // Both ways of reading have to restore their state, so the same sequence runs once for each.
    for (bool toEnd : {false, true}) {
        SCOPED_TRACE(toEnd ? "readToEndAsync" : "readAsync");
        Body b = body();
        b.producer.yield("event-001");
        b.producer.yield("event-002");
        b.producer.finish(std::make_exception_ptr(std::runtime_error("source failed")));
        // Takes 5 bytes of the first message, which leaves 20 in the buffer before the failing
        // read.
        std::optional<Data> first = syncWait(b.stream->readAsync(5));
        // This read can gather the 20 buffered bytes and the 25 of the second message before it
        // meets the source's error.
        EXPECT_THROW(
            (void)syncWait(toEnd ? b.stream->readToEndAsync() : b.stream->readAsync(1000)), std::runtime_error);
        EXPECT_EQ(b.stream->position(), 5);
        // The source's error is reported once. This read returns the 45 bytes given back and then
        // the closing message, 70 in all, which with the first 5 makes the expected 75.
        Data rest = *syncWait(b.stream->readToEndAsync());
        first->insert(first->end(), rest.begin(), rest.end());
        EXPECT_EQ(*first, framedAll({"event-001", "event-002"}));
    }
}

TEST(MessageEncoderStream, StopsTheProgramOnSynchronousUse) {
    // The threadsafe style runs the death test in a freshly started process instead of relying on
    // a bare fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Body b = body();
    // The expected text is a regular expression, so its parentheses are escaped.
    EXPECT_DEATH((void)b.stream->read(1), "read\\(upToCount:\\) is not supported by AsyncStream backed streams");
    EXPECT_DEATH((void)b.stream->readToEnd(), "readToEnd\\(\\) is not supported by AsyncStream backed streams");
    EXPECT_DEATH(b.stream->write(Data{1}), "write\\(contentsOf:\\) is not supported by AsyncStream backed streams");
}

// Every header kind through our encoder, read back by our decoder and by the C runtime's message parser.
TEST(MessageEncoder, FramesWhatBothDecodersRead) {
    // The integers are negative so that a lost sign would show, the time has a fraction that a
    // double holds exactly, and the 300-byte payload has a length that does not fit in one byte.
    const Message message{
        {{":message-type", HeaderValue(std::string("event"))},
         {"yes", HeaderValue(true)},
         {"byte", HeaderValue(std::int8_t{-1})},
         {"short", HeaderValue(std::int16_t{-2})},
         {"int", HeaderValue(std::int32_t{-3})},
         {"long", HeaderValue(std::int64_t{-4})},
         {"bytes", HeaderValue(Data{0, 1, 2})},
         {"time", HeaderValue(Instant(std::chrono::duration<double>(1440938160.25)))},
         {"id", HeaderValue(platform::foundation::Uuid::random())}},
        Data(300, 'p')};
    const Data bytes = DefaultMessageEncoder().encode(message);

    // The same bytes arrive twice, so the decoder must start afresh after a complete message and
    // report the end only after the second.
    DefaultMessageDecoderStream<Message> sequence{
        std::make_shared<testing::PiecesStream>(std::vector<Data>{bytes, bytes}),
        std::make_shared<DefaultMessageDecoder>(),
        [](const Message &m) { return m; }};
    auto iterator = sequence.makeAsyncIterator();
    EXPECT_EQ(syncWait(iterator.next()), message);
    EXPECT_EQ(syncWait(iterator.next()), message);
    EXPECT_EQ(syncWait(iterator.next()), std::nullopt);

    tazu_byte_buf buffer = tazu_byte_buf_from_array(bytes.data(), bytes.size());
    tazu_event_stream_message parsed{};
    ASSERT_EQ(tazu_event_stream_message_from_buffer(&parsed, runtimekit::processAllocator(), &buffer), 0);
    EXPECT_EQ(tazu_event_stream_message_total_length(&parsed), bytes.size());
    // Rebuilds the payload from pointer and length, so the comparison covers both.
    EXPECT_EQ(
        Data(
            tazu_event_stream_message_payload(&parsed),
            tazu_event_stream_message_payload(&parsed) + tazu_event_stream_message_payload_len(&parsed)),
        message.payload);
    tazu_array_list headers;
    ASSERT_EQ(tazu_event_stream_headers_list_init(&headers, runtimekit::processAllocator()), 0);
    ASSERT_EQ(tazu_event_stream_message_headers(&parsed, &headers), 0);
    // Must hold before the loop, which indexes the parsed list, the message's headers and
    // kWireKinds with the same counter.
    ASSERT_EQ(tazu_array_list_length(&headers), message.headers.size());
    // Listed in the order of the message's headers: 7 for the text, 0 for the true value, 2 to 5
    // for the integers by rising width, then bytes, time and id. A header added above needs its
    // entry here at the same place.
    const int kWireKinds[] = {7, 0, 2, 3, 4, 5, 6, 8, 9};
    for (std::size_t i = 0; i < message.headers.size(); ++i) {
        tazu_event_stream_header_value_pair *header = nullptr;
        ASSERT_EQ(tazu_array_list_get_at_ptr(&headers, reinterpret_cast<void **>(&header), i), 0);
        // The name is taken by its length, not up to a terminator.
        EXPECT_EQ(std::string(header->header_name, header->header_name_len), message.headers[i].name);
        EXPECT_EQ(static_cast<int>(header->header_value_type), kWireKinds[i]) << "the kind on the wire";
    }
    // The header list and the parsed message are set up separately, so each has its own clean-up
    // call.
    tazu_event_stream_headers_list_cleanup(&headers);
    tazu_event_stream_message_clean_up(&parsed);
}

} // namespace
} // namespace clientruntime::eventstream::encodertest
