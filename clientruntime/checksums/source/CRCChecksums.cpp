// The three running CRCs (CRC32.h, CRC32C.h, CRC64NVME.h) over the facade's CRC functions.
#include "clientruntime/CRC32.h"
#include "clientruntime/CRC32C.h"
#include "clientruntime/CRC64NVME.h"

#include "runtimekit/Checksums.h"

namespace clientruntime {

// Only reads the running value, so it can be taken midway and updates may go on after it.
HashResult CRC32::digest() {
    return HashResult::integer(previousHash_);
}

// The last result seeds the next call, so the way the data is split does not matter: "12345" and
// then "6789" give the CRC of "123456789".
void CRC32::update(std::span<const std::uint8_t> chunk) {
    previousHash_ = runtimekit::computeCRC32(chunk, previousHash_);
}

// Copies the running value with the object; the copy and the original then advance apart.
std::shared_ptr<Checksum> CRC32::copy() const {
    return std::make_shared<CRC32>(*this);
}

HashResult CRC32C::digest() {
    return HashResult::integer(previousHash_);
}

void CRC32C::update(std::span<const std::uint8_t> chunk) {
    previousHash_ = runtimekit::computeCRC32C(chunk, previousHash_);
}

std::shared_ptr<Checksum> CRC32C::copy() const {
    return std::make_shared<CRC32C>(*this);
}

HashResult CRC64NVME::digest() {
    return HashResult::integer64(previousHash_);
}

void CRC64NVME::update(std::span<const std::uint8_t> chunk) {
    previousHash_ = runtimekit::computeCRC64Nvme(chunk, previousHash_);
}

std::shared_ptr<Checksum> CRC64NVME::copy() const {
    return std::make_shared<CRC64NVME>(*this);
}

} // namespace clientruntime
