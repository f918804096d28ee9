#include "platform/remoting/Limits.h"
#include "platform/remoting/MessageDecoder.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/ProtocolError.h"

#include "support/MessageJson.h"
#include "support/SampleMessages.h"
#include "support/WireBytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace platform::remoting;
using platform::remoting::testsupport::handMadeZstdFrame;
using platform::remoting::testsupport::MessageJson;
using platform::remoting::testsupport::SampleMessages;
using platform::remoting::testsupport::WireBytes;
using Fault = ProtocolError::Fault;
using Bytes = std::vector<std::byte>;

// Decodes |bytes| fed in the given pieces (the last one ends the transport's message); the JSON of each message.
std::vector<nlohmann::json> decodePieces(MessageDecoder &decoder, const Bytes &bytes, std::vector<std::size_t> cuts) {
    std::vector<nlohmann::json> out;
    cuts.push_back(bytes.size());
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        decoder.feed(std::span<const std::byte>(bytes).subspan(from, cut - from), cut == bytes.size());
        while (const Message *m = decoder.next()) {
            out.push_back(MessageJson::of(*m));
        }
        from = cut;
    }
    return out;
}

// The fault decoding |bytes| in these pieces raises, or none.
std::optional<Fault> faultOf(Sender sender, const Bytes &bytes, std::vector<std::size_t> cuts) {
    MessageDecoder decoder(sender);
    try {
        decodePieces(decoder, bytes, std::move(cuts));
    } catch (const ProtocolError &error) {
        return error.fault();
    }
    return std::nullopt;
}

TEST(MessageCodec, EveryMessageComesBackFieldForFieldWholeSplitAnywhereAndByteByByte) {
    SampleMessages samples;
    for (const Message &sample : samples.all()) {
        Bytes bytes = encodeMessage(sample);
        nlohmann::json want = MessageJson::of(sample);
        SCOPED_TRACE(want.dump());
        ASSERT_EQ(bytes.size(), encodedSize(sample));
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            MessageDecoder decoder(Sender::either);
            auto got = decodePieces(decoder, bytes, {cut});
            ASSERT_EQ(got.size(), 1u) << "cut at " << cut;
            EXPECT_EQ(got[0], want) << "cut at " << cut;
            EXPECT_FALSE(decoder.hasPartialMessage());
        }
        MessageDecoder decoder(Sender::either);
        std::vector<std::size_t> everyByte;
        for (std::size_t i = 1; i < bytes.size(); ++i) {
            everyByte.push_back(i);
        }
        auto got = decodePieces(decoder, bytes, everyByte);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], want);
    }
}

TEST(MessageCodec, ManyMessagesInOneInputComeOutInOrder) {
    SampleMessages samples;
    Bytes all;
    std::vector<nlohmann::json> want;
    for (const Message &sample : samples.all()) {
        Bytes bytes = encodeMessage(sample);
        all.insert(all.end(), bytes.begin(), bytes.end());
        want.push_back(MessageJson::of(sample));
    }
    MessageDecoder decoder(Sender::either);
    EXPECT_EQ(decodePieces(decoder, all, {}), want);
    MessageDecoder split(Sender::either);
    EXPECT_EQ(decodePieces(split, all, {all.size() / 3, all.size() / 2, all.size() - 5}), want);
}

TEST(MessageCodec, TakesAPayloadOfExactly16MiBAndGathersItFromPieces) {
    Bytes data(limits::kMaxPayloadSize, std::byte{0x42});
    Bytes bytes = encodeMessage(ChannelData{9, data});
    MessageDecoder decoder(Sender::either);
    decoder.feed(std::span<const std::byte>(bytes).first(bytes.size() / 2), false);
    EXPECT_EQ(decoder.next(), nullptr);
    decoder.feed(std::span<const std::byte>(bytes).subspan(bytes.size() / 2), true);
    const Message *m = decoder.next();
    ASSERT_NE(m, nullptr);
    const auto &got = std::get<ChannelData>(*m);
    EXPECT_EQ(got.channelId, 9);
    ASSERT_EQ(got.data.size(), data.size());
    EXPECT_EQ(got.data.back(), std::byte{0x42});
}

struct MalformedCase {
    const char *name;
    Bytes bytes;
    Fault fault;
    Sender sender = Sender::server;
};

std::vector<MalformedCase> malformedCases() {
    constexpr std::uint16_t kPing = 0x0010, kSessionStatus = 0x0013, kLayout = 0x0022, kTile = 0x0025;
    auto head = [](WireBytes &w, std::uint16_t id, std::uint32_t width, std::uint32_t height, std::string_view name) {
        w.u16(id).u32(0).u32(0).u32(width).u32(height).u32(96).u16(100).u8(1).u8(0).text16(name);
    };
    auto layoutNamed = [&](std::string_view name) {
        WireBytes p;
        p.u32(1).u16(1);
        head(p, 0, 640, 480, name);
        return WireBytes::message(kLayout, p);
    };
    auto tile = [](std::uint8_t encoding, std::uint16_t w, std::uint16_t h, const Bytes &data) {
        WireBytes p;
        p.u16(0).u8(encoding).u8(0).u16(0).u16(0).u16(w).u16(h).raw(data);
        return WireBytes::message(kTile, p);
    };
    Bytes ping = WireBytes::message(kPing, WireBytes().u32(1).u64(2));
    Bytes shortPing = WireBytes::message(kPing, WireBytes().u32(1).u32(2));
    WireBytes seventeen;
    seventeen.u32(0).u16(17);
    for (std::uint16_t i = 0; i < 17; ++i) {
        head(seventeen, i, 10, 10, "");
    }
    WireBytes twice;
    twice.u32(0).u16(2);
    head(twice, 3, 10, 10, "a");
    head(twice, 3, 10, 10, "b");
    Bytes goodFrame = handMadeZstdFrame(16, {16});
    Bytes twoFrames = goodFrame;
    twoFrames.insert(twoFrames.end(), goodFrame.begin(), goodFrame.end());
    return {
        {"short header", Bytes(ping.begin(), ping.begin() + 5), Fault::truncated},
        {"payload cut short", Bytes(ping.begin(), ping.end() - 3), Fault::truncated},
        {"payload over 16 MiB",
         WireBytes().u16(0x0062).u16(1).u16(0).u16(0).u32(limits::kMaxPayloadSize + 1).bytes(),
         Fault::payloadTooLarge},
        {"unknown type", WireBytes::message(0x0099, WireBytes()), Fault::unknownType},
        {"type of a reserved range", WireBytes::message(0x0100, WireBytes()), Fault::unknownType},
        {"type zero", WireBytes::message(0x0000, WireBytes()), Fault::unknownType},
        {"a client's message from the server", WireBytes::message(0x0040, WireBytes().u16(0x1E).u8(1)),
         Fault::unknownType},
        {"a server's message from the client", WireBytes::message(kSessionStatus, WireBytes().u8(1)),
         Fault::unknownType, Sender::client},
        {"flags set", WireBytes::message(kPing, WireBytes().u32(1).u64(2), 0, 1), Fault::badHeader},
        {"reserved set", WireBytes::message(kPing, WireBytes().u32(1).u64(2), 0, 0, 0x8000), Fault::badHeader},
        {"channel on a session message", WireBytes::message(kPing, WireBytes().u32(1).u64(2), 5), Fault::badHeader},
        {"channel data on channel 0", WireBytes::message(0x0062, WireBytes().u8(1), 0), Fault::badHeader},
        {"channel data on channel 65535", WireBytes::message(0x0062, WireBytes().u8(1), 0xFFFF), Fault::badHeader},
        {"payload too short for its fields", shortPing, Fault::badField},
        {"payload longer than its fields", WireBytes::message(kSessionStatus, WireBytes().u8(1).u8(0)),
         Fault::badField},
        {"status out of range", WireBytes::message(kSessionStatus, WireBytes().u8(7)), Fault::badField},
        {"frame sequence 0", WireBytes::message(0x0026, WireBytes().u32(0)), Fault::badField},
        {"undefined lock bits", WireBytes::message(0x0042, WireBytes().u8(0x10)), Fault::badField},
        {"flag byte of 2", WireBytes::message(0x002B, WireBytes().u8(2).u8(0)), Fault::badField},
        {"bad UTF-8 head name", layoutNamed("\xC3\x28"), Fault::badText},
        {"overlong UTF-8 head name", layoutNamed("\xC0\xAF"), Fault::badText},
        {"surrogate in a head name", layoutNamed("\xED\xA0\x80"), Fault::badText},
        {"head name over 64 bytes", layoutNamed(std::string(65, 'n')), Fault::badText},
        {"text longer than the payload", WireBytes::message(0x0012, WireBytes().u32(1).u16(100).raw("abc")),
         Fault::badField},
        {"disconnect text over 1024 bytes",
         WireBytes::message(0x0012, WireBytes().u32(1).text16(std::string(1025, 'x'))), Fault::badText},
        {"17 heads", WireBytes::message(kLayout, seventeen), Fault::badField},
        {"head ids twice", WireBytes::message(kLayout, twice), Fault::badField},
        {"head of width 0", [&] {
             WireBytes p;
             p.u32(0).u16(1);
             head(p, 0, 0, 10, "");
             return WireBytes::message(kLayout, p);
         }(),
         Fault::badField},
        {"raw tile of the wrong size", tile(0, 2, 2, Bytes(15)), Fault::badField},
        {"tile of more than 16 MiB of pixels", tile(1, 4096, 1025, goodFrame), Fault::badField},
        {"zstd tile stating the wrong size", tile(1, 2, 2, handMadeZstdFrame(12, {16})), Fault::badField},
        {"zstd tile of two frames", tile(1, 2, 2, twoFrames), Fault::badField},
        {"zstd tile that is no frame", tile(1, 2, 2, Bytes(20, std::byte{7})), Fault::badField},
        {"tile of an unknown encoding", tile(2, 2, 2, Bytes(16)), Fault::badField},
        {"cursor hot spot outside", WireBytes::message(0x0028, [] {
             WireBytes p;
             p.u8(1).u8(0).u16(1).u16(1).u16(1).u16(0).fill(4, 0);
             return p;
         }()),
         Fault::badField},
        {"idle warning without seconds", WireBytes::message(0x0014, WireBytes().u8(1).u32(0)), Fault::badField},
        {"accepted hello with a reason", WireBytes::message(0x0002, [] {
             WireBytes p;
             p.u8(0).u16(1).u8(1).u32(0).u32(6).u32(0).u32(0).u32(0).text16("").text32("");
             return p;
         }()),
         Fault::badField},
    };
}

TEST(MessageCodec, RefusesEveryMalformedMessageWholeAndSplitAtEveryByte) {
    for (const MalformedCase &c : malformedCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faultOf(c.sender, c.bytes, {}), c.fault);
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
            ASSERT_EQ(faultOf(c.sender, c.bytes, {cut}), c.fault) << "cut at " << cut;
        }
    }
}

TEST(MessageCodec, AStreamThatEndsInsideAMessageIsTruncated) {
    Bytes bytes = encodeMessage(Ping{1, 2});
    MessageDecoder decoder(Sender::either);
    decoder.feed(std::span<const std::byte>(bytes).first(bytes.size() - 1), false);
    EXPECT_EQ(decoder.next(), nullptr);
    EXPECT_TRUE(decoder.hasPartialMessage());
    try {
        decoder.finish();
        FAIL() << "finish took a partial message";
    } catch (const ProtocolError &error) {
        EXPECT_EQ(error.fault(), Fault::truncated);
    }
}

TEST(MessageCodec, ErrorTextsNameTheFieldButNeverItsValue) {
    Bytes bytes = WireBytes::message(0x0001, [] {
        WireBytes p;
        p.u8(1).u16(1).u8(1).u32(0).u16(4).u32(5000).text16("c").text16("s").text16("secret\xFF").text16("").text32(
            "");
        return p;
    }());
    MessageDecoder decoder(Sender::client);
    decoder.feed(bytes, true);
    try {
        (void)decoder.next();
        FAIL() << "a token that is not UTF-8 was taken";
    } catch (const ProtocolError &error) {
        EXPECT_EQ(error.description(), "ClientHello.authToken: not UTF-8");
    }
}

TEST(MessageCodec, TheEncoderWritesNothingTheWireRefuses) {
    std::string notUtf8 = "a\xFF";
    std::vector<HeadRecord> many(17, HeadRecord{0, 0, 0, 10, 10, 0, 0, false, 0, ""});
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i].id = static_cast<std::uint16_t>(i);
    }
    Bytes tooMuch(limits::kMaxPayloadSize + 1);
    struct Case {
        const char *name;
        Message message;
    };
    const Case kCases[] = {
        {"scan code out of range", Key{0x80, 0}},
        {"both prefixes", Key{0x1D, Key::kExtended | Key::kPrefixE1}},
        {"undefined button bits", PointerAbsolute{0, 0, 0, 0x20}},
        {"empty channel name", ChannelOpen{1, "kalvor", ""}},
        {"channel id 0", ChannelOpen{0, "kalvor", "c"}},
        {"channel data on channel 0", ChannelData{0, {}}},
        {"text not UTF-8", Disconnect{1, notUtf8}},
        {"17 heads", LayoutRequest{1, many}},
        {"no heads in a request", LayoutRequest{1, {}}},
        {"raw tile of the wrong size", FrameTile{0, FrameTile::Encoding::raw, 0, 0, 1, 1, Bytes(3)}},
        {"surrogate code point", KeyUnicode{0xD800, 0}},
        {"payload over 16 MiB", ChannelData{1, tooMuch}},
    };
    Bytes out(limits::kHeaderSize + limits::kMaxPayloadSize + 16);
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        out[0] = std::byte{0xEE};
        EXPECT_THROW(encodeMessage(c.message, out), std::invalid_argument);
        EXPECT_EQ(out[0], std::byte{0xEE}) << "wrote before refusing";
    }
    Bytes small(limits::kHeaderSize + 3);
    EXPECT_THROW(encodeMessage(Ping{1, 2}, small), std::length_error);
}

} // namespace
