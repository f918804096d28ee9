#pragma once

#include "platform/remoting/messages/ChannelClose.h"
#include "platform/remoting/messages/ChannelData.h"
#include "platform/remoting/messages/ChannelOpen.h"
#include "platform/remoting/messages/ChannelStatus.h"
#include "platform/remoting/messages/ClientHello.h"
#include "platform/remoting/messages/ConnectionState.h"
#include "platform/remoting/messages/CursorPosition.h"
#include "platform/remoting/messages/CursorShape.h"
#include "platform/remoting/messages/CursorVisibility.h"
#include "platform/remoting/messages/Devices.h"
#include "platform/remoting/messages/Disconnect.h"
#include "platform/remoting/messages/DisplayCaps.h"
#include "platform/remoting/messages/DisplayMode.h"
#include "platform/remoting/messages/DisplayStatus.h"
#include "platform/remoting/messages/ExtensionData.h"
#include "platform/remoting/messages/FrameAck.h"
#include "platform/remoting/messages/FrameEnd.h"
#include "platform/remoting/messages/FrameTile.h"
#include "platform/remoting/messages/IdleWarning.h"
#include "platform/remoting/messages/Key.h"
#include "platform/remoting/messages/KeyUnicode.h"
#include "platform/remoting/messages/Layout.h"
#include "platform/remoting/messages/LayoutRequest.h"
#include "platform/remoting/messages/LockKeys.h"
#include "platform/remoting/messages/PcoipCursor.h"
#include "platform/remoting/messages/Ping.h"
#include "platform/remoting/messages/PointerAbsolute.h"
#include "platform/remoting/messages/PointerMode.h"
#include "platform/remoting/messages/PointerModeRequest.h"
#include "platform/remoting/messages/PointerRelative.h"
#include "platform/remoting/messages/Pong.h"
#include "platform/remoting/messages/Probe.h"
#include "platform/remoting/messages/ProbeReply.h"
#include "platform/remoting/messages/ServerHello.h"
#include "platform/remoting/messages/SessionStatus.h"
#include "platform/remoting/messages/Wheel.h"

#include <variant>

namespace platform::remoting {

// One message of the wire, as views (see each type). The field lists are each type's fields(); the rules beyond
// them are its check(), in source/MessageChecks.cpp.
using Message = std::variant<
    ClientHello,
    ServerHello,
    Probe,
    ProbeReply,
    Ping,
    Pong,
    Disconnect,
    SessionStatus,
    IdleWarning,
    ExtensionData,
    DisplayCaps,
    LayoutRequest,
    Layout,
    DisplayMode,
    DisplayStatus,
    FrameTile,
    FrameEnd,
    FrameAck,
    CursorShape,
    CursorPosition,
    PointerModeRequest,
    PointerMode,
    Key,
    KeyUnicode,
    LockKeys,
    PointerAbsolute,
    PointerRelative,
    Wheel,
    ChannelOpen,
    ChannelStatus,
    ChannelData,
    ChannelClose,
    AudioStatus,
    AudioFrame,
    MicrophoneRequest,
    MicrophoneFrame,
    WebcamStatus,
    WebcamAttach,
    WebcamFrame,
    SmartcardStatus,
    SmartcardAttach,
    PrintJob,
    PrintRequest,
    PrintData,
    PrintResult,
    FileRequest,
    FileEntry,
    FileData,
    FileResult,
    FileAck,
    FileItem,
    ConnectionState,
    PcoipCursor,
    CursorVisibility>;

[[nodiscard]] inline MessageType messageType(const Message &message) {
    return std::visit([](const auto &m) { return std::decay_t<decltype(m)>::kType; }, message);
}

} // namespace platform::remoting
