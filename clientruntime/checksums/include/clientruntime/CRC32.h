#pragma once

#include "clientruntime/Checksum.h"

#include <cstdint>

namespace clientruntime {

// The running CRC-32 (IEEE 802.3, as zlib's): "crc32", 4-byte digests as HashResult::integer. Defined in
// CRCChecksums.cpp.
class CRC32 final : public Checksum {
public:
    [[nodiscard]] std::string checksumName() const override { return "crc32"; }
    [[nodiscard]] std::size_t digestLength() const override { return 4; }
    [[nodiscard]] HashResult digest() override;
    void update(std::span<const std::uint8_t> chunk) override;
    void reset() override { previousHash_ = 0; }
    [[nodiscard]] std::shared_ptr<Checksum> copy() const override;

private:
    std::uint32_t previousHash_ = 0;
};

} // namespace clientruntime
