/*
 * Hashes bytes with OpenSSL's one-shot digest call, writes digests as hex text and fills strings
 * with random bytes; a failed hash is reported to the caller, while a failed random source is
 * fatal.
 */
#include "SecureDigest.h"

#include "platform/foundation/Hex.h"
#include "platform/logging/LoggingSystem.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace services {

std::optional<Sha256Digest> sha256(std::string_view bytes) {
    Sha256Digest digest{};
    unsigned int length = 0;
    // EVP_Digest returns 1 on success; the length check also refuses a digest that does not fill
    // all 32 bytes.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

std::string lowerHex(const Sha256Digest &digest) {
    return platform::foundation::hexEncoded(std::span<const std::uint8_t>(digest));
}

std::string secureRandomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(count)) != 1) {
        platform::logging::fatalError("the secure random source failed");
    }
    return out;
}

} // namespace services
