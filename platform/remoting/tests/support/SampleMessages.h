/*
 * Builds a fixed list of messages for tests, together with the buffers that their spans point
 * into. The constructor first fills the pixel, compressed, channel and head buffers and then adds
 * the messages that view them. That order matters: resizing a buffer after its message was added
 * could leave the span dangling. patternPixels() supplies reproducible pixels, some used raw and
 * some compressed by TileEncoder. The list from all() may be used only while the SampleMessages
 * object lives.
 */
#pragma once

#include "platform/remoting/Message.h"
#include "platform/remoting/TileEncoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::remoting::testsupport {

// Pixels of a test pattern: |width| x |height| BGRX, each pixel from its position and |seed|.
inline std::vector<std::byte> patternPixels(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 0) {
    // Widened to std::size_t before multiplying, so that large sizes do not wrap at 32 bits.
    std::vector<std::byte> pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::byte *p = pixels.data() + (std::size_t{y} * width + x) * 4;
            // The first two bytes ramp with x and y and wrap at 256. With seed 7, the pixel at (2,
            // 1) gets 2 + 7 = 9 and 1 * 3 + 7 = 10.
            p[0] = static_cast<std::byte>((x + seed) & 0xFF);
            p[1] = static_cast<std::byte>((y * 3 + seed) & 0xFF);
            // Constant within each 16 x 16 block and independent of the seed: x = 16, y = 0 gives
            // 1 * 40 = 40, while x = 112, y = 0 gives 7 * 40 = 280, which the mask cuts to 24.
            p[2] = static_cast<std::byte>(((x / 16) ^ (y / 16)) * 40 & 0xFF);
            p[3] = std::byte{0};
        }
    }
    return pixels;
}

// One message of every type, with values at the edges of their fields (largest numbers, negative offsets,
// non-ASCII texts, empty and binary data), and the storage their views point into.
class SampleMessages {
public:
    SampleMessages() {
        rawPixels_ = patternPixels(3, 2, 7);
        zstdPixels_ = patternPixels(16, 8, 1);
        TileEncoder encoder;
        // Grown to the largest size the encoder may need, then cut to the size that compress()
        // returns. The compression has finished before the second resize starts, as it is that
        // call's argument.
        compressed_.resize(TileEncoder::bound(zstdPixels_.size()));
        compressed_.resize(encoder.compress(zstdPixels_, compressed_));
        cursorPixels_ = patternPixels(2, 3, 9);
        {
            // An 8 x 4 picture in I420: 32 bytes of luma and two chroma planes of 8 bytes each, 48
            // in all. The size must agree with the i420 WebcamFrame below.
            std::vector<std::byte> planes(8 * 4 * 3 / 2, std::byte{0x80});
            i420_.resize(TileEncoder::bound(planes.size()));
            i420_.resize(encoder.compress(planes, i420_));
        }
        for (std::size_t i = 0; i < channelBytes_.size(); ++i) {
            // Runs down from 0xFF to 0xD8, so each byte is distinct and has its top bit set.
            channelBytes_[i] = static_cast<std::byte>(255 - i);
        }
        // The first head spans x from -1920 to 0, where the second one begins, so the two meet at
        // the origin with negative offsets on both axes between them.
        heads_[0] = HeadRecord{0, -1920, 0, 1920, 1080, 96, 100, false, 0, "Left"};
        heads_[1] = HeadRecord{7, 0, -8, 16384, 16384, 0xFFFFFFFF, 0xFFFF, true, 3, "Écran principal"};

        ClientHello hello;
        hello.protocol = ProtocolKind::mivo;
        hello.version = 1;
        hello.transport = TransportKind::webSocket;
        hello.capabilities = 0xFFFFFFFF;
        hello.frameWindow = 64;
        hello.pingIntervalMs = 60000;
        hello.clientName = "quorvel-client";
        hello.sessionId = "7f3c9b2e-0c1d-4e5f-8a9b-0c1d2e3f4a5b";
        // Ends in one character of three UTF-8 bytes (U+20AC): 9 bytes but 7 characters, so a
        // length counted in characters would show up.
        hello.authToken = "token-\xE2\x82\xAC";
        hello.connectionTag = "";
        hello.extensionData = R"({"gatewayToken":"g"})";
        add(hello);
        // Sets only some fields and leaves the rest at their defaults, in contrast to the full
        // hello above.
        ClientHello pcoip;
        pcoip.protocol = ProtocolKind::pcoip;
        pcoip.transport = TransportKind::quic;
        pcoip.frameWindow = 1;
        pcoip.pingIntervalMs = 100;
        pcoip.connectionTag = "tag";
        add(pcoip);
        ServerHello accepted;
        accepted.capabilities = 0x1F;
        accepted.maxHeadWidth = 3840;
        accepted.maxHeadHeight = 2160;
        accepted.maxHeads = 4;
        accepted.extensionData = R"({"reconnectInfo":{"reconnectEnabled":true}})";
        add(accepted);
        ServerHello refused;
        refused.refused = true;
        refused.version = 0;
        refused.transport = TransportKind::quic;
        refused.reason = 6;
        refused.message = "wrong token";
        add(refused);
        add(Probe{ProtocolKind::pcoip, 0xFFFFFFFFFFFFFFFFull});
        // Eight different bytes, so that a wrong byte order changes the number; a value of all
        // ones would hide it.
        add(ProbeReply{0x0102030405060708ull});
        add(Ping{0xFFFFFFFF, 1234567890123ull});
        add(Pong{1, 2, 0xFFFFFFFFFFFFFFFFull});
        add(Disconnect{40, "bye"});
        add(SessionStatus{6});
        add(IdleWarning{true, 0xFFFFFFFF});
        add(IdleWarning{false, 0});
        add(ExtensionData{"new-gateway-token"});
        add(DisplayCaps{3840, 2160, 16});
        add(LayoutRequest{1, std::span<const HeadRecord>(heads_)});
        add(Layout{0, {}});
        add(Layout{0xFFFFFFFF, std::span<const HeadRecord>(heads_)});
        add(DisplayMode{1, true});
        add(DisplayStatus{2});
        // Ends exactly at the far corner of head 7: 16381 + 3 and 16382 + 2 are both 16384.
        // rawPixels_ holds the matching 3 * 2 * 4 = 24 bytes.
        add(FrameTile{7, FrameTile::Encoding::raw, 16381, 16382, 3, 2, rawPixels_});
        add(FrameTile{0, FrameTile::Encoding::zstd, 0, 0, 16, 8, compressed_});
        add(FrameEnd{0xFFFFFFFF});
        add(FrameAck{1});
        add(CursorShape{CursorShape::Kind::image, 2, 3, 1, 2, cursorPixels_});
        add(CursorShape{CursorShape::Kind::hidden, 0, 0, 0, 0, {}});
        add(CursorPosition{7, 65535, 0});
        add(PointerModeRequest{true});
        add(PointerMode{true, false});
        add(Key{0x1C, Key::kDown | Key::kExtended});
        add(Key{0x45, Key::kPrefixE1});
        // The largest Unicode code point.
        add(KeyUnicode{0x10FFFF, KeyUnicode::kDown});
        add(LockKeys{LockKeys::kCapsLock | LockKeys::kKana});
        add(PointerAbsolute{0xFFFF, 65535, 32768, 0x1F});
        // The two ends of the signed 16-bit range.
        add(PointerRelative{-32768, 32767, 0x05});
        add(Wheel{-120, 240, Wheel::kPrecise});
        add(ChannelOpen{1, "kalvor", "KalvorMessageChannel"});
        add(ChannelStatus{65534, ChannelStatus::Status::refused});
        add(ChannelData{3, channelBytes_});
        add(ChannelData{65534, {}});
        add(ChannelClose{2});
        add(AudioStatus{2, 6});
        // A view of the first three bytes only, so the length is odd.
        add(AudioFrame{0xFFFFFFFF, 2, std::span(channelBytes_).first(3)});
        add(MicrophoneRequest{true});
        add(MicrophoneFrame{1, channelBytes_});
        add(WebcamStatus{4});
        add(WebcamAttach{true, 0xFFFFFFFF, "Integrated Camera: Integrated C"});
        add(WebcamAttach{false, 0, ""});
        add(WebcamFrame{7, WebcamFrame::Format::jpeg, 4096, 1, channelBytes_});
        add(WebcamFrame{8, WebcamFrame::Format::i420, 8, 4, i420_});
        add(SmartcardStatus{2});
        add(SmartcardAttach{false});
        // A \x escape takes in all hex digits that follow it. The '-' ends this one; a letter from
        // a to f in its place would become part of the escape.
        add(PrintJob{"print-\xC3\xA9-1"});
        add(PrintRequest{0xFFFFFFFF, PrintRequest::Action::discard, "r"});
        // The offset plus the 40 bytes of channelBytes_ comes exactly to the total, and both
        // numbers need more than 32 bits. Changing the array's size means changing the 40 here.
        add(PrintData{1, 0xFFFFFFFFFF - 40, 0xFFFFFFFFFF, channelBytes_});
        add(PrintResult{2, DeviceResult::stopped, "stopped by the client"});
        add(FileRequest{3, FileRequest::Operation::upload, kMaxTransferSize, "", "r\xC3\xA9sum\xC3\xA9.pdf"});
        add(FileRequest{4, FileRequest::Operation::list, 0, "docs/2026", ""});
        add(FileEntry{3, true, 0, 1766000000000ull, "docs", "docs"});
        add(FileData{5, 0, 0, {}});
        add(FileResult{6, DeviceResult::refused, ""});
        add(FileAck{5, 0xFFFFFFFFFFFFFFFFull});
        add(FileItem{4, 7, 0, 0, 0, "", "odd", "docs/odd"});
        add(FileItem{
            0xFFFFFFFF,
            FileItem::kFile,
            FileItem::kHasMimeType | FileItem::kHasTimestamp,
            kMaxTransferSize,
            0xFFFFFFFFFFFFFFFFull,
            "application/pdf",
            "r\xC3\xA9sum\xC3\xA9.pdf",
            "docs/r\xC3\xA9sum\xC3\xA9.pdf"});
        add(ConnectionState{ConnectionState::State::congested});
        add(PcoipCursor{0xFFFFFFFF, 1, 2, 255, 1, 32, 32, cursorPixels_});
        add(CursorVisibility{true});
    }
    // Copying is deleted because a copy's messages would still point into the buffers of the
    // object they came from.
    SampleMessages(const SampleMessages &) = delete;
    SampleMessages &operator=(const SampleMessages &) = delete;

    [[nodiscard]] const std::vector<Message> &all() const { return messages_; }

private:
    // The variant is copied but the bytes behind its spans are not, so growth of messages_ leaves
    // those spans valid.
    void add(Message m) { messages_.push_back(m); }

    std::vector<std::byte> rawPixels_;
    std::vector<std::byte> zstdPixels_;
    std::vector<std::byte> compressed_;
    std::vector<std::byte> cursorPixels_;
    std::vector<std::byte> i420_;
    std::array<std::byte, 40> channelBytes_{};
    std::array<HeadRecord, 2> heads_{};
    std::vector<Message> messages_;
};

} // namespace platform::remoting::testsupport
