#pragma once

#include "platform/remoting/MessageType.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The devices' messages: audio, webcam, smart card, printer and file storage, each under its capability.
namespace platform::remoting {

// The results of print and file requests.
enum class DeviceResult : std::uint8_t { done = 0, notFound = 1, exists = 2, refused = 3, stopped = 4, failed = 5 };

inline constexpr std::uint64_t kMaxTransferSize = std::uint64_t{1} << 40;
inline constexpr std::size_t kMaxChunkSize = 1024 * 1024;
inline constexpr std::size_t kMaxOpusPacket = 4000;

// The server's playback and microphone statuses (0..6).
struct AudioStatus {
    static constexpr MessageType kType = MessageType::audioStatus;

    std::uint8_t playback = 0;
    std::uint8_t recording = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u8("playback", m.playback, 0, 6);
        v.u8("recording", m.recording, 0, 6);
    }
};

// One Opus packet of 20 ms of the session's sound, 48 kHz.
struct AudioFrame {
    static constexpr MessageType kType = MessageType::audioFrame;

    std::uint32_t sequence = 0;
    std::uint8_t channels = 1;
    std::span<const std::byte> data;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("sequence", m.sequence);
        v.u8("channels", m.channels, 1, 2);
        v.rest("data", m.data);
    }
    void check() const;
};

struct MicrophoneRequest {
    static constexpr MessageType kType = MessageType::microphoneRequest;

    bool on = false;

    template <typename M, typename V> static void fields(M &m, V &v) { v.flag("on", m.on); }
};

// One Opus packet of 20 ms of the microphone, mono, 48 kHz.
struct MicrophoneFrame {
    static constexpr MessageType kType = MessageType::microphoneFrame;

    std::uint32_t sequence = 0;
    std::span<const std::byte> data;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("sequence", m.sequence);
        v.rest("data", m.data);
    }
    void check() const;
};

struct WebcamStatus {
    static constexpr MessageType kType = MessageType::webcamStatus;

    std::uint8_t status = 0;

    template <typename M, typename V> static void fields(M &m, V &v) { v.u8("status", m.status, 0, 6); }
};

// Attaches the named device (replacing the one before) or detaches.
struct WebcamAttach {
    static constexpr MessageType kType = MessageType::webcamAttach;

    bool attach = false;
    std::uint32_t deviceId = 0;
    std::string_view name;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.flag("attach", m.attach);
        v.u32("deviceId", m.deviceId);
        v.text16("name", m.name, 0, 256);
    }
    // Detaching names no device.
    void check() const;
};

// One picture of the attached webcam: a JPEG as the device gave it, or zstd-compressed I420.
struct WebcamFrame {
    static constexpr MessageType kType = MessageType::webcamFrame;

    enum class Format : std::uint8_t { jpeg = 0, i420 = 1 };

    std::uint32_t sequence = 0;
    Format format = Format::jpeg;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::span<const std::byte> data;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("sequence", m.sequence);
        v.u8("format", m.format, 0, 1);
        v.u16("width", m.width, 1, 4096);
        v.u16("height", m.height, 1, 4096);
        v.rest("data", m.data);
    }
    [[nodiscard]] std::size_t i420Bytes() const { return std::size_t{width} * height * 3 / 2; }
    // Some data; I420 of even sides, as one zstd frame stating i420Bytes().
    void check() const;
};

struct SmartcardStatus {
    static constexpr MessageType kType = MessageType::smartcardStatus;

    std::uint8_t status = 0;

    template <typename M, typename V> static void fields(M &m, V &v) { v.u8("status", m.status, 0, 6); }
};

struct SmartcardAttach {
    static constexpr MessageType kType = MessageType::smartcardAttach;

    bool attach = false;

    template <typename M, typename V> static void fields(M &m, V &v) { v.flag("attach", m.attach); }
};

// A document was printed in the session.
struct PrintJob {
    static constexpr MessageType kType = MessageType::printJob;

    std::string_view resourceId;

    template <typename M, typename V> static void fields(M &m, V &v) { v.text16("resourceId", m.resourceId, 1, 256); }
};

struct PrintRequest {
    static constexpr MessageType kType = MessageType::printRequest;

    enum class Action : std::uint8_t { fetch = 0, stop = 1, discard = 2 };

    std::uint32_t requestId = 0;
    Action action = Action::fetch;
    std::string_view resourceId;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("requestId", m.requestId, 1);
        v.u8("action", m.action, 0, 2);
        v.text16("resourceId", m.resourceId, 1, 256);
    }
};

// A chunk of a fetched document.
struct PrintData {
    static constexpr MessageType kType = MessageType::printData;

    std::uint32_t requestId = 0;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
    std::span<const std::byte> data;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("requestId", m.requestId, 1);
        v.u64("offset", m.offset);
        v.u64("total", m.total);
        v.rest("data", m.data);
    }
    // At most 1 MiB, inside a total of at most 2^40.
    void check() const;
};

struct PrintResult {
    static constexpr MessageType kType = MessageType::printResult;

    std::uint32_t requestId = 0;
    DeviceResult result = DeviceResult::done;
    std::string_view message;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("requestId", m.requestId, 1);
        v.u8("result", m.result, 0, 5);
        v.text16("message", m.message, 0, 1024);
    }
};

struct FileRequest {
    static constexpr MessageType kType = MessageType::fileRequest;

    enum class Operation : std::uint8_t { list = 0, createFolder = 1, download = 2, remove = 3, move = 4, upload = 5 };

    std::uint32_t requestId = 0;
    Operation operation = Operation::list;
    std::uint64_t size = 0;
    std::string_view path;
    std::string_view target;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("requestId", m.requestId, 1);
        v.u8("operation", m.operation, 0, 5);
        v.u64("size", m.size);
        v.text16("path", m.path, 0, 4096);
        v.text16("target", m.target, 0, 4096);
    }
    // A size only for an upload (at most 2^40); a target for a move and an upload (a name of 1..255 bytes), none
    // otherwise.
    void check() const;
};

// One item of a listing.
struct FileEntry {
    static constexpr MessageType kType = MessageType::fileEntry;

    std::uint32_t requestId = 0;
    bool folder = false;
    std::uint64_t size = 0;
    std::uint64_t modified = 0; // ms since 1970
    std::string_view name;
    std::string_view path;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("requestId", m.requestId, 1);
        v.flag("folder", m.folder);
        v.u64("size", m.size);
        v.u64("modified", m.modified);
        v.text16("name", m.name, 1, 255);
        v.text16("path", m.path, 1, 4096);
    }
};

// One item of a listing with its kind, and its MIME type and time stamp when the server has them: what a server that
// agreed typed file items (capability 14) lists in place of FileEntry.
struct FileItem {
    static constexpr MessageType kType = MessageType::fileItem;

    // The kinds the client knows; a server may send others, which the client passes on unchanged.
    static constexpr std::uint8_t kFolder = 0;
    static constexpr std::uint8_t kFile = 1;
    // The optional fields the item holds.
    static constexpr std::uint8_t kHasMimeType = 0x01;
    static constexpr std::uint8_t kHasTimestamp = 0x02;

    std::uint32_t requestId = 0;
    std::uint8_t itemType = kFile;
    std::uint8_t present = 0;
    std::uint64_t size = 0;
    std::uint64_t modified = 0; // ms since 1970; 0 without a time stamp
    std::string_view mimeType;  // empty without one
    std::string_view name;
    std::string_view path;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("requestId", m.requestId, 1);
        v.u8("itemType", m.itemType, 0, 255);
        v.bits8("present", m.present, kHasMimeType | kHasTimestamp);
        v.u64("size", m.size);
        v.u64("modified", m.modified);
        v.text16("mimeType", m.mimeType, 0, 255);
        v.text16("name", m.name, 1, 255);
        v.text16("path", m.path, 1, 4096);
    }
    // A MIME type and a time stamp only where |present| says so.
    void check() const;
};

// A chunk of a download (from the server) or an upload (from the client).
struct FileData {
    static constexpr MessageType kType = MessageType::fileData;

    std::uint32_t requestId = 0;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
    std::span<const std::byte> data;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("requestId", m.requestId, 1);
        v.u64("offset", m.offset);
        v.u64("total", m.total);
        v.rest("data", m.data);
    }
    // As PrintData.
    void check() const;
};

struct FileResult {
    static constexpr MessageType kType = MessageType::fileResult;

    std::uint32_t requestId = 0;
    DeviceResult result = DeviceResult::done;
    std::string_view message;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("requestId", m.requestId, 1);
        v.u8("result", m.result, 0, 5);
        v.text16("message", m.message, 0, 1024);
    }
};

// The bytes of an upload the server has written.
struct FileAck {
    static constexpr MessageType kType = MessageType::fileAck;

    std::uint32_t requestId = 0;
    std::uint64_t received = 0;

    template <typename M, typename V> static void fields(M &m, V &v) {
        v.u32("requestId", m.requestId, 1);
        v.u64("received", m.received);
    }
};

// The capability bit a device message travels under (0 for the others).
[[nodiscard]] std::uint32_t deviceCapability(MessageType type);

} // namespace platform::remoting
