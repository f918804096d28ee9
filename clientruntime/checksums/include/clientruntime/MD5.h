#pragma once

#include "clientruntime/Checksum.h"

#include "runtimekit/Hash.h"

#include <memory>

namespace clientruntime {

// The running MD5 over the facade's Hash: "md5", 16-byte digests as HashResult::data. Defined in
// HashChecksums.cpp.
class MD5 final : public Checksum {
public:
    MD5();

    [[nodiscard]] std::string checksumName() const override { return "md5"; }
    [[nodiscard]] std::size_t digestLength() const override { return 16; }
    // Finishes the hash: taken once, at the end of the data.
    [[nodiscard]] HashResult digest() override;
    void update(std::span<const std::uint8_t> chunk) override;
    void reset() override;
    // Duplicates the hash state, so updates through either reach only that one.
    [[nodiscard]] std::shared_ptr<Checksum> copy() const override;

private:
    explicit MD5(std::unique_ptr<runtimekit::Hash> hash) : hash_(std::move(hash)) {}

    std::unique_ptr<runtimekit::Hash> hash_;
};

} // namespace clientruntime
