#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct tazu_hash;

namespace runtimekit {

enum class HashAlgorithm { SHA1, SHA256, MD5 };

// 20, 32 and 16 bytes.
[[nodiscard]] std::size_t digestSize(HashAlgorithm algorithm);

// A running digest over the C runtime's digest objects. Failures throw CommonRunTimeError with the last C error.
class Hash {
public:
    explicit Hash(HashAlgorithm algorithm);
    ~Hash();
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;

    [[nodiscard]] HashAlgorithm algorithm() const { return algorithm_; }

    // A new hash in this one's state (the digest state is duplicated): from then on the two run apart.
    [[nodiscard]] std::unique_ptr<Hash> copy() const;

    void update(std::span<const std::uint8_t> data);
    // The digest; with |truncateTo| between 1 and the digest size minus 1 only its first |truncateTo| bytes.
    // A digest is finalized once: a second call fails (TAZU_ERROR_INVALID_STATE), as does update() after it.
    [[nodiscard]] std::vector<std::uint8_t> finalize(int truncateTo = 0);

private:
    Hash(tazu_hash *rawValue, HashAlgorithm algorithm) : rawValue_(rawValue), algorithm_(algorithm) {}

    tazu_hash *rawValue_;
    HashAlgorithm algorithm_;
};

// One-shot digests of a whole byte array, with the truncation rule of Hash::finalize.
[[nodiscard]] std::vector<std::uint8_t> computeMD5(std::span<const std::uint8_t> data, int truncateTo = 0);
[[nodiscard]] std::vector<std::uint8_t> computeSHA1(std::span<const std::uint8_t> data, int truncateTo = 0);
[[nodiscard]] std::vector<std::uint8_t> computeSHA256(std::span<const std::uint8_t> data, int truncateTo = 0);

} // namespace runtimekit
