#pragma once

#include <string_view>

namespace protocols {

// A connection event that is not a change of state.
enum class ProtocolEvent { attemptTransportFallback, connectAttemptFailed };

// "attemptTransportFallback" and "ConnectAttemptFailed" (with its capital C).
[[nodiscard]] constexpr std::string_view description(ProtocolEvent event) {
    return event == ProtocolEvent::attemptTransportFallback ? "attemptTransportFallback" : "ConnectAttemptFailed";
}

} // namespace protocols
