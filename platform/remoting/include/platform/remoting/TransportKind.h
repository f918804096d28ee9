#pragma once

#include <cstdint>
#include <string_view>

namespace platform::remoting {

// The transport selection, by the Mivo library's values; on the wire only webSocket and quic appear.
enum class TransportKind : std::uint8_t { automatic = 0, webSocket = 1, quic = 2 };

// "AUTO", "WEBSOCKET", "QUIC".
[[nodiscard]] std::string_view transportKindName(TransportKind kind);

} // namespace platform::remoting
