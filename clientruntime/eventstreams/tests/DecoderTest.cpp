// The decoder and the decoder stream against messages framed by a Python encoder (struct, zlib.crc32) with all nine
// header kinds: whole, a byte a read and cut at every point; cut and corrupted streams; the initial response and
// its waiters; the events as an asynchronous stream that stops once dropped.
#include "clientruntime/eventstream/DefaultMessageDecoder.h"
#include "clientruntime/eventstream/DefaultMessageDecoderStream.h"
#include "clientruntime/eventstream/EventStreamError.h"
#include "clientruntime/eventstream/MessageDecoderStream.h"

#include "support/PiecesStream.h"

#include "runtimekit/CommonRunTimeError.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/Python.h"
#include "platform/testing/StartedAtOnce.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <thread>

namespace clientruntime::eventstream::decodertest {

// An endless sequence of events: once its asynchronous stream is dropped, the task reading it stops.
// Outside the anonymous namespace: the pump's frame holds it.
struct Endless {
    using Event = int;
    std::shared_ptr<std::atomic<int>> reads;
    std::shared_ptr<std::atomic<bool>> gone;

    struct AsyncIterator {
        std::shared_ptr<std::atomic<int>> reads;
        std::shared_ptr<std::atomic<bool>> gone;
        AsyncIterator(std::shared_ptr<std::atomic<int>> reads, std::shared_ptr<std::atomic<bool>> gone)
            : reads(std::move(reads)), gone(std::move(gone)) {}
        AsyncIterator(AsyncIterator &&) = default;
        ~AsyncIterator() {
            if (gone) {
                gone->store(true);
            }
        }
        platform::async::Task<std::optional<int>> next() const { co_return reads->fetch_add(1); }
    };
    [[nodiscard]] AsyncIterator makeAsyncIterator() const { return {reads, gone}; }
};

namespace {

using Pieces = clientruntime::testing::PiecesStream;
using platform::async::syncWait;

// Frames each message as the wire format says, with Python's own struct and zlib.
constexpr const char *kPythonEncoder = R"PY(
import struct, sys, zlib

def header(name, kind, value=None):
    encoded = name if isinstance(name, bytes) else name.encode()
    out = struct.pack('B', len(encoded)) + encoded + struct.pack('B', kind)
    if kind in (0, 1):
        return out
    if kind == 2:
        return out + struct.pack('>b', value)
    if kind == 3:
        return out + struct.pack('>h', value)
    if kind == 4:
        return out + struct.pack('>i', value)
    if kind in (5, 8):
        return out + struct.pack('>q', value)
    if kind in (6, 7):
        value = value if isinstance(value, bytes) else value.encode()
        return out + struct.pack('>H', len(value)) + value
    return out + value

def message(headers, payload):
    block = b''.join(headers)
    prelude = struct.pack('>II', 16 + len(block) + len(payload), len(block))
    framed = prelude + struct.pack('>I', zlib.crc32(prelude)) + block + payload
    return framed + struct.pack('>I', zlib.crc32(framed))

first = message([header(':message-type', 7, 'event'), header(':event-type', 7, 'Chunk'),
                 header('yes', 0), header('no', 1), header('byte', 2, -7), header('short', 3, -300),
                 header('int', 4, 70000), header('long', 5, -5000000000), header('bytes', 6, b'\x00\xff\x10'),
                 header('time', 8, 1440938160000), header('id', 9, bytes(range(16)))], b'{"n":1}')
second = message([header(':message-type', 7, 'event'), header(':event-type', 7, 'End')], b'')
third = message([header(':message-type', 7, 'exception'), header(':exception-type', 7, 'Throttled')], b'slow')
print((first + second + third).hex())
)PY";

Data fromHex(const std::string &hex) {
    Data bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

Header text(std::string name, std::string value) {
    return {std::move(name), HeaderValue(std::move(value))};
}

const std::vector<Message> &expectedMessages() {
    static const std::vector<Message> messages = [] {
        platform::foundation::Uuid::Bytes id{};
        for (std::size_t i = 0; i < id.size(); ++i) {
            id[i] = static_cast<std::uint8_t>(i);
        }
        return std::vector<Message>{
            {{text(":message-type", "event"),
              text(":event-type", "Chunk"),
              {"yes", HeaderValue(true)},
              {"no", HeaderValue(false)},
              {"byte", HeaderValue(std::int8_t{-7})},
              {"short", HeaderValue(std::int16_t{-300})},
              {"int", HeaderValue(std::int32_t{70000})},
              {"long", HeaderValue(std::int64_t{-5000000000})},
              {"bytes", HeaderValue(Data{0x00, 0xff, 0x10})},
              {"time", HeaderValue(Instant(std::chrono::duration<double>(1440938160.0)))},
              {"id", HeaderValue(platform::foundation::Uuid::fromBytes(id))}},
             Data{'{', '"', 'n', '"', ':', '1', '}'}},
            {{text(":message-type", "event"), text(":event-type", "End")}, {}},
            {{text(":message-type", "exception"), text(":exception-type", "Throttled")}, Data{'s', 'l', 'o', 'w'}},
        };
    }();
    return messages;
}

const Data &pythonBytes() {
    static const Data bytes = [] {
        const auto python = testsupport::runPython(kPythonEncoder);
        EXPECT_EQ(python.status, 0) << python.out;
        return fromHex(python.out);
    }();
    return bytes;
}

DefaultMessageDecoderStream<Message>
messagesOf(std::vector<Data> pieces, std::shared_ptr<MessageDecoder> decoder = nullptr) {
    return {
        std::make_shared<Pieces>(std::move(pieces)),
        decoder ? decoder : std::make_shared<DefaultMessageDecoder>(),
        [](const Message &message) { return message; }};
}

std::vector<Message> drain(const DefaultMessageDecoderStream<Message> &sequence) {
    auto iterator = sequence.makeAsyncIterator();
    std::vector<Message> messages;
    while (std::optional<Message> message = syncWait(iterator.next())) {
        messages.push_back(std::move(*message));
    }
    return messages;
}

std::string decodingFailureOf(const std::function<void()> &body) {
    try {
        body();
    } catch (const EventStreamError &error) {
        EXPECT_EQ(error.errorCase(), EventStreamError::Case::decoding);
        return error.message();
    } catch (const runtimekit::CommonRunTimeError &error) {
        return "runtime " + std::to_string(error.crtError().code);
    }
    return "";
}

TEST(MessageDecoder, ReadsPythonFramedMessagesHoweverTheyArrive) {
    const Data &bytes = pythonBytes();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(drain(messagesOf({bytes})), expectedMessages()) << "whole";
    std::vector<Data> single;
    for (std::uint8_t byte : bytes) {
        single.push_back({byte});
    }
    EXPECT_EQ(drain(messagesOf(single)), expectedMessages()) << "a byte a read";
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        DefaultMessageDecoder decoder;
        decoder.feed(Data(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        decoder.feed(Data(bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end()));
        std::vector<Message> messages;
        while (std::optional<Message> message = decoder.message()) {
            messages.push_back(std::move(*message));
        }
        ASSERT_EQ(messages, expectedMessages());
        decoder.endOfStream();
    }
}

// Two messages in one read are two events, the second taken without reading again; an empty feed changes nothing;
// a stream that ends between messages ends cleanly, again when asked again.
TEST(MessageDecoder, IteratesOneEventACall) {
    const Data &bytes = pythonBytes();
    auto decoder = std::make_shared<DefaultMessageDecoder>();
    decoder->feed({});
    EXPECT_EQ(decoder->message(), std::nullopt);
    auto pieces = std::make_shared<Pieces>(std::vector<Data>{bytes});
    DefaultMessageDecoderStream<Message> sequence{pieces, decoder, [](const Message &m) { return m; }};
    auto iterator = sequence.makeAsyncIterator();
    EXPECT_EQ(syncWait(iterator.next()), expectedMessages()[0]);
    const std::int64_t position = pieces->position();
    EXPECT_EQ(syncWait(iterator.next()), expectedMessages()[1]);
    EXPECT_EQ(pieces->position(), position) << "no read for a message decoded already";
    EXPECT_EQ(syncWait(iterator.next()), expectedMessages()[2]);
    EXPECT_EQ(syncWait(iterator.next()), std::nullopt);
    EXPECT_EQ(syncWait(iterator.next()), std::nullopt);

    int calls = 0;
    DefaultMessageDecoderStream<std::string> failingOnce{
        std::make_shared<Pieces>(std::vector<Data>{bytes}),
        std::make_shared<DefaultMessageDecoder>(),
        [&calls](const Message &m) -> std::string {
            if (++calls == 1) {
                throw std::runtime_error("unmarshal");
            }
            return std::get<std::string>(*value(m.headers, ":event-type"));
        }};
    auto failing = failingOnce.makeAsyncIterator();
    EXPECT_THROW((void)syncWait(failing.next()), std::runtime_error);
    EXPECT_EQ(syncWait(failing.next()), "End") << "the next event after a failed one";
}

// Any byte of an unfinished message fails the end: inside the prelude, just after it, in the headers, in the payload.
TEST(MessageDecoder, FailsStreamsCutInsideAMessage) {
    const Data &bytes = pythonBytes();
    const std::size_t firstLength =
        (std::size_t{bytes[0]} << 24) | (std::size_t{bytes[1]} << 16) | (std::size_t{bytes[2]} << 8) | bytes[3];
    for (std::size_t cut :
         {std::size_t{1},
          std::size_t{7},
          std::size_t{12},
          std::size_t{20},
          firstLength - 3,
          firstLength + 5,
          firstLength + 12}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        DefaultMessageDecoderStream<Message> sequence =
            messagesOf({Data(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut))});
        auto iterator = sequence.makeAsyncIterator();
        EXPECT_EQ(
            decodingFailureOf([&] {
                while (syncWait(iterator.next())) {
                }
            }),
            "Stream ended before message was complete");
    }
    EXPECT_EQ(
        drain(messagesOf({Data(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(firstLength))})),
        std::vector<Message>{expectedMessages()[0]})
        << "a cut between messages is a clean end";
}

TEST(MessageDecoder, ACorruptedMessageFailsEveryLaterCall) {
    Data bytes = pythonBytes();
    bytes[30] ^= 0x01; // inside the first message's headers: its checksum no longer matches
    DefaultMessageDecoder decoder;
    const std::string first = decodingFailureOf([&] { decoder.feed(bytes); });
    EXPECT_FALSE(first.empty());
    const std::string recorded = decodingFailureOf([&] { (void)decoder.message(); });
    EXPECT_NE(recorded.find(": "), std::string::npos) << recorded;
    EXPECT_EQ(decodingFailureOf([&] { decoder.endOfStream(); }), recorded);
    EXPECT_EQ(decodingFailureOf([&] { decoder.feed({}); }), recorded);
}

// Frames one message in Python: an initial response, or an ordinary event.
Data framed(bool initialResponse) {
    const auto python = testsupport::runPython(
        std::string(kPythonEncoder).substr(0, std::string(kPythonEncoder).find("first =")) +
        (initialResponse ? "print(message([header(':message-type', 7, 'event'), header(':event-type', 7, "
                           "'initial-response')], b'hello').hex())\n"
                         : "print(message([header(':message-type', 7, 'event'), header(':event-type', 7, 'E')], "
                           "b'x').hex())\n"));
    EXPECT_EQ(python.status, 0) << python.out;
    return fromHex(python.out);
}

// Two messages framed in Python: the initial response then an event, or two events.
Data twoMessages(bool initialFirst) {
    const Data event = framed(false);
    Data stream = initialFirst ? framed(true) : event;
    stream.insert(stream.end(), event.begin(), event.end());
    return stream;
}

struct Answers {
    std::mutex lock;
    std::vector<std::optional<Data>> received;
};

testsupport::StartedAtOnce wait(std::shared_ptr<DefaultMessageDecoder> decoder, std::shared_ptr<Answers> answers) {
    std::optional<Data> answer = co_await decoder->awaitInitialResponse();
    std::lock_guard guard(answers->lock);
    answers->received.push_back(std::move(answer));
}

// What a decoder makes of the pieces: the messages it hands out (taken after every feed), its first failure and what
// message() says after it, then what the end says.
struct Outcome {
    std::vector<Message> messages;
    std::string failure;
    std::string afterwards;
    std::string end;
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

Outcome outcomeOf(const std::vector<Data> &pieces) {
    DefaultMessageDecoder decoder;
    Outcome outcome;
    const auto take = [&] {
        return decodingFailureOf([&] {
            while (std::optional<Message> message = decoder.message()) {
                outcome.messages.push_back(std::move(*message));
            }
        });
    };
    for (const Data &piece : pieces) {
        outcome.failure = decodingFailureOf([&] { decoder.feed(piece); });
        outcome.afterwards = take();
        if (!outcome.failure.empty()) {
            return outcome;
        }
    }
    outcome.end = decodingFailureOf([&] { decoder.endOfStream(); });
    return outcome;
}

void putBigEndian(Data &bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// A message around |block| as its header block, its lengths and checksums as they should be unless |headersLength|
// says otherwise.
Data framed(const Data &block, const Data &payload, std::optional<std::uint32_t> headersLength = std::nullopt) {
    Data bytes(12);
    putBigEndian(bytes, 0, static_cast<std::uint32_t>(16 + block.size() + payload.size()));
    putBigEndian(bytes, 4, headersLength.value_or(static_cast<std::uint32_t>(block.size())));
    putBigEndian(bytes, 8, static_cast<std::uint32_t>(crc32(0L, bytes.data(), 8)));
    bytes.insert(bytes.end(), block.begin(), block.end());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    bytes.resize(bytes.size() + 4);
    putBigEndian(bytes, bytes.size() - 4, static_cast<std::uint32_t>(crc32(0L, bytes.data(), bytes.size() - 4)));
    return bytes;
}

// A header: its name's length byte, the name, the kind and |value| as they are given. This and lengthThen() make
// their bytes at their size at once: GCC 12 at -O3 takes a fill inserted after a byte or two for a move out of
// their bounds (-Warray-bounds).
Data rawHeader(std::size_t nameLength, std::uint8_t kind, const Data &value) {
    Data bytes(1 + nameLength, 'n');
    bytes[0] = static_cast<std::uint8_t>(nameLength);
    bytes.push_back(kind);
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

// A value's two-byte length, then |present| bytes of it.
Data lengthThen(std::size_t length, std::size_t present) {
    Data bytes(2 + present, 'v');
    bytes[0] = static_cast<std::uint8_t>(length >> 8);
    bytes[1] = static_cast<std::uint8_t>(length);
    return bytes;
}

// Header blocks at the edges of what the format allows, each in a message followed by a sound one and a payload
// that the block's lengths could run into: read whole, a byte a read and cut, they are taken or refused alike, and
// as the format says.
TEST(MessageDecoder, ChecksHeaderBlocksAtTheirEdgesWholeOrCut) {
    const Data payload{'p', 'a', 'y', 'l', 'o', 'a', 'd', '!'};
    struct Case {
        const char *what;
        Data message;
        bool taken;
    };
    const std::vector<Case> cases{
        {"no headers", framed({}, payload), true},
        {"an empty name and an empty string", framed(rawHeader(0, 7, lengthThen(0, 0)), payload), true},
        {"a name of 127 bytes", framed(rawHeader(127, 0, {}), payload), true},
        {"a name of 128 bytes", framed(rawHeader(128, 0, {}), payload), false},
        {"a name past the block", framed(Data{5, 'a', 'b'}, payload), false},
        {"no kind after the name", framed(Data{1, 'a'}, payload), false},
        {"no kind after the name, a kind's byte after the block", framed(Data{1, 'a'}, Data{0, 0, 0}), false},
        {"an unknown kind", framed(rawHeader(1, 10, Data(8, 0)), payload), false},
        {"the last kind", framed(rawHeader(1, 9, Data(16, 1)), payload), true},
        {"a value length cut", framed(rawHeader(1, 7, Data{0}), payload), false},
        {"a string to the block's end", framed(rawHeader(1, 7, lengthThen(3, 3)), payload), true},
        {"a string one past the block", framed(rawHeader(1, 7, lengthThen(4, 3)), payload), false},
        {"bytes one past the block", framed(rawHeader(1, 6, lengthThen(4, 3)), payload), false},
        {"a string of 32767 bytes", framed(rawHeader(1, 7, lengthThen(32767, 32767)), payload), true},
        {"a string of 32768 bytes", framed(rawHeader(1, 7, lengthThen(32768, 32768)), payload), false},
        {"an int32 cut", framed(rawHeader(1, 4, Data(3, 0)), payload), false},
        {"a timestamp cut", framed(rawHeader(1, 8, Data(7, 0)), payload), false},
        {"a uuid cut", framed(rawHeader(1, 9, Data(15, 0)), payload), false},
        {"a byte, an int16, an int64",
         framed(
             [] {
                 Data block = rawHeader(1, 2, {0x80});
                 const Data second = rawHeader(2, 3, {0xff, 0xfe});
                 const Data third = rawHeader(3, 5, {0x80, 0, 0, 0, 0, 0, 0, 1});
                 block.insert(block.end(), second.begin(), second.end());
                 block.insert(block.end(), third.begin(), third.end());
                 return block;
             }(),
             payload),
         true},
        {"a header block longer than the message allows", framed({}, payload, 9), false},
    };
    const Data sound = framed(rawHeader(1, 0, {}), payload);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Data stream = c.message;
        stream.insert(stream.end(), sound.begin(), sound.end());
        std::vector<Data> single;
        for (std::uint8_t byte : stream) {
            single.push_back({byte});
        }
        const Outcome whole = outcomeOf({stream});
        EXPECT_EQ(whole.failure.empty() && whole.end.empty(), c.taken) << whole.failure;
        EXPECT_EQ(whole.messages.size(), c.taken ? 2u : 0u);
        EXPECT_EQ(outcomeOf(single), whole);
        for (std::size_t cut : {std::size_t{5}, std::size_t{13}, c.message.size() - 1, c.message.size() + 3}) {
            EXPECT_EQ(
                outcomeOf(
                    {Data(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)),
                     Data(stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end())}),
                whole)
                << "cut at " << cut;
        }
    }
}

// A message that arrives whole in a read is checked at once, one cut by the reads field by field: both must take
// and refuse the same. Every byte of the first message (the one with all nine kinds) but its checksums is set to
// values that break its lengths, names, kinds and values, both checksums made to match again, and the stream is
// read whole, a byte a read (never a whole message in a read), and cut inside the first prelude and after it.
TEST(MessageDecoder, TakesAndRefusesTheSameWholeOrCut) {
    const Data &bytes = pythonBytes();
    ASSERT_FALSE(bytes.empty());
    const std::size_t firstLength =
        (std::size_t{bytes[0]} << 24) | (std::size_t{bytes[1]} << 16) | (std::size_t{bytes[2]} << 8) | bytes[3];
    const auto crcOf = [](const Data &data, std::size_t length) {
        return static_cast<std::uint32_t>(crc32(0L, data.data(), static_cast<uInt>(length)));
    };
    const auto cutAt = [](const Data &data, std::size_t at) {
        return std::vector<Data>{
            Data(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(at)),
            Data(data.begin() + static_cast<std::ptrdiff_t>(at), data.end())};
    };
    std::size_t refused = 0;
    for (std::size_t at = 0; at + 4 < firstLength; ++at) {
        if (at >= 8 && at < 12) {
            continue;
        }
        for (const int value : {0x00, 0x01, 0x02, 0x06, 0x07, 0x09, 0x0a, 0x7f, 0x80, 0xff, bytes[at] ^ 0x01}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(value));
            Data changed = bytes;
            changed[at] = static_cast<std::uint8_t>(value);
            putBigEndian(changed, 8, crcOf(changed, 8));
            putBigEndian(changed, firstLength - 4, crcOf(changed, firstLength - 4));
            std::vector<Data> single;
            for (std::uint8_t byte : changed) {
                single.push_back({byte});
            }
            const Outcome whole = outcomeOf({changed});
            ASSERT_EQ(outcomeOf(single), whole);
            ASSERT_EQ(outcomeOf(cutAt(changed, 5)), whole);
            ASSERT_EQ(outcomeOf(cutAt(changed, 20)), whole);
            refused += whole.failure.empty() && whole.end.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(refused, 0u);
}

// Payloads given back lend their storage to later ones, which come out as they were sent however they are cut (the
// storage's old bytes never show), whether the storage is larger or smaller than the next payload; a payload that
// fits takes the storage given back before it began, whole in a read or cut. Without any given back, large payloads
// get new room and come out as sent too.
TEST(MessageDecoder, PayloadsGivenBackCarryLaterOnesUnchanged) {
    std::vector<Message> sent;
    std::vector<Data> framedMessages;
    Data bytes;
    for (std::size_t size : {70000u, 3u, 0u, 70005u, 100u, 69000u, 1u}) {
        Data payload(size);
        for (std::size_t i = 0; i < size; ++i) {
            payload[i] = static_cast<std::uint8_t>(i * 7 + size);
        }
        sent.push_back({{text(std::string(4, 'n'), "ok")}, payload});
        framedMessages.push_back(framed(rawHeader(4, 7, {0, 2, 'o', 'k'}), payload));
        bytes.insert(bytes.end(), framedMessages.back().begin(), framedMessages.back().end());
    }
    const auto takeAll = [](DefaultMessageDecoder &decoder, std::vector<Message> &received, bool giveBack) {
        while (std::optional<Message> message = decoder.message()) {
            received.push_back(*message);
            std::fill(message->payload.begin(), message->payload.end(), 0xEE);
            if (giveBack) {
                decoder.reusePayload(std::move(message->payload));
            }
        }
    };
    for (std::size_t piece : {bytes.size(), std::size_t{16384}, std::size_t{7}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        std::vector<Data> pieces;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(at);
            pieces.emplace_back(from, from + static_cast<std::ptrdiff_t>(std::min(piece, bytes.size() - at)));
        }
        EXPECT_EQ(drain(messagesOf(pieces)), sent) << "through the stream";
        for (bool giveBack : {true, false}) {
            DefaultMessageDecoder decoder;
            std::vector<Message> received;
            for (const Data &read : pieces) {
                decoder.feed(read);
                takeAll(decoder, received, giveBack);
            }
            EXPECT_EQ(received, sent) << (giveBack ? "given back" : "none given back");
        }
    }
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "each message cut in two" : "each message whole");
        DefaultMessageDecoder decoder;
        std::vector<Message> received;
        const std::uint8_t *storageOf70005 = nullptr;
        for (const Data &message : framedMessages) {
            const auto half = static_cast<std::ptrdiff_t>(cut ? message.size() / 2 : message.size());
            decoder.feed(Data(message.begin(), message.begin() + half));
            decoder.feed(Data(message.begin() + half, message.end()));
            std::optional<Message> taken = decoder.message();
            ASSERT_TRUE(taken);
            if (received.size() == 3) {
                storageOf70005 = taken->payload.data();
            }
            if (received.size() == 5) {
                EXPECT_EQ(taken->payload.data(), storageOf70005) << "69000 bytes in the storage of 70005";
            }
            received.push_back(*taken);
            decoder.reusePayload(std::move(taken->payload));
        }
        EXPECT_EQ(received, sent);
    }
}

TEST(MessageDecoder, HandsTheInitialResponseToEveryWaiter) {
    for (bool initialFirst : {true, false}) {
        SCOPED_TRACE(initialFirst ? "initial response first" : "an ordinary event first");
        auto decoder = std::make_shared<DefaultMessageDecoder>();
        auto answers = std::make_shared<Answers>();
        wait(decoder, answers);
        wait(decoder, answers); // a second waiter: both get the answer
        decoder->feed(twoMessages(initialFirst));
        ASSERT_TRUE(platform::async::runMainUntil([&] {
            std::lock_guard guard(answers->lock);
            return answers->received.size() == 2;
        }));
        const std::optional<Data> want = initialFirst ? std::optional(Data{'h', 'e', 'l', 'l', 'o'}) : std::nullopt;
        EXPECT_EQ(answers->received[0], want);
        EXPECT_EQ(answers->received[1], want);
        EXPECT_EQ(syncWait(decoder->awaitInitialResponse()), want.value_or(Data())) << "asked afterwards";
        std::vector<Message> events;
        while (std::optional<Message> message = decoder->message()) {
            events.push_back(std::move(*message));
        }
        EXPECT_EQ(events.size(), initialFirst ? 1u : 2u) << "the initial response is no event";
    }
}

// Waiters that register on this thread while another feeds the stream a byte at a time are each answered once, with
// what the first message says: none is lost between the check of the first message and its completion.
TEST(MessageDecoder, AnswersWaitersRegisteringWhileAnotherThreadFeeds) {
    for (bool initialFirst : {true, false}) {
        SCOPED_TRACE(initialFirst ? "initial response first" : "an ordinary event first");
        auto decoder = std::make_shared<DefaultMessageDecoder>();
        auto answers = std::make_shared<Answers>();
        const Data stream = twoMessages(initialFirst);
        std::atomic<bool> fed{false};
        std::thread feeder([&] {
            for (std::uint8_t byte : stream) {
                decoder->feed(Data{byte});
            }
            fed = true;
        });
        // Registering until the feeder is done spans the first message's completion.
        std::size_t waiters = 0;
        while (!fed || waiters == 0) {
            wait(decoder, answers);
            ++waiters;
        }
        feeder.join();
        ASSERT_TRUE(platform::async::runMainUntil([&] {
            std::lock_guard guard(answers->lock);
            return answers->received.size() == waiters;
        }));
        for (const std::optional<Data> &answer : answers->received) {
            if (initialFirst) {
                EXPECT_EQ(answer, std::optional(Data{'h', 'e', 'l', 'l', 'o'}));
            } else {
                // Before the first message completed: none; after it: empty bytes.
                EXPECT_TRUE(!answer || answer->empty());
            }
        }
    }
}

// Header names and string values are UTF-8: valid text passes as it is (short or long, ASCII or not), a broken
// sequence becomes one U+FFFD; whole and a byte a read, so that values arrive both in the fed bytes and gathered.
TEST(MessageDecoder, TakesHeaderTextAsUtf8WithBrokenBytesReplaced) {
    const auto python = testsupport::runPython(
        std::string(kPythonEncoder).substr(0, std::string(kPythonEncoder).find("first =")) +
        "print(message([header('caf\\u00e9', 7, 'cr\\u00e8me br\\u00fbl\\u00e9e'), header(b'bad\\xffname', 7, 'x'),"
        " header('broken', 7, b'ok\\xffthen\\xe2\\x82!'), header('empty', 7, ''),"
        " header('a-rather-long-header-name', 7, 'a value well past the short-string room')], b'').hex())\n");
    ASSERT_EQ(python.status, 0) << python.out;
    const Data bytes = fromHex(python.out);
    const std::vector<Header> want{
        text("caf\u00e9", "cr\u00e8me br\u00fbl\u00e9e"),
        text("bad\uFFFDname", "x"),
        text("broken", "ok\uFFFDthen\uFFFD!"),
        text("empty", ""),
        text("a-rather-long-header-name", "a value well past the short-string room")};
    std::vector<Data> single;
    for (std::uint8_t byte : bytes) {
        single.push_back({byte});
    }
    for (const auto &[how, pieces] :
         {std::pair{"whole", std::vector<Data>{bytes}}, std::pair{"a byte a read", single}}) {
        SCOPED_TRACE(how);
        const std::vector<Message> messages = drain(messagesOf(pieces));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].headers, want);
    }
}

TEST(MessageDecoder, AsyncStreamDeliversEventsAndStopsOnceDropped) {
    auto stream = toAsyncStream(messagesOf({pythonBytes()}));
    std::vector<Message> messages;
    while (std::optional<Message> message = syncWait(stream.next())) {
        messages.push_back(std::move(*message));
    }
    EXPECT_EQ(messages, expectedMessages());

    auto failing = toAsyncStream(messagesOf({Data(pythonBytes().begin(), pythonBytes().begin() + 40)}));
    EXPECT_THROW(
        {
            while (syncWait(failing.next())) {
            }
        },
        EventStreamError);

    Endless endless{std::make_shared<std::atomic<int>>(0), std::make_shared<std::atomic<bool>>(false)};
    {
        auto events = toAsyncStream(endless);
        EXPECT_EQ(syncWait(events.next()), 0);
    }
    EXPECT_TRUE(platform::async::runMainUntil([&] { return endless.gone->load(); })) << "still reading";
}

} // namespace
} // namespace clientruntime::eventstream::decodertest
