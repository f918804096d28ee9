/*
 * Gives the numeric key codes names as compile-time constants, usable in switch labels and
 * constant tables; the struct is only their scope.
 */
#pragma once

#include <cstdint>

namespace protocols {

// Windows virtual-key codes of the keys the virtual-key map covers.
struct WindowsVirtualKeyCodes {
    WindowsVirtualKeyCodes() = delete;

    // Backspace and Enter equal the ASCII control characters 8 and 13, but that does not hold for
    // every key: Delete is 46, which in ASCII is the full stop.
    static constexpr std::uint32_t Backspace = 8;
    static constexpr std::uint32_t Enter = 13;
    // Forward delete; the Mac Delete key is Backspace.
    static constexpr std::uint32_t Delete = 46;
    // Letters run without gaps and equal their uppercase ASCII codes: K is 65 + 10 = 75. Lowercase
    // must be converted first, since 'a' is 97, outside 65 to 90.
    static constexpr std::uint32_t A = 65;
    static constexpr std::uint32_t B = 66;
    static constexpr std::uint32_t C = 67;
    static constexpr std::uint32_t D = 68;
    static constexpr std::uint32_t E = 69;
    static constexpr std::uint32_t F = 70;
    static constexpr std::uint32_t G = 71;
    static constexpr std::uint32_t H = 72;
    static constexpr std::uint32_t I = 73;
    static constexpr std::uint32_t J = 74;
    static constexpr std::uint32_t K = 75;
    static constexpr std::uint32_t L = 76;
    static constexpr std::uint32_t M = 77;
    static constexpr std::uint32_t N = 78;
    static constexpr std::uint32_t O = 79;
    static constexpr std::uint32_t P = 80;
    static constexpr std::uint32_t Q = 81;
    static constexpr std::uint32_t R = 82;
    static constexpr std::uint32_t S = 83;
    static constexpr std::uint32_t T = 84;
    static constexpr std::uint32_t U = 85;
    static constexpr std::uint32_t V = 86;
    static constexpr std::uint32_t W = 87;
    static constexpr std::uint32_t X = 88;
    static constexpr std::uint32_t Y = 89;
    static constexpr std::uint32_t Z = 90;
};

} // namespace protocols
