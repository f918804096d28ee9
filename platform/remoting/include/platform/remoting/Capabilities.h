#pragma once

#include <cstdint>

// The capability bits of the hellos.
namespace platform::remoting::capabilities {

inline constexpr std::uint32_t kZstdTiles = 1u << 0;
inline constexpr std::uint32_t kCursorImages = 1u << 1;
inline constexpr std::uint32_t kRelativePointer = 1u << 2;
inline constexpr std::uint32_t kIdleWarnings = 1u << 3;
inline constexpr std::uint32_t kCustomChannels = 1u << 4;
inline constexpr std::uint32_t kAudioPlayback = 1u << 8;
inline constexpr std::uint32_t kAudioRecording = 1u << 9;
inline constexpr std::uint32_t kWebcam = 1u << 10;
inline constexpr std::uint32_t kSmartcard = 1u << 11;
inline constexpr std::uint32_t kPrinter = 1u << 12;
inline constexpr std::uint32_t kFileStorage = 1u << 13;
// Listings as FileItem (kind, optional MIME type and time stamp) in place of FileEntry.
inline constexpr std::uint32_t kFileItems = 1u << 14;
inline constexpr std::uint32_t kDevices =
    kAudioPlayback | kAudioRecording | kWebcam | kSmartcard | kPrinter | kFileStorage | kFileItems;
// What a display session uses; a Mivo client offers the devices besides.
inline constexpr std::uint32_t kAll = kZstdTiles | kCursorImages | kRelativePointer | kIdleWarnings | kCustomChannels;

} // namespace platform::remoting::capabilities
