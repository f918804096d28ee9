#include "platform/remoting/Limits.h"
#include "platform/remoting/MessageDecoder.h"
#include "platform/remoting/MessageEncoding.h"
#include "platform/remoting/ProtocolError.h"

#include "support/MalformedMessages.h"
#include "support/MessageJson.h"
#include "support/SampleMessages.h"
#include "support/WireBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace platform::remoting;
using platform::remoting::testsupport::handMadeZstdFrame;
using platform::remoting::testsupport::MalformedCase;
using platform::remoting::testsupport::malformedCases;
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

// A caller that keeps every message's data, as the session keeps a frame's tiles for its pool: what is kept stays
// put until the release, whatever the input's pieces, each byte is copied at most once, a full store asks for a
// release instead of moving kept bytes, and the store grows until a whole round fits between two releases.
TEST(MessageCodec, KeptBytesStayPutUntilReleasedAndAreCopiedAtMostOnce) {
    constexpr int kMessages = 48;
    Bytes all;
    std::vector<Bytes> datas;
    for (int i = 0; i < kMessages; ++i) {
        Bytes data(static_cast<std::size_t>(200 + (i * 397) % 1500));
        for (std::size_t b = 0; b < data.size(); ++b) {
            data[b] = static_cast<std::byte>((b * 7 + static_cast<std::size_t>(i) * 31) & 0xFF);
        }
        Bytes bytes = encodeMessage(ChannelData{static_cast<std::uint16_t>(1 + i % 4), data});
        all.insert(all.end(), bytes.begin(), bytes.end());
        datas.push_back(std::move(data));
    }
    struct Case {
        const char *name;
        std::size_t piece; // 0: the whole round in one input
        bool exactCopies;  // nothing is split, so only keep() copies: exactly the data's bytes
    };
    const Case kCases[] = {
        {"whole", 0, true},
        {"pieces of 1000 bytes", 1000, false},
        {"pieces of 7 bytes", 7, false},
        {"byte by byte", 1, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        MessageDecoder decoder(Sender::either);
        std::vector<std::pair<std::span<const std::byte>, const Bytes *>> kept;
        int releases = 0;
        auto release = [&] {
            for (const auto &[at, want] : kept) {
                ASSERT_TRUE(std::equal(at.begin(), at.end(), want->begin(), want->end())) << "kept bytes moved";
            }
            kept.clear();
            decoder.release();
            ++releases;
        };
        int lastRoundReleases = 0;
        for (int round = 0; round < 12; ++round) {
            const int before = releases;
            const std::uint64_t copiedBefore = decoder.copiedBytes();
            std::size_t next = 0;
            const std::size_t piece = c.piece == 0 ? all.size() : c.piece;
            for (std::size_t from = 0; from < all.size(); from += piece) {
                const std::size_t n = std::min(piece, all.size() - from);
                decoder.feed(std::span<const std::byte>(all).subspan(from, n), from + n == all.size());
                for (;;) {
                    const Message *m = decoder.next();
                    if (m == nullptr) {
                        if (!decoder.roomWanted()) {
                            break;
                        }
                        release();
                        continue;
                    }
                    const auto &data = std::get<ChannelData>(*m).data;
                    auto at = decoder.keep(data);
                    if (!at) {
                        release();
                        at = decoder.keep(data);
                    }
                    ASSERT_TRUE(at.has_value());
                    ASSERT_LT(next, datas.size());
                    kept.emplace_back(*at, &datas[next++]);
                }
            }
            ASSERT_EQ(next, datas.size()) << "round " << round;
            release();
            const std::uint64_t copied = decoder.copiedBytes() - copiedBefore;
            if (c.exactCopies) {
                std::size_t dataBytes = 0;
                for (const Bytes &d : datas) {
                    dataBytes += d.size();
                }
                EXPECT_EQ(copied, dataBytes) << "round " << round;
            } else {
                EXPECT_LE(copied, all.size()) << "round " << round << ": a byte was copied twice";
            }
            lastRoundReleases = releases - before;
        }
        EXPECT_EQ(lastRoundReleases, 1) << "the store never grew to hold a round";
        EXPECT_FALSE(decoder.hasPartialMessage());
    }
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
        p.u8(1).u16(1).u8(1).u32(0).u16(4).u32(5000).text16("c").text16("s").text16("secret\xFF").text16("").text32("");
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
