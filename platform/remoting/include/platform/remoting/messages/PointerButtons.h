#pragma once

#include <cstdint>

// The button bits of the pointer messages.
namespace platform::remoting::pointer_buttons {

inline constexpr std::uint8_t kLeft = 0x01;
inline constexpr std::uint8_t kMiddle = 0x02;
inline constexpr std::uint8_t kRight = 0x04;
inline constexpr std::uint8_t kBack = 0x08;
inline constexpr std::uint8_t kForward = 0x10;
inline constexpr std::uint8_t kAll = kLeft | kMiddle | kRight | kBack | kForward;

} // namespace platform::remoting::pointer_buttons
