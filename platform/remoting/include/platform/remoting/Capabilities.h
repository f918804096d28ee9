#pragma once

#include <cstdint>

// The capability bits of the hellos.
namespace platform::remoting::capabilities {

inline constexpr std::uint32_t kZstdTiles = 1u << 0;
inline constexpr std::uint32_t kCursorImages = 1u << 1;
inline constexpr std::uint32_t kRelativePointer = 1u << 2;
inline constexpr std::uint32_t kIdleWarnings = 1u << 3;
inline constexpr std::uint32_t kCustomChannels = 1u << 4;
// What version 1 defines; bits 8 to 13 are kept for devices.
inline constexpr std::uint32_t kAll = kZstdTiles | kCursorImages | kRelativePointer | kIdleWarnings | kCustomChannels;

} // namespace platform::remoting::capabilities
