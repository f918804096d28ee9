#pragma once

#include "platform/remoting/Message.h"
#include "platform/remoting/SessionEnd.h"
#include "platform/remoting/messages/ChannelStatus.h"
#include "platform/remoting/messages/ConnectionState.h"
#include "platform/remoting/messages/CursorPosition.h"
#include "platform/remoting/messages/CursorShape.h"
#include "platform/remoting/messages/DisplayCaps.h"
#include "platform/remoting/messages/IdleWarning.h"
#include "platform/remoting/messages/Layout.h"
#include "platform/remoting/messages/PcoipCursor.h"
#include "platform/remoting/messages/PointerMode.h"
#include "platform/remoting/messages/ServerHello.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform::remoting {

// What a session reports, one call at a time on the transport's thread. Views in the arguments are valid during the
// call only. A session reports sessionAccepted() at most once, then exactly one of sessionFailed() (it never got
// accepted) and sessionEnded() (it was).
class SessionDelegate {
public:
    virtual ~SessionDelegate() = default;

    virtual void sessionAccepted(const ServerHello &hello) = 0;
    virtual void sessionFailed(const SessionEnd &end) = 0;
    virtual void sessionEnded(const SessionEnd &end) = 0;

    virtual void layoutChanged(const Layout &) {}
    virtual void displayCapsChanged(const DisplayCaps &) {}
    virtual void displayStatusChanged(std::uint8_t) {}
    virtual void sessionStatusChanged(std::uint8_t) {}
    virtual void idleWarningChanged(const IdleWarning &) {}
    virtual void cursorShapeChanged(const CursorShape &) {}
    virtual void cursorMoved(const CursorPosition &) {}
    virtual void pointerModeChanged(const PointerMode &) {}
    virtual void lockKeysChanged(std::uint8_t) {}
    virtual void extensionDataChanged(std::string_view) {}
    virtual void channelStatusChanged(std::uint16_t, ChannelStatus::Status) {}
    virtual void channelMessage(std::uint16_t, std::span<const std::byte>) {}
    // A device's message from the server (audio, webcam, smart card, printer, file storage), under its agreed
    // capability.
    virtual void deviceMessage(const Message &) {}
    // PCoIP sessions only.
    virtual void connectionStateChanged(ConnectionState::State) {}
    virtual void pcoipCursorChanged(const PcoipCursor &) {}
    virtual void cursorVisibilityChanged(bool) {}
};

} // namespace platform::remoting
