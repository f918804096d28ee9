// Event-stream messages: the published byte vectors, the limits of names and values, messages encoded by a Python
// encoder of the test's own (struct, zlib.crc32) decoded by ours and ours decoded by it, a stream split at every byte,
// and each failure of the decoder, with and without onError.
#include "support/NetworkTestSupport.h"

#include "runtimekit/Checksums.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/EventStreamMessage.h"
#include "runtimekit/EventStreamMessageDecoder.h"

#include <platform/testing/Python.h>

#include <tazu/common/error.h>
#include <tazu/event-stream/event_stream.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cmath>
#include <limits>

namespace runtimekit::eventstreamtest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::foundation::Uuid;
using testsupport::bytesFromHex;
using testsupport::errorCodeOf;

// The hex comes out in lower case, and the expected literals in this file rely on that when they
// are compared as strings.
std::string toHex(const Bytes &bytes) {
    return encodeToHexString(bytes);
}

Bytes text(std::string_view value) {
    return testsupport::textBytes(value);
}

// A header in one line of text: "name=<type>:<value>".
std::string describe(const EventStreamHeader &header) {
    // std::visit picks the branch by the type the variant holds, so the text shows the header's
    // type as well as its value. An int32 of 7 named "k" gives "k=int32:7", and an int64 of 7
    // would give a different line.
    return header.name + "=" +
           std::visit(
               [](const auto &value) -> std::string {
                   using V = std::decay_t<decltype(value)>;
                   // The bool branch has to come before the integer fallback. A bool would compile
                   // there too and be described as "int8:1".
                   if constexpr (std::is_same_v<V, bool>) {
                       return std::string("bool:") + (value ? "true" : "false");
                   } else if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>) {
                       return "bytes:" + toHex(value);
                   } else if constexpr (std::is_same_v<V, std::string>) {
                       return "string:" + value;
                   } else if constexpr (std::is_same_v<V, Instant>) {
                       // std::to_string prints six decimals, so 1515531081.5 becomes
                       // "1515531081.500000". Expected lines build their number with the same call
                       // rather than spelling it out.
                       return "timestamp:" + std::to_string(secondsSince1970(value));
                   } else if constexpr (std::is_same_v<V, Uuid>) {
                       return "uuid:" + value.uuidString();
                   } else {
                       // What is left are the signed integers, and their width comes from the size
                       // of the type: an int16 of -12345 gives "int16:-12345".
                       return "int" + std::to_string(sizeof(V) * 8) + ":" + std::to_string(value);
                   }
               },
               header.value);
}

// What a decoder's callbacks heard, in order, one line each.
struct Heard {
    std::vector<std::string> events;

    // The callbacks capture this, so the Heard must stay in place and outlive the decoder made
    // from it. Without onError the decoder gets an empty function, which lets a test see that
    // failures are still thrown.
    [[nodiscard]] EventStreamMessageDecoder decoder(bool withOnError = true) {
        // The callbacks go by position: payload, prelude, header, complete, error. That is not the
        // order in which they fire, since the prelude is heard first and the payload only after
        // the headers.
        return EventStreamMessageDecoder(
            [this](Bytes payload, bool isFinal) {
                events.push_back("payload " + toHex(payload) + (isFinal ? " final" : ""));
            },
            [this](std::uint32_t total, std::uint32_t headers) {
                events.push_back("prelude " + std::to_string(total) + " " + std::to_string(headers));
            },
            [this](EventStreamHeader header) { events.push_back("header " + describe(header)); },
            [this] { events.push_back("complete"); },
            withOnError
                ? std::function<void(std::int32_t, std::string)>([this](std::int32_t code, std::string message) {
                      events.push_back("error " + std::to_string(code) + " " + message);
                  })
                : nullptr);
    }
};

// The payload segments of |events| joined into one, for comparing runs that were cut differently.
std::vector<std::string> joinedPayloads(const std::vector<std::string> &events) {
    // A segment is joined to the line before it only if that line is a payload not yet marked
    // final. "payload 3031" and "payload 3233 final" become "payload 30313233 final". The final
    // mark stays at the end and stops anything further from being added.
    std::vector<std::string> out;
    for (const std::string &event : events) {
        if (event.rfind("payload ", 0) == 0 && !out.empty() && out.back().rfind("payload ", 0) == 0 &&
            !out.back().ends_with(" final")) {
            // Eight is the length of "payload " with its space, so the tail is the bare hex plus a
            // possible " final".
            std::string tail = event.substr(8);
            out.back() += tail;
            continue;
        }
        out.push_back(event);
    }
    return out;
}

// One header for each value type, with both bools because they have separate type codes. The time
// falls on a whole millisecond, so it survives encoding unchanged. The empty name is paired with a
// string, as some other types are refused with an empty name.
EventStreamMessage everyKindOfHeader() {
    return EventStreamMessage{
        {{"flag-on", true},
         {"flag-off", false},
         {"byte", std::int8_t{-7}},
         {"short", std::int16_t{-12345}},
         {"int", std::int32_t{123456789}},
         {"long", std::int64_t{-1234567890123456789}},
         {"bytes", text("\x01\x02\xff")},
         {"string", std::string("event text \xc3\xa9")},
         {"time", instantAt(1515531081.5)},
         {"id", *Uuid::parse("01234567-89AB-CDEF-0123-456789ABCDEF")},
         {"", std::string("an empty name")}},
        text("the payload")};
}

TEST(EventStreamEncoding, MatchesThePublishedVectors) {
    // An empty message is 16 bytes of framing: total length, headers length and prelude checksum,
    // then the message checksum, four bytes each. The first word is therefore 0x10 and the second
    // is zero.
    EXPECT_EQ(
        toHex(EventStreamMessage{}.getEncoded()),
        "00000010000000000"
        "5c248eb7d98c8ff");

    // Cutting 12 bytes from the front drops both lengths and the prelude checksum, and cutting 4
    // from the end drops the message checksum. With no payload, only the header block remains.
    // True is type 0 and false type 1, so the type code alone carries the value.
    Bytes flags = EventStreamMessage{{{"t", true}, {"f", false}}, {}}.getEncoded();
    // Name length, name, type code and no value bytes.
    EXPECT_EQ(
        toHex(Bytes(flags.begin() + 12, flags.end() - 4)),
        "017400"
        "016601");

    // The timestamp is type 8 with eight big-endian bytes of milliseconds: 1515531081.5 seconds is
    // 1515531081500, or 0x160dcb1171c.
    Bytes stamped = EventStreamMessage{{{"ts", instantAt(1515531081.5)}}, {}}.getEncoded();
    EXPECT_EQ(
        toHex(Bytes(stamped.begin() + 12, stamped.end() - 4)),
        "02747308"
        "00000160dcb1171c");
    // Decoding the same bytes shows that the half second comes back. The prelude is events[0],
    // which puts the header at events[1].
    Heard heard;
    heard.decoder().decode(stamped);
    EXPECT_EQ(heard.events[1], "header ts=timestamp:" + std::to_string(1515531081.5));
}

// The limits are checked when a message is encoded, not when a header is made, so each case builds
// its message first and expects the error from getEncoded.
TEST(EventStreamEncoding, NamesAndValuesWithinTheLimitsAreEncodedAndBeyondThemRefused) {
    struct Case {
        const char *name;
        EventStreamHeader header;
        int want;
    };
    // A want of 0 stands for an encoding that throws nothing. Lengths are tested in pairs on both
    // sides of the limit: 127 and 128 bytes for a name, 32767 and 32768 for a string or byte
    // value. The last timestamp, 9.3e15 seconds, is 9.3e18 milliseconds, just past the signed
    // 64-bit maximum of about 9.22e18.
    const Case kCases[] = {
        {"name of 127 bytes", {std::string(127, 'n'), std::int32_t{1}}, 0},
        {"name of 128 bytes",
         {std::string(128, 'n'), std::int32_t{1}},
         TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
        {"string of 32767 bytes", {"s", std::string(32767, 'v')}, 0},
        {"string of 32768 bytes", {"s", std::string(32768, 'v')}, TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
        {"bytes of 32767", {"b", Bytes(32767, 1)}, 0},
        {"bytes of 32768", {"b", Bytes(32768, 1)}, TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
        {"an empty name with bytes", {"", Bytes{1}}, 0},
        {"an empty name with an int32", {"", std::int32_t{1}}, TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
        {"an empty name with a bool", {"", true}, TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN},
        {"a timestamp that is not a number", {"t", instantAt(std::nan(""))}, TAZU_ERROR_OVERFLOW_DETECTED},
        {"an infinite timestamp",
         {"t", instantAt(std::numeric_limits<double>::infinity())},
         TAZU_ERROR_OVERFLOW_DETECTED},
        {"a timestamp past 64-bit milliseconds", {"t", instantAt(9.3e15)}, TAZU_ERROR_OVERFLOW_DETECTED},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EventStreamMessage message{{c.header}, {}};
        EXPECT_EQ(errorCodeOf([&] { (void)message.getEncoded(); }), c.want);
    }
    // The payload alone is exactly 24 MiB, and the 16 bytes of framing take the total to 25165840,
    // over the limit that the decoder's length case also tests.
    EventStreamMessage huge{{}, Bytes(24 * 1024 * 1024, 0)};
    EXPECT_EQ(errorCodeOf([&] { (void)huge.getEncoded(); }), TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED);
}

// One Python run covers both directions: it decodes the messages under "ours" and encodes the
// descriptions under "make". A round trip through our own code alone would miss a mistake that the
// encoder and the decoder share.
TEST(EventStreamEncoding, InteroperatesWithAPythonEncoder) {
    // Our messages, read by Python; Python's messages, read by us. Headers as [name, type, value] with bytes, UUIDs
    // and invalid UTF-8 in hex.
    const char *script = R"PY(
import json, struct, sys, uuid, zlib

def encode(message):
    block = b''
    for name, kind, value in message['headers']:
        name = bytes.fromhex(name)
        block += bytes([len(name)]) + name
        if kind == 'bool':
            block += bytes([0 if value else 1])
        elif kind in ('int8', 'int16', 'int32', 'int64', 'timestamp'):
            code, fmt = {'int8': (2, '>b'), 'int16': (3, '>h'), 'int32': (4, '>i'), 'int64': (5, '>q'),
                         'timestamp': (8, '>q')}[kind]
            block += bytes([code]) + struct.pack(fmt, value)
        elif kind in ('bytes', 'string'):
            data = bytes.fromhex(value)
            block += bytes([6 if kind == 'bytes' else 7]) + struct.pack('>H', len(data)) + data
        else:
            block += bytes([9]) + bytes.fromhex(value)
    payload = bytes.fromhex(message['payload'])
    prelude = struct.pack('>II', 16 + len(block) + len(payload), len(block))
    prelude += struct.pack('>I', zlib.crc32(prelude))
    body = prelude + block + payload
    return body + struct.pack('>I', zlib.crc32(body))

def decode(data):
    total, headers_len, prelude_crc = struct.unpack('>III', data[:12])
    assert prelude_crc == zlib.crc32(data[:8]) and total == len(data)
    assert struct.unpack('>I', data[-4:])[0] == zlib.crc32(data[:-4])
    at, end, headers = 12, 12 + headers_len, []
    while at < end:
        n = data[at]
        name = data[at + 1:at + 1 + n].decode()
        kind = data[at + 1 + n]
        at += 2 + n
        if kind in (0, 1):
            headers.append([name, 'bool', kind == 0])
        elif kind in (2, 3, 4, 5, 8):
            fmt, size = {2: ('>b', 1), 3: ('>h', 2), 4: ('>i', 4), 5: ('>q', 8), 8: ('>q', 8)}[kind]
            headers.append([name, 'timestamp' if kind == 8 else {1: 'int8', 2: 'int16', 4: 'int32', 8: 'int64'}[size],
                            struct.unpack(fmt, data[at:at + size])[0]])
            at += size
        elif kind in (6, 7):
            size = struct.unpack('>H', data[at:at + 2])[0]
            value = data[at + 2:at + 2 + size]
            headers.append([name, 'bytes', value.hex()] if kind == 6 else [name, 'string', value.decode()])
            at += 2 + size
        else:
            headers.append([name, 'uuid', str(uuid.UUID(bytes=data[at:at + 16])).upper()])
            at += 16
    return {'headers': headers, 'payload': data[end:-4].hex()}

job = json.load(open(sys.argv[1]))
print(json.dumps({'decoded': [decode(bytes.fromhex(m)) for m in job['ours']],
                  'made': [encode(m).hex() for m in job['make']]}))
)PY";
    // The second message has one header and no payload, so Python also reads a header block that
    // ends right at the message checksum.
    EventStreamMessage ours = everyKindOfHeader();
    EventStreamMessage plain{{{"one", std::int32_t{1}}}, {}};
    // nlohmann turns a braced list into an object only when each element is a pair starting with a
    // string. The three-element headers therefore stay arrays, while the "headers" and "payload"
    // pairs become objects. A header added here must keep its three parts.
    nlohmann::json job = {
        {"ours", {toHex(ours.getEncoded()), toHex(plain.getEncoded())}},
        {"make",
         {{{"headers",
            {{toHex(text(":event-type")), "string", toHex(text("chunk"))},
             {toHex(text("n\xff")), "string", toHex(text("bad \xc3(utf-8"))},
             {toHex(text("when")), "timestamp", 1515531081500},
             {toHex(text("id")), "uuid", "0123456789abcdef0123456789abcdef"},
             {toHex(text("count")), "int64", -5},
             {toHex(text("flag")), "bool", false}}},
           {"payload", toHex(text("python payload"))}},
          {{"headers", nlohmann::json::array()}, {"payload", ""}}}}};
    ::testsupport::PythonResult python = ::testsupport::runPython(script, job.dump());
    // This has to be an ASSERT: after a failed script the output need not be JSON, and the parse
    // below would hide the real reason, which is the output printed here.
    ASSERT_EQ(python.status, 0) << python.out;
    nlohmann::json answer = nlohmann::json::parse(python.out);

    // The comparison covers order as well as content, since JSON arrays are ordered. Python
    // reports the time as integer milliseconds, and the int64 stays an integer on both sides, so
    // no digits are lost to a double.
    nlohmann::json decoded = answer["decoded"][0];
    EXPECT_EQ(decoded["payload"], toHex(text("the payload")));
    EXPECT_EQ(
        decoded["headers"],
        nlohmann::json::parse(R"([["flag-on","bool",true],["flag-off","bool",false],["byte","int8",-7],)"
                              R"(["short","int16",-12345],["int","int32",123456789],)"
                              R"(["long","int64",-1234567890123456789],["bytes","bytes","0102ff"],)"
                              R"(["string","string","event text \u00e9"],["time","timestamp",1515531081500],)"
                              R"(["id","uuid","01234567-89AB-CDEF-0123-456789ABCDEF"],)"
                              R"(["","string","an empty name"]])"));
    EXPECT_EQ(answer["decoded"][1]["headers"], nlohmann::json::parse(R"([["one","int32",1]])"));

    // One decoder takes both messages in turn, which shows that it starts afresh after a completed
    // message without being made again.
    Heard heard;
    EventStreamMessageDecoder decoder = heard.decoder();
    for (const nlohmann::json &made : answer["made"]) {
        decoder.decode(bytesFromHex(made.get<std::string>()));
    }
    // The total is half the count of hex digits. The 92 bytes of headers are 20 + 17 + 14 + 20 +
    // 15 + 6 in the order sent; ":event-type", for one, takes 1 + 11 for the name, 1 for the type,
    // 2 for the length and 5 for "chunk". Bytes that are not UTF-8 arrive as U+FFFD (EF BF BD) in
    // names and values alike, and the "(" after the broken 0xC3 is kept.
    EXPECT_EQ(
        heard.events,
        (std::vector<std::string>{
            "prelude " + std::to_string(answer["made"][0].get<std::string>().size() / 2) + " 92",
            "header :event-type=string:chunk",
            "header n\xEF\xBF\xBD=string:bad \xEF\xBF\xBD(utf-8",
            "header when=timestamp:" + std::to_string(1515531081.5),
            "header id=uuid:01234567-89AB-CDEF-0123-456789ABCDEF",
            "header count=int64:-5",
            "header flag=bool:false",
            "payload " + toHex(text("python payload")) + " final",
            "complete",
            "prelude 16 0",
            "complete",
        }));
}

// A message without a payload brings no payload callback, not even an empty final one. Code that
// waits for the final mark to end a message would miss this one; only complete is certain to come.
TEST(EventStreamDecoding, TheEmptyMessageGivesItsPreludeAndCompletionOnly) {
    Heard heard;
    heard.decoder().decode(bytesFromHex("000000100000000005c248eb7d98c8ff"));
    EXPECT_EQ(heard.events, (std::vector<std::string>{"prelude 16 0", "complete"}));
}

// The empty message in the middle makes the stream pass straight from one message's end through a
// bare prelude and checksum to the next. The reference is a single call over the whole stream.
TEST(EventStreamDecoding, AStreamSplitAtAnyByteGivesTheSameCallbacks) {
    Bytes stream;
    for (const EventStreamMessage &message :
         {everyKindOfHeader(), EventStreamMessage{}, EventStreamMessage{{{"n", std::int16_t{2}}}, text("second")}}) {
        Bytes encoded = message.getEncoded();
        stream.insert(stream.end(), encoded.begin(), encoded.end());
    }
    Heard whole;
    whole.decoder().decode(stream);
    // Guards the comparisons below: a reference run that heard too little could otherwise agree
    // with split runs that heard equally little.
    ASSERT_EQ(std::count(whole.events.begin(), whole.events.end(), "complete"), 3);
    // The cuts at 0 and at the stream's size hand one of the two calls an empty span, which must
    // change nothing. The other cuts fall inside lengths, checksums, names, values and payloads.
    // Only payload segments may differ between runs, so only they are joined before comparing.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        Heard split;
        EventStreamMessageDecoder decoder = split.decoder();
        decoder.decode(std::span(stream).first(cut));
        decoder.decode(std::span(stream).subspan(cut));
        ASSERT_EQ(joinedPayloads(split.events), whole.events) << "cut at " << cut;
    }
    // A single cut leaves long runs of bytes together; one byte per call forces the decoder to
    // carry its state across each boundary in one run.
    Heard dribbled;
    EventStreamMessageDecoder decoder = dribbled.decoder();
    for (std::uint8_t byte : stream) {
        // The span points at the loop's own variable, which is gone after each turn, so the
        // decoder has to be finished with the bytes when decode returns.
        decoder.decode(std::span(&byte, 1));
    }
    EXPECT_EQ(joinedPayloads(dribbled.events), whole.events);
}

// The first call ends at byte 17: 12 bytes of prelude and 5 of payload. Those five are passed on
// at once without the final mark instead of being held until the rest comes. The total of 26 is
// the 16 bytes of framing plus 10.
TEST(EventStreamDecoding, APayloadInTwoCallsArrivesInTwoSegments) {
    Bytes encoded = EventStreamMessage{{}, text("0123456789")}.getEncoded();
    Heard heard;
    EventStreamMessageDecoder decoder = heard.decoder();
    decoder.decode(std::span(encoded).first(17));
    decoder.decode(std::span(encoded).subspan(17));
    EXPECT_EQ(
        heard.events,
        (std::vector<std::string>{
            "prelude 26 0",
            "payload " + toHex(text("01234")),
            "payload " + toHex(text("56789")) + " final",
            "complete"}));
}

// A message from raw header bytes, both checksums right.
Bytes framed(const Bytes &headers, const Bytes &payload, std::uint32_t totalOverride = 0) {
    // Writes the highest byte first, as the format wants: 0x1800001 goes out as 01 80 00 01.
    auto be32 = [](Bytes &out, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    Bytes message;
    // An override of 0 means the real length. Any other value changes only this field, and both
    // checksums are computed afterwards, so the decoder fails on the length and not on a checksum.
    be32(
        message, totalOverride != 0 ? totalOverride : static_cast<std::uint32_t>(16 + headers.size() + payload.size()));
    be32(message, static_cast<std::uint32_t>(headers.size()));
    // Covers just the two lengths, the eight bytes written so far, and must be computed before the
    // headers are added.
    be32(message, static_cast<std::uint32_t>(crc32(0, message.data(), 8)));
    message.insert(message.end(), headers.begin(), headers.end());
    message.insert(message.end(), payload.begin(), payload.end());
    // Covers everything before it, including the prelude checksum, so it has to come last.
    be32(message, static_cast<std::uint32_t>(crc32(0, message.data(), static_cast<uInt>(message.size()))));
    return message;
}

TEST(EventStreamDecoding, EachFailureThrowsItsCodeWithOrWithoutOnErrorAndEveryLaterCallToo) {
    // Byte 9 lies in the prelude checksum, which fills bytes 8 to 11, and the last byte belongs to
    // the message checksum. The lengths and the content stay intact in both damaged copies.
    Bytes good = EventStreamMessage{{{"k", std::int32_t{7}}}, text("payload")}.getEncoded();
    Bytes badPrelude = good;
    badPrelude[9] ^= 0xff;
    Bytes badMessage = good;
    badMessage.back() ^= 0xff;
    struct Case {
        const char *name;
        Bytes bytes;
        int code;
        std::vector<std::string> heard; // with onError
    };
    // Each expected line is only a beginning, because the checksum messages go on with the values
    // found. With a bad message checksum the header and even the final payload are heard before
    // the error, so a receiver can rely on them only after complete. The last two cases throw
    // without calling onError. In the last, a string claims 9 bytes where 2 remain in the headers;
    // the payload behind it has enough bytes, so it is the headers' length that stops it.
    const Case kCases[] = {
        {"prelude checksum",
         badPrelude,
         TAZU_ERROR_EVENT_STREAM_PRELUDE_CHECKSUM_FAILURE,
         {"error 4099 CRC Mismatch. prelude_crc was"}},
        {"message checksum",
         badMessage,
         TAZU_ERROR_EVENT_STREAM_MESSAGE_CHECKSUM_FAILURE,
         {"prelude 30 7",
          "header k=int32:7",
          "payload " + toHex(text("payload")) + " final",
          "error 4100 CRC Mismatch. message_crc was"}},
        {"a length above 24 MiB",
         framed({}, {}, 0x1800001),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED,
         {"error 4098 Maximum message field size exceeded"}},
        {"an unknown header type",
         framed({1, 'k', 10, 0}, {}),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_UNKNOWN_HEADER_TYPE,
         {"prelude 20 4"}},
        {"a header past the headers' length",
         framed({1, 'k', 7, 0, 9, 'a', 'b'}, text("payload bytes")),
         TAZU_ERROR_EVENT_STREAM_MESSAGE_PARSER_ILLEGAL_STATE,
         {"prelude 36 7"}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        for (bool withOnError : {true, false}) {
            SCOPED_TRACE(withOnError ? "with onError" : "without onError");
            Heard heard;
            EventStreamMessageDecoder decoder = heard.decoder(withOnError);
            EXPECT_EQ(errorCodeOf([&] { decoder.decode(c.bytes); }), c.code);
            std::vector<std::string> want = c.heard;
            // Without onError the same callbacks are expected less the error line. The header
            // cases end in a prelude line and so lose nothing.
            if (!withOnError && want.back().rfind("error ", 0) == 0) {
                want.pop_back();
            }
            // The loop below indexes both lists with one counter, so their sizes must agree before
            // it runs.
            ASSERT_EQ(heard.events.size(), want.size()) << ::testing::PrintToString(heard.events);
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(heard.events[i].rfind(want[i], 0), 0u) << heard.events[i];
            }
            // Nothing more is read: the same code again, and no callback.
            EXPECT_EQ(errorCodeOf([&] { decoder.decode(good); }), c.code);
            EXPECT_EQ(heard.events.size(), want.size());
        }
    }
}

// The prelude is the first callback a message brings, so the exception leaves decode before any of
// the null callbacks could matter. It reaches the caller with its own type and is not turned into
// an error code.
TEST(EventStreamDecoding, ACallbacksOwnFailureComesOutOfDecode) {
    EventStreamMessageDecoder decoder(
        nullptr,
        [](std::uint32_t, std::uint32_t) { throw std::runtime_error("the prelude was not wanted"); },
        nullptr,
        nullptr,
        nullptr);
    EXPECT_THROW(decoder.decode(EventStreamMessage{}.getEncoded()), std::runtime_error);
}

TEST(EventStreamHeaders, TimestampsCompareByTheirMillisecondsAsHeadersOnly) {
    EventStreamHeader first{"t", instantAt(1.0001)};
    EventStreamHeader second{"t", instantAt(1.0002)};
    EXPECT_EQ(first, second);
    EXPECT_NE(first.value, second.value);
    EXPECT_NE(first, (EventStreamHeader{"t", instantAt(1.0016)}));
    EXPECT_NE(first, (EventStreamHeader{"u", instantAt(1.0001)}));
    // The type is part of the comparison: the same number in another width would be encoded
    // differently.
    EXPECT_NE((EventStreamHeader{"t", std::int32_t{1}}), (EventStreamHeader{"t", std::int64_t{1}}));
    EXPECT_EQ((EventStreamHeader{"b", text("abc")}), (EventStreamHeader{"b", text("abc")}));
    EventStreamHeader notANumber{"t", instantAt(std::nan(""))};
    // A time that is not a number has no milliseconds to compare, so such a header is unequal even
    // to itself, and a search by equality would not find it.
    EXPECT_NE(notANumber, notANumber);
}

} // namespace
} // namespace runtimekit::eventstreamtest
