#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// A 128-bit universally unique identifier.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // A fresh random (version 4) identifier.
    [[nodiscard]] static Uuid random();

    // The identifier of these 16 bytes, in order.
    [[nodiscard]] static Uuid fromBytes(const Bytes &bytes) { return Uuid(bytes); }

    // The 36-character form with hexadecimal digits of either case; nothing else is accepted.
    [[nodiscard]] static std::optional<Uuid> parse(std::string_view text);

    // The canonical 36-character text, hexadecimal digits in upper case.
    [[nodiscard]] std::string uuidString() const;

    [[nodiscard]] const Bytes &bytes() const { return bytes_; }

    friend bool operator==(const Uuid &, const Uuid &) = default;

private:
    explicit Uuid(const Bytes &bytes) : bytes_(bytes) {}
    Bytes bytes_{};
};

} // namespace platform::foundation
