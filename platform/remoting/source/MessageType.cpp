#include "platform/remoting/MessageType.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace platform::remoting {

namespace {

constexpr std::array kTypes{
    MessageTypeInfo{MessageType::clientHello, "ClientHello", Sender::client},
    MessageTypeInfo{MessageType::serverHello, "ServerHello", Sender::server},
    MessageTypeInfo{MessageType::probe, "Probe", Sender::client},
    MessageTypeInfo{MessageType::probeReply, "ProbeReply", Sender::server},
    MessageTypeInfo{MessageType::ping, "Ping", Sender::either},
    MessageTypeInfo{MessageType::pong, "Pong", Sender::either},
    MessageTypeInfo{MessageType::disconnect, "Disconnect", Sender::either},
    MessageTypeInfo{MessageType::sessionStatus, "SessionStatus", Sender::server},
    MessageTypeInfo{MessageType::idleWarning, "IdleWarning", Sender::server},
    MessageTypeInfo{MessageType::extensionData, "ExtensionData", Sender::either},
    MessageTypeInfo{MessageType::displayCaps, "DisplayCaps", Sender::server},
    MessageTypeInfo{MessageType::layoutRequest, "LayoutRequest", Sender::client},
    MessageTypeInfo{MessageType::layout, "Layout", Sender::server},
    MessageTypeInfo{MessageType::displayMode, "DisplayMode", Sender::client},
    MessageTypeInfo{MessageType::displayStatus, "DisplayStatus", Sender::server},
    MessageTypeInfo{MessageType::frameTile, "FrameTile", Sender::server},
    MessageTypeInfo{MessageType::frameEnd, "FrameEnd", Sender::server},
    MessageTypeInfo{MessageType::frameAck, "FrameAck", Sender::client},
    MessageTypeInfo{MessageType::cursorShape, "CursorShape", Sender::server},
    MessageTypeInfo{MessageType::cursorPosition, "CursorPosition", Sender::server},
    MessageTypeInfo{MessageType::pointerModeRequest, "PointerModeRequest", Sender::client},
    MessageTypeInfo{MessageType::pointerMode, "PointerMode", Sender::server},
    MessageTypeInfo{MessageType::key, "Key", Sender::client},
    MessageTypeInfo{MessageType::keyUnicode, "KeyUnicode", Sender::client},
    MessageTypeInfo{MessageType::lockKeys, "LockKeys", Sender::either},
    MessageTypeInfo{MessageType::pointerAbsolute, "PointerAbsolute", Sender::client},
    MessageTypeInfo{MessageType::pointerRelative, "PointerRelative", Sender::client},
    MessageTypeInfo{MessageType::wheel, "Wheel", Sender::client},
    MessageTypeInfo{MessageType::channelOpen, "ChannelOpen", Sender::client},
    MessageTypeInfo{MessageType::channelStatus, "ChannelStatus", Sender::server},
    MessageTypeInfo{MessageType::channelData, "ChannelData", Sender::either},
    MessageTypeInfo{MessageType::channelClose, "ChannelClose", Sender::client},
    MessageTypeInfo{MessageType::audioStatus, "AudioStatus", Sender::server},
    MessageTypeInfo{MessageType::audioFrame, "AudioFrame", Sender::server},
    MessageTypeInfo{MessageType::microphoneRequest, "MicrophoneRequest", Sender::client},
    MessageTypeInfo{MessageType::microphoneFrame, "MicrophoneFrame", Sender::client},
    MessageTypeInfo{MessageType::webcamStatus, "WebcamStatus", Sender::server},
    MessageTypeInfo{MessageType::webcamAttach, "WebcamAttach", Sender::client},
    MessageTypeInfo{MessageType::webcamFrame, "WebcamFrame", Sender::client},
    MessageTypeInfo{MessageType::smartcardStatus, "SmartcardStatus", Sender::server},
    MessageTypeInfo{MessageType::smartcardAttach, "SmartcardAttach", Sender::client},
    MessageTypeInfo{MessageType::printJob, "PrintJob", Sender::server},
    MessageTypeInfo{MessageType::printRequest, "PrintRequest", Sender::client},
    MessageTypeInfo{MessageType::printData, "PrintData", Sender::server},
    MessageTypeInfo{MessageType::printResult, "PrintResult", Sender::server},
    MessageTypeInfo{MessageType::fileRequest, "FileRequest", Sender::client},
    MessageTypeInfo{MessageType::fileEntry, "FileEntry", Sender::server},
    MessageTypeInfo{MessageType::fileData, "FileData", Sender::either},
    MessageTypeInfo{MessageType::fileResult, "FileResult", Sender::server},
    MessageTypeInfo{MessageType::fileAck, "FileAck", Sender::server},
    MessageTypeInfo{MessageType::fileItem, "FileItem", Sender::server},
    MessageTypeInfo{MessageType::connectionState, "ConnectionState", Sender::server},
    MessageTypeInfo{MessageType::pcoipCursor, "PcoipCursor", Sender::server},
    MessageTypeInfo{MessageType::cursorVisibility, "CursorVisibility", Sender::server},
};

constexpr bool sortedByNumber() {
    for (std::size_t i = 1; i < kTypes.size(); ++i) {
        if (kTypes[i - 1].type >= kTypes[i].type) {
            return false;
        }
    }
    return true;
}
static_assert(sortedByNumber(), "the table is searched by halves");

} // namespace

std::optional<MessageTypeInfo> messageTypeInfo(std::uint16_t wireType) {
    auto it = std::lower_bound(kTypes.begin(), kTypes.end(), wireType, [](const MessageTypeInfo &info, auto wire) {
        return static_cast<std::uint16_t>(info.type) < wire;
    });
    if (it == kTypes.end() || static_cast<std::uint16_t>(it->type) != wireType) {
        return std::nullopt;
    }
    return *it;
}

MessageTypeInfo messageTypeInfo(MessageType type) {
    auto info = messageTypeInfo(static_cast<std::uint16_t>(type));
    if (!info) {
        throw std::invalid_argument("not a message type");
    }
    return *info;
}

} // namespace platform::remoting
