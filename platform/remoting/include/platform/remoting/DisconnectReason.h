#pragma once

#include <cstdint>
#include <string_view>

namespace platform::remoting {

// The disconnect reasons of the wire; a session may carry any other 32-bit value (PCoIP's causes, 256 and above).
namespace disconnect_reason {
inline constexpr std::uint32_t kNotDisconnected = 0;
inline constexpr std::uint32_t kNormal = 1;
inline constexpr std::uint32_t kGenericError = 2;
inline constexpr std::uint32_t kInternalServerError = 3;
inline constexpr std::uint32_t kTransportError = 4;
inline constexpr std::uint32_t kProtocolError = 5;
inline constexpr std::uint32_t kAuthorizationDenied = 6;
inline constexpr std::uint32_t kAuthorizationRevoked = 7;
inline constexpr std::uint32_t kAccessRejected = 8;
inline constexpr std::uint32_t kTimeoutExpired = 9;
inline constexpr std::uint32_t kEvicted = 10;
inline constexpr std::uint32_t kDisconnectByOwner = 11;
inline constexpr std::uint32_t kDisconnectByUser = 12;
} // namespace disconnect_reason

// The name of a reason of the table ("REASON_NORMAL", ...), "Unknown" for any other value.
[[nodiscard]] std::string_view disconnectReasonName(std::uint32_t reason);

} // namespace platform::remoting
