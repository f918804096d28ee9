// The event-stream body step and the checksum-validating response body.
#include "clientruntime/BufferedStream.h"
#include "clientruntime/ChecksumMismatchException.h"
#include "clientruntime/ChecksumValidatingBody.h"
#include "clientruntime/EventStreamBodyMiddleware.h"
#include "clientruntime/FileHandleByteStream.h"
#include "clientruntime/RequestMessageSerializer.h"
#include "clientruntime/ValidatingBufferedStream.h"
#include "clientruntime/eventstream/DefaultMessageEncoder.h"

#include "runtimekit/Checksums.h"

#include "platform/async/SyncWait.h"
#include "platform/foundation/FileHandle.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace clientruntime::eventstreambodytest {
namespace {

using eventstream::AsyncThrowingStream;
using eventstream::Message;
using platform::async::syncWait;

// The step finds the events through the member pointer &ChatInput::events. An empty optional, as
// in ChatInput{}, is what takes it down the path that has no events.
struct ChatInput {
    std::optional<AsyncThrowingStream<std::string>> events;
};
struct ChatOutput {};

using Step = EventStreamBodyMiddleware<ChatInput, ChatOutput, std::string>;
// Checked at compile time, so a step that stops meeting the concept breaks the build before any
// test runs.
static_assert(RequestMessageSerializer<Step>);

// Copies the bytes of the event unchanged into the payload, so "one" gives a three-byte payload
// under a single ":event-type" header. The tests use it both as the step's marshalling closure and
// to build the initial message.
Message marshal(const std::string &event) {
    return {{{":event-type", eventstream::HeaderValue(std::string("Text"))}}, Data(event.begin(), event.end())};
}

// Signs by adding a ":signed" header; the closing message carries only that.
class HeaderSigner final : public eventstream::MessageSigner {
public:
    platform::async::Task<Message> sign(Message message) override {
        // Appended after the headers already there. The framing test builds its expected messages
        // in the same order and compares encoded bytes, so the two places must change together.
        message.headers.push_back({":signed", eventstream::HeaderValue(true)});
        co_return message;
    }
    platform::async::Task<Message> signEmpty() override {
        co_return Message{{{":signed", eventstream::HeaderValue(true)}}, {}};
    }
};

// Either part can be left out, which lets a test show which one the step asks for. Each call
// returns a fresh context with its own encoder and signer objects.
std::shared_ptr<Context> contextWith(bool encoder, bool signer) {
    auto context = std::make_shared<Context>();
    if (encoder) {
        eventstream::setMessageEncoder(*context, std::make_shared<eventstream::DefaultMessageEncoder>());
    }
    if (signer) {
        eventstream::setMessageSigner(*context, std::make_shared<HeaderSigner>());
    }
    return context;
}

TEST(EventStreamBody, FramesAndSignsTheEventsAsTheBodyIsRead) {
    auto [events, producer] = AsyncThrowingStream<std::string>::make();
    const Step step(&ChatInput::events, std::nullopt, marshal, marshal("hello"));
    EXPECT_EQ(step.id, "EventStreamBodyMiddleware");
    HTTPRequestBuilder builder;
    // The context pointer is a temporary that goes away at the end of this statement, while the
    // body is read much later. The stream therefore has to hold its own encoder and signer rather
    // than a reference to this context.
    step.apply(ChatInput{events}, builder, *contextWith(true, true));
    ASSERT_EQ(builder.body().kind(), ByteStream::Case::stream);
    // The body is already a stream before any event exists, so the step must not wait for events
    // while it is applied.
    producer.yield("one");
    // Without this the read to the end below would never complete, as syncWait blocks the very
    // thread that feeds the producer.
    producer.finish();

    const eventstream::DefaultMessageEncoder encoder;
    auto signedMessage = [](Message message) {
        message.headers.push_back({":signed", eventstream::HeaderValue(true)});
        return message;
    };
    Data want;
    // Three frames in wire order: the initial message, the one event, then the closing message
    // that the signer makes once the events have ended. Each is encoded on its own and the bytes
    // are joined.
    for (const Message &message :
         {signedMessage(marshal("hello")),
          signedMessage(marshal("one")),
          Message{{{":signed", eventstream::HeaderValue(true)}}, {}}}) {
        const Data bytes = encoder.encode(message);
        want.insert(want.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(syncWait(builder.body().stream()->readToEndAsync()), want);
}

// With the default "{}" the earlier body 'e' is replaced; with no default it stays. The context
// holds neither encoder nor signer, so this path must not ask for them.
TEST(EventStreamBody, WithoutEventsSendsTheDefaultBodyOrKeepsTheEarlierOne) {
    for (const std::optional<std::string> &defaultBody :
         {std::optional<std::string>("{}"), std::optional<std::string>()}) {
        HTTPRequestBuilder builder;
        builder.withBody(ByteStream::data(Data{'e'}));
        Step(&ChatInput::events, defaultBody, marshal).apply(ChatInput{}, builder, *contextWith(false, false));
        // Stops the test here if the body is not plain data, since the next line dereferences the
        // pointer.
        ASSERT_NE(builder.body().data(), nullptr);
        EXPECT_EQ(*builder.body().data(), (defaultBody ? Data{'{', '}'} : Data{'e'}));
    }
}

TEST(EventStreamBody, StopsTheProgramWithoutEncoderOrSigner) {
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // bare fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto [events, producer] = AsyncThrowingStream<std::string>::make();
    const Step step(&ChatInput::events, std::nullopt, marshal);
    HTTPRequestBuilder builder;
    // Only one part is missing in each case, so the message matched can come from that check
    // alone. The death happens in a child process, which is why the second case can still run.
    EXPECT_DEATH(
        step.apply(ChatInput{events}, builder, *contextWith(false, true)),
        "Message encoder is required for streaming payload");
    EXPECT_DEATH(
        step.apply(ChatInput{events}, builder, *contextWith(true, false)),
        "Message signer is required for streaming payload");
}

// Another encoder stream beside the default one: the marshalled payloads alone, back to back, with what the step
// handed it kept for the test to see.
class PayloadsStream final : public Stream {
public:
    using Event = std::string;
    using MarshalClosure = std::function<Message(const Event &)>;

    struct AsyncIterator {
        // Takes one event per call and keeps only its marshalled payload; the headers are dropped,
        // and nothing is signed or encoded. An empty result marks the end of the events.
        platform::async::Task<std::optional<Data>> next() {
            std::optional<Event> event = co_await events.next();
            if (!event) {
                co_return std::nullopt;
            }
            // Inside this struct the name means the closure member below, not the free function
            // above.
            co_return marshal(*event).payload;
        }
        AsyncThrowingStream<Event> events;
        MarshalClosure marshal;
    };

    PayloadsStream(
        AsyncThrowingStream<Event> events,
        std::shared_ptr<eventstream::MessageEncoder> encoder,
        MarshalClosure marshal,
        std::shared_ptr<eventstream::MessageSigner> signer,
        std::optional<Message> initialRequest)
        : events_(std::move(events)), marshal_(std::move(marshal)), encoder(std::move(encoder)),
          signer(std::move(signer)), initialRequest(std::move(initialRequest)) {}

    [[nodiscard]] AsyncIterator makeAsyncIterator() const { return AsyncIterator{events_, marshal_}; }

    [[nodiscard]] std::int64_t position() const override { return 0; }
    [[nodiscard]] std::optional<std::int64_t> length() const override { return std::nullopt; }
    [[nodiscard]] bool isEmpty() const override { return false; }
    [[nodiscard]] bool isSeekable() const override { return false; }
    std::optional<Data> read(std::size_t) override { return std::nullopt; }
    // Ignores the requested count and hands over everything up to the end in one piece.
    platform::async::Task<std::optional<Data>> readAsync(std::size_t) override { co_return co_await readToEndAsync(); }
    std::optional<Data> readToEnd() override { return std::nullopt; }
    // Completes only once the producer has finished, because the loop leaves on the iterator's
    // empty result.
    platform::async::Task<std::optional<Data>> readToEndAsync() override {
        AsyncIterator iterator = makeAsyncIterator();
        Data all;
        for (;;) {
            std::optional<Data> piece = co_await iterator.next();
            if (!piece) {
                break;
            }
            all.insert(all.end(), piece->begin(), piece->end());
        }
        co_return all;
    }
    void write(const Data &) override {}
    void close() override {}
    void closeWithError(std::exception_ptr) override {}

private:
    AsyncThrowingStream<Event> events_;
    MarshalClosure marshal_;

public:
    // Public and const so that the test can compare them with what the context and the step held.
    const std::shared_ptr<eventstream::MessageEncoder> encoder;
    const std::shared_ptr<eventstream::MessageSigner> signer;
    const std::optional<Message> initialRequest;
};

static_assert(eventstream::MessageEncoderStream<PayloadsStream>);
// The refused case shows that being a stream is not enough to meet the concept.
static_assert(!eventstream::MessageEncoderStream<BufferedStream>);

TEST(EventStreamBody, BuildsTheEncoderStreamItIsGiven) {
    auto [events, producer] = AsyncThrowingStream<std::string>::make();
    const EventStreamBodyMiddleware<ChatInput, ChatOutput, std::string, PayloadsStream> step(
        &ChatInput::events, std::nullopt, marshal, marshal("hello"));
    HTTPRequestBuilder builder;
    // Kept in a variable, unlike in the other tests, because its encoder and signer are compared
    // with the body's afterwards.
    const std::shared_ptr<Context> context = contextWith(true, true);
    step.apply(ChatInput{events}, builder, *context);
    producer.yield("one");
    producer.yield("two");
    producer.finish();
    const auto body = std::dynamic_pointer_cast<PayloadsStream>(builder.body().stream());
    ASSERT_NE(body, nullptr);
    // Shared pointers compare by address, so this asks for the very same object and not merely an
    // equal one.
    EXPECT_EQ(body->encoder, eventstream::messageEncoder(*context));
    EXPECT_EQ(body->signer, eventstream::messageSigner(*context));
    // The initial message arrives without a ":signed" header: the step passes it on as given and
    // leaves signing to the stream.
    EXPECT_EQ(body->initialRequest, marshal("hello"));
    // "hello" is absent because this stream only stores the initial message and never sends it.
    EXPECT_EQ(syncWait(body->readToEndAsync()), (Data{'o', 'n', 'e', 't', 'w', 'o'}));
}

TEST(ChecksumValidatingBody, ValidatesBufferedBodiesAlone) {
    const Data body = {'p', 'a', 'y', 'l', 'o', 'a', 'd'};
    // Worked out from the body itself, so the checksum stays right if the sample bytes change.
    const std::string right = HashResult::integer(runtimekit::computeCRC32(body)).toBase64String();
    ByteStream validated =
        getChecksumValidatingBody(std::make_shared<BufferedStream>(body, true), right, ChecksumAlgorithm::crc32);
    ASSERT_NE(std::dynamic_pointer_cast<ValidatingBufferedStream>(validated.stream()), nullptr);
    EXPECT_EQ(syncWait(validated.readData()), body);
    ByteStream wrong =
        getChecksumValidatingBody(std::make_shared<BufferedStream>(body, true), "AAAAAA==", ChecksumAlgorithm::crc32);
    // Building the wrong body above raises nothing; the mismatch shows only when the data is read.
    EXPECT_THROW((void)syncWait(wrong.readData()), ChecksumMismatchException);

    testsupport::TempFolder folder;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is opened for reading.
    std::ofstream(folder.path() / "body") << "file body";
    std::shared_ptr<Stream> file =
        byteStreamFrom(std::make_shared<platform::foundation::FileHandle>(
                           platform::foundation::FileHandle::forReadingAtPath(folder.path() / "body")))
            .stream();
    // Getting the same pointer back proves that no validating wrapper was put round the file
    // stream, even though the checksum is one that made the buffered body fail.
    EXPECT_EQ(getChecksumValidatingBody(file, "AAAAAA==", ChecksumAlgorithm::crc32).stream(), file)
        << "a file body unchecked";
}

} // namespace
} // namespace clientruntime::eventstreambodytest
