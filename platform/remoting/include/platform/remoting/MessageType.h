#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::remoting {

// Who sends a message type.
enum class Sender : std::uint8_t { client, server, either };

// The message types of protocol version 1; their numbers are the wire's.
enum class MessageType : std::uint16_t {
    clientHello = 0x0001,
    serverHello = 0x0002,
    probe = 0x0003,
    probeReply = 0x0004,
    ping = 0x0010,
    pong = 0x0011,
    disconnect = 0x0012,
    sessionStatus = 0x0013,
    idleWarning = 0x0014,
    extensionData = 0x0015,
    displayCaps = 0x0020,
    layoutRequest = 0x0021,
    layout = 0x0022,
    displayMode = 0x0023,
    displayStatus = 0x0024,
    frameTile = 0x0025,
    frameEnd = 0x0026,
    frameAck = 0x0027,
    cursorShape = 0x0028,
    cursorPosition = 0x0029,
    pointerModeRequest = 0x002A,
    pointerMode = 0x002B,
    key = 0x0040,
    keyUnicode = 0x0041,
    lockKeys = 0x0042,
    pointerAbsolute = 0x0043,
    pointerRelative = 0x0044,
    wheel = 0x0045,
    channelOpen = 0x0060,
    channelStatus = 0x0061,
    channelData = 0x0062,
    channelClose = 0x0063,
    // Devices.
    audioStatus = 0x0100,
    audioFrame = 0x0101,
    microphoneRequest = 0x0102,
    microphoneFrame = 0x0103,
    webcamStatus = 0x0120,
    webcamAttach = 0x0121,
    webcamFrame = 0x0122,
    smartcardStatus = 0x0140,
    smartcardAttach = 0x0141,
    printJob = 0x0160,
    printRequest = 0x0161,
    printData = 0x0162,
    printResult = 0x0163,
    fileRequest = 0x0180,
    fileEntry = 0x0181,
    fileData = 0x0182,
    fileResult = 0x0183,
    fileAck = 0x0184,
    fileItem = 0x0185,
    // PCoIP's own.
    connectionState = 0x0200,
    pcoipCursor = 0x0201,
    cursorVisibility = 0x0202,
};

struct MessageTypeInfo {
    MessageType type;
    std::string_view name;
    Sender sender;
};

// The type of a wire number; none for a number version 1 does not define (reserved ranges included).
[[nodiscard]] std::optional<MessageTypeInfo> messageTypeInfo(std::uint16_t wireType);
[[nodiscard]] MessageTypeInfo messageTypeInfo(MessageType type);

} // namespace platform::remoting
