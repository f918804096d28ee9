#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::foundation {

// Hexadecimal text, two digits a byte, for digests, identifiers, escapes and test vectors: the one digit table of
// the C++ layers (the C runtime's is tazu_hex_encode in cruntime/common's encoding.h).

enum class HexDigits { lower, upper };

// The digit of the low four bits of |nibble|: '0' to '9', then 'a' to 'f' (or 'A' to 'F').
[[nodiscard]] char hexDigit(unsigned nibble, HexDigits digits = HexDigits::lower);

// Two digits a byte of |bytes|, the high four bits first, no separators: "00ff10".
[[nodiscard]] std::string hexEncoded(std::string_view bytes, HexDigits digits = HexDigits::lower);
[[nodiscard]] std::string hexEncoded(std::span<const std::uint8_t> bytes, HexDigits digits = HexDigits::lower);

// Appends the two digits of |byte| to |out|.
void appendHex(std::string &out, std::uint8_t byte, HexDigits digits = HexDigits::lower);

// Appends the percent escape of |byte| to |out|, upper-case as RFC 3986 advises: "%2F".
void appendPercentEscape(std::string &out, std::uint8_t byte);

} // namespace platform::foundation
