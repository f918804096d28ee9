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

namespace clientruntime::eventstreambodytest {
namespace {

using eventstream::AsyncThrowingStream;
using eventstream::Message;
using platform::async::syncWait;

struct ChatInput {
    std::optional<AsyncThrowingStream<std::string>> events;
};
struct ChatOutput {};

using Step = EventStreamBodyMiddleware<ChatInput, ChatOutput, std::string>;
static_assert(RequestMessageSerializer<Step>);

Message marshal(const std::string &event) {
    return {{{":event-type", eventstream::HeaderValue(std::string("Text"))}}, Data(event.begin(), event.end())};
}

// Signs by adding a ":signed" header; the closing message carries only that.
class HeaderSigner final : public eventstream::MessageSigner {
public:
    platform::async::Task<Message> sign(Message message) override {
        message.headers.push_back({":signed", eventstream::HeaderValue(true)});
        co_return message;
    }
    platform::async::Task<Message> signEmpty() override {
        co_return Message{{{":signed", eventstream::HeaderValue(true)}}, {}};
    }
};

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
    step.apply(ChatInput{events}, builder, *contextWith(true, true));
    ASSERT_EQ(builder.body().kind(), ByteStream::Case::stream);
    producer.yield("one");
    producer.finish();

    const eventstream::DefaultMessageEncoder encoder;
    auto signedMessage = [](Message message) {
        message.headers.push_back({":signed", eventstream::HeaderValue(true)});
        return message;
    };
    Data want;
    for (const Message &message :
         {signedMessage(marshal("hello")),
          signedMessage(marshal("one")),
          Message{{{":signed", eventstream::HeaderValue(true)}}, {}}}) {
        const Data bytes = encoder.encode(message);
        want.insert(want.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(syncWait(builder.body().stream()->readToEndAsync()), want);
}

TEST(EventStreamBody, WithoutEventsSendsTheDefaultBodyOrKeepsTheEarlierOne) {
    for (const std::optional<std::string> &defaultBody :
         {std::optional<std::string>("{}"), std::optional<std::string>()}) {
        HTTPRequestBuilder builder;
        builder.withBody(ByteStream::data(Data{'e'}));
        Step(&ChatInput::events, defaultBody, marshal).apply(ChatInput{}, builder, *contextWith(false, false));
        ASSERT_NE(builder.body().data(), nullptr);
        EXPECT_EQ(*builder.body().data(), (defaultBody ? Data{'{', '}'} : Data{'e'}));
    }
}

TEST(EventStreamBody, StopsTheProgramWithoutEncoderOrSigner) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto [events, producer] = AsyncThrowingStream<std::string>::make();
    const Step step(&ChatInput::events, std::nullopt, marshal);
    HTTPRequestBuilder builder;
    EXPECT_DEATH(
        step.apply(ChatInput{events}, builder, *contextWith(false, true)),
        "Message encoder is required for streaming payload");
    EXPECT_DEATH(
        step.apply(ChatInput{events}, builder, *contextWith(true, false)),
        "Message signer is required for streaming payload");
}

TEST(ChecksumValidatingBody, ValidatesBufferedBodiesAlone) {
    const Data body = {'p', 'a', 'y', 'l', 'o', 'a', 'd'};
    const std::string right = HashResult::integer(runtimekit::computeCRC32(body)).toBase64String();
    ByteStream validated =
        getChecksumValidatingBody(std::make_shared<BufferedStream>(body, true), right, ChecksumAlgorithm::crc32);
    ASSERT_NE(std::dynamic_pointer_cast<ValidatingBufferedStream>(validated.stream()), nullptr);
    EXPECT_EQ(syncWait(validated.readData()), body);
    ByteStream wrong =
        getChecksumValidatingBody(std::make_shared<BufferedStream>(body, true), "AAAAAA==", ChecksumAlgorithm::crc32);
    EXPECT_THROW((void)syncWait(wrong.readData()), ChecksumMismatchException);

    testsupport::TempFolder folder;
    std::ofstream(folder.path() / "body") << "file body";
    std::shared_ptr<Stream> file =
        byteStreamFrom(std::make_shared<platform::foundation::FileHandle>(
                           platform::foundation::FileHandle::forReadingAtPath(folder.path() / "body")))
            .stream();
    EXPECT_EQ(getChecksumValidatingBody(file, "AAAAAA==", ChecksumAlgorithm::crc32).stream(), file)
        << "a file body unchecked";
}

} // namespace
} // namespace clientruntime::eventstreambodytest
