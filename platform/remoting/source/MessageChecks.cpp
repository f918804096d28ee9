// The rules of Message.h's types beyond their field lists.
#include "platform/remoting/Message.h"

#include "platform/remoting/Capabilities.h"
#include "platform/remoting/Limits.h"
#include "platform/remoting/ProtocolError.h"

#include <zstd.h>

#include <algorithm>
#include <array>

namespace platform::remoting {

namespace {

[[noreturn]] void fail(const char *text) {
    throw ProtocolError(ProtocolError::Fault::badField, text);
}

void checkUniqueIds(std::span<const HeadRecord> heads, const char *text) {
    std::array<std::uint16_t, limits::kMaxHeads> ids{};
    std::size_t n = 0;
    for (const HeadRecord &head : heads) {
        if (std::find(ids.begin(), ids.begin() + n, head.id) != ids.begin() + n) {
            fail(text);
        }
        ids[n++] = head.id;
    }
}

} // namespace

void ServerHello::check() const {
    if (!refused && (version == 0 || reason != 0)) {
        fail("ServerHello: an accepted hello has a version and reason 0");
    }
    if (refused && (version != 0 || reason == 0)) {
        fail("ServerHello: a refused hello has version 0 and a reason");
    }
}

void IdleWarning::check() const {
    if (warning == (secondsLeft == 0)) {
        fail("IdleWarning: a warning has seconds left, a withdrawal none");
    }
}

void LayoutRequest::check() const {
    checkUniqueIds(heads, "LayoutRequest.heads: ids not unique");
}

void Layout::check() const {
    checkUniqueIds(heads, "Layout.heads: ids not unique");
}

void FrameTile::check() const {
    if (std::size_t{width} * height > limits::kMaxTilePixels) {
        fail("FrameTile: more than 16 MiB of pixels");
    }
    if (encoding == Encoding::raw) {
        if (data.size() != pixelBytes()) {
            fail("FrameTile.data: not width * height * 4 bytes");
        }
        return;
    }
    if (ZSTD_findFrameCompressedSize(data.data(), data.size()) != data.size()) {
        fail("FrameTile.data: not exactly one zstd frame");
    }
    if (ZSTD_getFrameContentSize(data.data(), data.size()) != pixelBytes()) {
        fail("FrameTile.data: the zstd frame does not state width * height * 4 bytes");
    }
}

void CursorShape::check() const {
    if (kind == Kind::image) {
        if (width == 0 || height == 0 || hotX >= width || hotY >= height) {
            fail("CursorShape: an image needs a size and its hot spot inside");
        }
        if (pixels.size() != std::size_t{width} * height * 4) {
            fail("CursorShape.pixels: not width * height * 4 bytes");
        }
    } else if (width != 0 || height != 0 || hotX != 0 || hotY != 0 || !pixels.empty()) {
        fail("CursorShape: only an image has a size, a hot spot and pixels");
    }
}

void PcoipCursor::check() const {
    if (data.size() > kMaxData) {
        fail("PcoipCursor.data: more than 255 x 255 pixels of 4 bytes");
    }
}

void PointerMode::check() const {
    if (relativeActive && !relativeSupported) {
        fail("PointerMode: relative motion active but not supported");
    }
}

void Key::check() const {
    if ((flags & kExtended) != 0 && (flags & kPrefixE1) != 0) {
        fail("Key.flags: both prefixes");
    }
}

void KeyUnicode::check() const {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
        fail("KeyUnicode.codePoint: a surrogate");
    }
}

void AudioFrame::check() const {
    if (data.empty() || data.size() > kMaxOpusPacket) {
        fail("AudioFrame.data: not 1..4000 bytes");
    }
}

void MicrophoneFrame::check() const {
    if (data.empty() || data.size() > kMaxOpusPacket) {
        fail("MicrophoneFrame.data: not 1..4000 bytes");
    }
}

void WebcamAttach::check() const {
    if (!attach && (deviceId != 0 || !name.empty())) {
        fail("WebcamAttach: detaching names no device");
    }
}

void WebcamFrame::check() const {
    if (data.empty()) {
        fail("WebcamFrame.data: empty");
    }
    if (format != Format::i420) {
        return;
    }
    if (width % 2 != 0 || height % 2 != 0) {
        fail("WebcamFrame: I420 of odd sides");
    }
    if (ZSTD_findFrameCompressedSize(data.data(), data.size()) != data.size() ||
        ZSTD_getFrameContentSize(data.data(), data.size()) != i420Bytes()) {
        fail("WebcamFrame.data: not one zstd frame of width * height * 3 / 2 bytes");
    }
}

namespace {

void checkChunk(std::uint64_t offset, std::uint64_t total, std::size_t size, const char *text) {
    if (size > kMaxChunkSize || total > kMaxTransferSize || offset > total || size > total - offset) {
        fail(text);
    }
}

} // namespace

void PrintData::check() const {
    checkChunk(offset, total, data.size(), "PrintData: a chunk over 1 MiB or outside its total");
}

void FileData::check() const {
    checkChunk(offset, total, data.size(), "FileData: a chunk over 1 MiB or outside its total");
}

void FileItem::check() const {
    if ((present & kHasMimeType) == 0 && !mimeType.empty()) {
        fail("FileItem.mimeType: a MIME type the item does not hold");
    }
    if ((present & kHasTimestamp) == 0 && modified != 0) {
        fail("FileItem.modified: a time stamp the item does not hold");
    }
}

void FileRequest::check() const {
    const bool upload = operation == Operation::upload;
    if (upload ? size > kMaxTransferSize : size != 0) {
        fail("FileRequest.size: a size only for an upload, at most 2^40");
    }
    const bool named = upload || operation == Operation::move;
    if (named ? (target.empty() || (upload && target.size() > 255)) : !target.empty()) {
        fail("FileRequest.target: a target only for a move or an upload");
    }
}

std::uint32_t deviceCapability(MessageType type) {
    using namespace capabilities;
    switch (type) {
        case MessageType::audioStatus:
            return kAudioPlayback | kAudioRecording;
        case MessageType::audioFrame:
            return kAudioPlayback;
        case MessageType::microphoneRequest:
        case MessageType::microphoneFrame:
            return kAudioRecording;
        case MessageType::webcamStatus:
        case MessageType::webcamAttach:
        case MessageType::webcamFrame:
            return kWebcam;
        case MessageType::smartcardStatus:
        case MessageType::smartcardAttach:
            return kSmartcard;
        case MessageType::printJob:
        case MessageType::printRequest:
        case MessageType::printData:
        case MessageType::printResult:
            return kPrinter;
        case MessageType::fileRequest:
        case MessageType::fileEntry:
        case MessageType::fileData:
        case MessageType::fileResult:
        case MessageType::fileAck:
            return kFileStorage;
        case MessageType::fileItem:
            return kFileItems;
        default:
            return 0;
    }
}

} // namespace platform::remoting
