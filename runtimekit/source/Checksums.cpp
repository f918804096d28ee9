/*
 * Computes CRC32, CRC32C and CRC64-NVME checksums through the C library and writes bytes as hex
 * text. The previous checksum is handed on to C, so a result can be passed back in with the next
 * piece of data.
 */
#include "runtimekit/Checksums.h"

#include "platform/foundation/Hex.h"

#include <tazu/checksums/crc.h>

namespace runtimekit {

std::uint32_t computeCRC32(std::span<const std::uint8_t> data, std::uint32_t previousCrc32) {
    return tazu_checksums_crc32_ex(data.data(), data.size(), previousCrc32);
}

std::uint32_t computeCRC32C(std::span<const std::uint8_t> data, std::uint32_t previousCrc32c) {
    return tazu_checksums_crc32c_ex(data.data(), data.size(), previousCrc32c);
}

std::uint64_t computeCRC64Nvme(std::span<const std::uint8_t> data, std::uint64_t previousCrc64Nvme) {
    return tazu_checksums_crc64nvme_ex(data.data(), data.size(), previousCrc64Nvme);
}

std::string encodeToHexString(std::span<const std::uint8_t> data) {
    return platform::foundation::hexEncoded(data);
}

} // namespace runtimekit
