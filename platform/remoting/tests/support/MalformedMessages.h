#pragma once

#include "platform/remoting/Limits.h"
#include "platform/remoting/MessageType.h"
#include "platform/remoting/ProtocolError.h"

#include "support/WireBytes.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::remoting::testsupport {

// Messages that break one rule of the wire each, with the fault a decoder must name; the client's decoder and the
// simulator's both refuse them.
struct MalformedCase {
    const char *name;
    std::vector<std::byte> bytes;
    ProtocolError::Fault fault;
    Sender sender = Sender::server;
};

inline std::vector<MalformedCase> malformedCases() {
    using Bytes = std::vector<std::byte>;
    using Fault = ProtocolError::Fault;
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
        {"type of a reserved range", WireBytes::message(0x0104, WireBytes()), Fault::unknownType},
        {"type of the last reserved device range", WireBytes::message(0x01BF, WireBytes()), Fault::unknownType},
        {"type zero", WireBytes::message(0x0000, WireBytes()), Fault::unknownType},
        {"a client's message from the server",
         WireBytes::message(0x0040, WireBytes().u16(0x1E).u8(1)),
         Fault::unknownType},
        {"a server's message from the client",
         WireBytes::message(kSessionStatus, WireBytes().u8(1)),
         Fault::unknownType,
         Sender::client},
        {"flags set", WireBytes::message(kPing, WireBytes().u32(1).u64(2), 0, 1), Fault::badHeader},
        {"reserved set", WireBytes::message(kPing, WireBytes().u32(1).u64(2), 0, 0, 0x8000), Fault::badHeader},
        {"channel on a session message", WireBytes::message(kPing, WireBytes().u32(1).u64(2), 5), Fault::badHeader},
        {"channel data on channel 0", WireBytes::message(0x0062, WireBytes().u8(1), 0), Fault::badHeader},
        {"channel data on channel 65535", WireBytes::message(0x0062, WireBytes().u8(1), 0xFFFF), Fault::badHeader},
        {"payload too short for its fields", shortPing, Fault::badField},
        {"payload longer than its fields",
         WireBytes::message(kSessionStatus, WireBytes().u8(1).u8(0)),
         Fault::badField},
        {"status out of range", WireBytes::message(kSessionStatus, WireBytes().u8(7)), Fault::badField},
        {"frame sequence 0", WireBytes::message(0x0026, WireBytes().u32(0)), Fault::badField},
        {"undefined lock bits", WireBytes::message(0x0042, WireBytes().u8(0x10)), Fault::badField},
        {"flag byte of 2", WireBytes::message(0x002B, WireBytes().u8(2).u8(0)), Fault::badField},
        {"bad UTF-8 head name", layoutNamed("\xC3\x28"), Fault::badText},
        {"overlong UTF-8 head name", layoutNamed("\xC0\xAF"), Fault::badText},
        {"surrogate in a head name", layoutNamed("\xED\xA0\x80"), Fault::badText},
        {"head name over 64 bytes", layoutNamed(std::string(65, 'n')), Fault::badText},
        {"text longer than the payload",
         WireBytes::message(0x0012, WireBytes().u32(1).u16(100).raw("abc")),
         Fault::badField},
        {"disconnect text over 1024 bytes",
         WireBytes::message(0x0012, WireBytes().u32(1).text16(std::string(1025, 'x'))),
         Fault::badText},
        {"17 heads", WireBytes::message(kLayout, seventeen), Fault::badField},
        {"head ids twice", WireBytes::message(kLayout, twice), Fault::badField},
        {"head of width 0",
         [&] {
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
        {"cursor hot spot outside",
         WireBytes::message(
             0x0028,
             [] {
                 WireBytes p;
                 p.u8(1).u8(0).u16(1).u16(1).u16(1).u16(0).fill(4, 0);
                 return p;
             }()),
         Fault::badField},
        {"audio packet without data", WireBytes::message(0x0101, WireBytes().u32(1).u8(1)), Fault::badField},
        {"audio of three channels", WireBytes::message(0x0101, WireBytes().u32(1).u8(3).u8(0)), Fault::badField},
        {"microphone packet over 4000 bytes",
         WireBytes::message(0x0103, WireBytes().u32(1).fill(4001, 1)),
         Fault::badField,
         Sender::client},
        {"webcam detach naming a device",
         WireBytes::message(0x0121, WireBytes().u8(0).u32(0).text16("cam")),
         Fault::badField,
         Sender::client},
        {"I420 webcam frame of odd width",
         WireBytes::message(0x0122, WireBytes().u32(1).u8(1).u16(3).u16(2).raw(handMadeZstdFrame(9, {9}))),
         Fault::badField,
         Sender::client},
        {"I420 webcam frame stating the wrong size",
         WireBytes::message(0x0122, WireBytes().u32(1).u8(1).u16(2).u16(2).raw(handMadeZstdFrame(5, {5}))),
         Fault::badField,
         Sender::client},
        {"print chunk past its total",
         WireBytes::message(0x0162, WireBytes().u32(1).u64(3).u64(4).u8(1).u8(2)),
         Fault::badField},
        {"print total over 2^40",
         WireBytes::message(0x0162, WireBytes().u32(1).u64(0).u64((std::uint64_t{1} << 40) + 1)),
         Fault::badField},
        {"print request 0", WireBytes::message(0x0163, WireBytes().u32(0).u8(0).text16("")), Fault::badField},
        {"print result out of range", WireBytes::message(0x0163, WireBytes().u32(1).u8(6).text16("")), Fault::badField},
        {"file chunk whose offset wraps",
         WireBytes::message(0x0182, WireBytes().u32(1).u64(0xFFFFFFFFFFFFFFFFull).u64(1).u8(1)),
         Fault::badField},
        {"listing with a target",
         WireBytes::message(0x0180, WireBytes().u32(1).u8(0).u64(0).text16("").text16("x")),
         Fault::badField,
         Sender::client},
        {"upload without a name",
         WireBytes::message(0x0180, WireBytes().u32(1).u8(5).u64(1).text16("").text16("")),
         Fault::badField,
         Sender::client},
        {"download with a size",
         WireBytes::message(0x0180, WireBytes().u32(1).u8(2).u64(1).text16("a").text16("")),
         Fault::badField,
         Sender::client},
        {"file entry without a name",
         WireBytes::message(0x0181, WireBytes().u32(1).u8(0).u64(0).u64(0).text16("").text16("a")),
         Fault::badText},
        {"file entry name over 255 bytes",
         WireBytes::message(0x0181, WireBytes().u32(1).u8(0).u64(0).u64(0).text16(std::string(256, 'n')).text16("a")),
         Fault::badText},
        {"file item with a MIME type it does not hold",
         WireBytes::message(
             0x0185, WireBytes().u32(1).u8(1).u8(0).u64(0).u64(0).text16("text/plain").text16("a").text16("a")),
         Fault::badField},
        {"file item with a time stamp it does not hold",
         WireBytes::message(0x0185, WireBytes().u32(1).u8(1).u8(1).u64(0).u64(5).text16("").text16("a").text16("a")),
         Fault::badField},
        {"file item with an undefined field bit",
         WireBytes::message(0x0185, WireBytes().u32(1).u8(1).u8(4).u64(0).u64(0).text16("").text16("a").text16("a")),
         Fault::badField},
        {"connection state out of range", WireBytes::message(0x0200, WireBytes().u8(4)), Fault::badField},
        {"idle warning without seconds", WireBytes::message(0x0014, WireBytes().u8(1).u32(0)), Fault::badField},
        {"accepted hello with a reason",
         WireBytes::message(
             0x0002,
             [] {
                 WireBytes p;
                 p.u8(0).u16(1).u8(1).u32(0).u32(6).u32(0).u32(0).u32(0).text16("").text32("");
                 return p;
             }()),
         Fault::badField},
    };
}

} // namespace platform::remoting::testsupport
