#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform::updater {

// True when |signature| (64 bytes) is the Ed25519 signature (RFC 8032, pure) of |message| under |publicKey|
// (32 raw bytes). Any malformed input is simply false.
[[nodiscard]] bool verifyEd25519(
    std::span<const std::uint8_t> publicKey,
    std::span<const std::uint8_t> message,
    std::span<const std::uint8_t> signature);
[[nodiscard]] bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

} // namespace platform::updater
