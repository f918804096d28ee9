#include "runtimekit/Hash.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"

#include <platform/logging/LoggingSystem.h>

#include <tazu/cal/hash.h>

namespace runtimekit {

namespace {

// The bytes the C truncation rule keeps.
std::size_t keptBytes(std::size_t size, int truncateTo) {
    if (truncateTo > 0 && static_cast<std::size_t>(truncateTo) < size) {
        return static_cast<std::size_t>(truncateTo);
    }
    return size;
}

std::size_t truncation(int truncateTo) {
    return truncateTo > 0 ? static_cast<std::size_t>(truncateTo) : 0;
}

using Compute = int (*)(tazu_allocator *, const tazu_byte_cursor *, tazu_byte_buf *, std::size_t);

std::vector<std::uint8_t> compute(Compute fn, std::size_t size, std::span<const std::uint8_t> data, int truncateTo) {
    std::vector<std::uint8_t> digest(size);
    tazu_byte_cursor input = cursorOver(data);
    tazu_byte_buf output = tazu_byte_buf_from_empty_array(digest.data(), digest.size());
    if (fn(processAllocator(), &input, &output, truncation(truncateTo)) != 0) {
        CommonRunTimeError::throwLastError();
    }
    digest.resize(keptBytes(size, truncateTo));
    return digest;
}

} // namespace

std::size_t digestSize(HashAlgorithm algorithm) {
    switch (algorithm) {
        case HashAlgorithm::SHA1:
            return TAZU_SHA1_LEN;
        case HashAlgorithm::SHA256:
            return TAZU_SHA256_LEN;
        case HashAlgorithm::MD5:
            return TAZU_MD5_LEN;
    }
    return 0;
}

Hash::Hash(HashAlgorithm algorithm) : rawValue_(nullptr), algorithm_(algorithm) {
    switch (algorithm) {
        case HashAlgorithm::SHA1:
            rawValue_ = tazu_sha1_new(processAllocator());
            break;
        case HashAlgorithm::SHA256:
            rawValue_ = tazu_sha256_new(processAllocator());
            break;
        case HashAlgorithm::MD5:
            rawValue_ = tazu_md5_new(processAllocator());
            break;
    }
    if (rawValue_ == nullptr) {
        platform::logging::fatalError("Failed to allocate memory.");
    }
}

Hash::~Hash() {
    tazu_hash_destroy(rawValue_);
}

std::unique_ptr<Hash> Hash::copy() const {
    tazu_hash *raw = tazu_hash_copy(rawValue_);
    if (raw == nullptr) {
        CommonRunTimeError::throwLastError();
    }
    return std::unique_ptr<Hash>(new Hash(raw, algorithm_));
}

void Hash::update(std::span<const std::uint8_t> data) {
    tazu_byte_cursor cursor = cursorOver(data);
    if (tazu_hash_update(rawValue_, &cursor) != 0) {
        CommonRunTimeError::throwLastError();
    }
}

std::vector<std::uint8_t> Hash::finalize(int truncateTo) {
    std::vector<std::uint8_t> digest(digestSize(algorithm_));
    tazu_byte_buf output = tazu_byte_buf_from_empty_array(digest.data(), digest.size());
    if (tazu_hash_finalize(rawValue_, &output, truncation(truncateTo)) != 0) {
        CommonRunTimeError::throwLastError();
    }
    digest.resize(keptBytes(digest.size(), truncateTo));
    return digest;
}

std::vector<std::uint8_t> computeMD5(std::span<const std::uint8_t> data, int truncateTo) {
    return compute(tazu_md5_compute, TAZU_MD5_LEN, data, truncateTo);
}

std::vector<std::uint8_t> computeSHA1(std::span<const std::uint8_t> data, int truncateTo) {
    return compute(tazu_sha1_compute, TAZU_SHA1_LEN, data, truncateTo);
}

std::vector<std::uint8_t> computeSHA256(std::span<const std::uint8_t> data, int truncateTo) {
    return compute(tazu_sha256_compute, TAZU_SHA256_LEN, data, truncateTo);
}

} // namespace runtimekit
