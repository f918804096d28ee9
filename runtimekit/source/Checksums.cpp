#include "runtimekit/Checksums.h"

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
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(data.size() * 2, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        hex[2 * i] = kDigits[data[i] >> 4];
        hex[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    return hex;
}

} // namespace runtimekit
