#pragma once

#include "clientruntime/Checksum.h"

#include <cstdint>

namespace clientruntime {

// The running CRC-32C (Castagnoli): "crc32c", 4-byte digests as HashResult::integer. Defined in CRCChecksums.cpp.
class CRC32C final : public Checksum {
public:
    [[nodiscard]] std::string checksumName() const override { return "crc32c"; }
    [[nodiscard]] std::size_t digestLength() const override { return 4; }
    [[nodiscard]] HashResult digest() override;
    void update(std::span<const std::uint8_t> chunk) override;
    void reset() override { previousHash_ = 0; }
    [[nodiscard]] std::shared_ptr<Checksum> copy() const override;

private:
    std::uint32_t previousHash_ = 0;
};

} // namespace clientruntime
