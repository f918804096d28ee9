#pragma once

#include "clientruntime/Checksum.h"

#include "runtimekit/Hash.h"

#include <memory>

namespace clientruntime {

// The running SHA-256 over the facade's Hash: "sha256", 32-byte digests as HashResult::data. Defined in
// HashChecksums.cpp.
class SHA256 final : public Checksum {
public:
    SHA256();

    [[nodiscard]] std::string checksumName() const override { return "sha256"; }
    [[nodiscard]] std::size_t digestLength() const override { return 32; }
    // Finishes the hash: taken once, at the end of the data.
    [[nodiscard]] HashResult digest() override;
    void update(std::span<const std::uint8_t> chunk) override;
    void reset() override;
    // Duplicates the hash state, so updates through either reach only that one.
    [[nodiscard]] std::shared_ptr<Checksum> copy() const override;

private:
    explicit SHA256(std::unique_ptr<runtimekit::Hash> hash) : hash_(std::move(hash)) {}

    std::unique_ptr<runtimekit::Hash> hash_;
};

} // namespace clientruntime
