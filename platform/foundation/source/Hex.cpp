#include "platform/foundation/Hex.h"

namespace platform::foundation {

char hexDigit(unsigned nibble, HexDigits digits) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    return (digits == HexDigits::lower ? kLower : kUpper)[nibble & 0x0F];
}

void appendHex(std::string &out, std::uint8_t byte, HexDigits digits) {
    out += hexDigit(byte >> 4, digits);
    out += hexDigit(byte, digits);
}

std::string hexEncoded(std::span<const std::uint8_t> bytes, HexDigits digits) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        appendHex(out, byte, digits);
    }
    return out;
}

std::string hexEncoded(std::string_view bytes, HexDigits digits) {
    return hexEncoded(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()), digits);
}

void appendPercentEscape(std::string &out, std::uint8_t byte) {
    out += '%';
    appendHex(out, byte, HexDigits::upper);
}

} // namespace platform::foundation
