#pragma once

#include "clientruntime/Checksum.h"

#include <cstdint>

namespace clientruntime {

// The running CRC-64/NVME: "crc64nvme", 8-byte digests as HashResult::integer64. Defined in CRCChecksums.cpp.
class CRC64NVME final : public Checksum {
public:
    [[nodiscard]] std::string checksumName() const override { return "crc64nvme"; }
    [[nodiscard]] std::size_t digestLength() const override { return 8; }
    [[nodiscard]] HashResult digest() override;
    void update(std::span<const std::uint8_t> chunk) override;
    void reset() override { previousHash_ = 0; }
    [[nodiscard]] std::shared_ptr<Checksum> copy() const override;

private:
    std::uint64_t previousHash_ = 0;
};

} // namespace clientruntime
