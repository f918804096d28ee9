#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace services {

// SHA-256 and secure random bytes for the settings and sign-in services, over OpenSSL's libcrypto.

using Sha256Digest = std::array<unsigned char, 32>;

// None only when libcrypto fails.
[[nodiscard]] std::optional<Sha256Digest> sha256(std::string_view bytes);

// The 64 lower-case hexadecimal digits of |digest|.
[[nodiscard]] std::string lowerHex(const Sha256Digest &digest);

// |count| bytes from the operating system's cryptographically secure source; stops the program when there is
// none, since no sign-in may go on with predictable values.
[[nodiscard]] std::string secureRandomBytes(std::size_t count);

} // namespace services
