#pragma once

#include <cstddef>
#include <cstdint>

// The numbers of the wire protocol (docs/remoting-protocol.md).
namespace platform::remoting::limits {

inline constexpr std::uint16_t kProtocolVersion = 1;
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::uint32_t kMaxPayloadSize = 16u * 1024u * 1024u;
inline constexpr std::uint16_t kMaxHeads = 16;
inline constexpr std::uint32_t kMaxHeadSize = 16384;
inline constexpr std::uint32_t kMaxTilePixels = kMaxPayloadSize / 4;
inline constexpr std::uint16_t kMaxCursorSize = 256;
inline constexpr std::uint16_t kMaxFrameWindow = 64;
inline constexpr std::uint16_t kFirstChannelId = 1;
inline constexpr std::uint16_t kLastChannelId = 65534;
inline constexpr std::uint16_t kWholeDesktop = 0xFFFF;

} // namespace platform::remoting::limits
