#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace runtimekit {

// CRCs of a byte array continuing from a previous CRC (0 for a fresh one), so data may be fed in pieces:
// computeCRC32(b, computeCRC32(a)) is the CRC of a followed by b. An empty array gives back the previous CRC.
[[nodiscard]] std::uint32_t computeCRC32(std::span<const std::uint8_t> data, std::uint32_t previousCrc32 = 0);
[[nodiscard]] std::uint32_t computeCRC32C(std::span<const std::uint8_t> data, std::uint32_t previousCrc32c = 0);
[[nodiscard]] std::uint64_t computeCRC64Nvme(std::span<const std::uint8_t> data, std::uint64_t previousCrc64Nvme = 0);

// Two lower-case hexadecimal digits per byte, in byte order, without separators.
[[nodiscard]] std::string encodeToHexString(std::span<const std::uint8_t> data);

} // namespace runtimekit
