#pragma once

#include <string_view>

namespace protocols {

// The connection state of one adapter session; the order is the one the state machine's next-state table uses.
enum class ProtocolState { connecting, connected, streaming, disconnecting, disconnected };

// "Connecting", "Connected", "Streaming", "Disconnecting", "Disconnected".
[[nodiscard]] constexpr std::string_view description(ProtocolState state) {
    switch (state) {
        case ProtocolState::connecting:
            return "Connecting";
        case ProtocolState::connected:
            return "Connected";
        case ProtocolState::streaming:
            return "Streaming";
        case ProtocolState::disconnecting:
            return "Disconnecting";
        case ProtocolState::disconnected:
            return "Disconnected";
    }
    return "Disconnected";
}

} // namespace protocols
