#include "platform/foundation/Uuid.h"

#include <sys/random.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstddef>

namespace platform::foundation {

Uuid Uuid::random() {
    Bytes bytes{};
    // The kernel's generator directly: one system call, where libuuid adds four more (process, thread and user ids)
    // and reseeds random() for every identifier, to mix into the same kernel bytes.
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (errno != EINTR) {
            // A kernel without getrandom: libuuid finds its own source.
            uuid_generate_random(bytes.data());
            return Uuid(bytes);
        }
    }
    // Version 4 (random) in the high nibble of byte 6, the RFC 4122 variant (binary 10) in the top bits of byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    char buffer[37];
    text.copy(buffer, 36);
    buffer[36] = '\0';
    Bytes bytes{};
    if (uuid_parse(buffer, bytes.data()) != 0) {
        return std::nullopt;
    }
    return Uuid(bytes);
}

std::string Uuid::uuidString() const {
    char buffer[37];
    uuid_unparse_upper(bytes_.data(), buffer);
    return std::string(buffer, 36);
}

} // namespace platform::foundation
