/*
 * Renders a checksum value as base64 or hex text. Integers are first laid out as big-endian bytes
 * at their full width, so leading zeros are kept, while a Data value is rendered from its bytes as
 * they stand. Both renderings visit value_, and the type held there picks the branch at compile
 * time.
 */
#include "clientruntime/HashResult.h"

#include "runtimekit/Checksums.h"

#include "platform/foundation/Base64.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace clientruntime {

namespace {

template <typename Integer> std::array<std::uint8_t, sizeof(Integer)> bigEndian(Integer value) {
    std::array<std::uint8_t, sizeof(Integer)> bytes{};
    for (std::size_t i = 0; i < sizeof(Integer); ++i) {
        // The lowest byte goes last: of 0x01020304, i = 0 writes 04 to bytes[3] and i = 3 writes
        // 01 to bytes[0].
        bytes[sizeof(Integer) - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

std::string base64Of(std::span<const std::uint8_t> bytes) {
    return platform::foundation::base64Encoded(
        std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

} // namespace

std::string toBase64EncodedString(std::uint32_t value) {
    return base64Of(bigEndian(value));
}

std::string toBase64EncodedString(std::uint64_t value) {
    return base64Of(bigEndian(value));
}

std::string HashResult::toBase64String() const {
    return std::visit(
        [](const auto &value) -> std::string {
            // Has to be if constexpr: the integer branch would not compile for Data.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Data>) {
                return base64Of(value);
            } else {
                return toBase64EncodedString(value);
            }
        },
        value_);
}

std::string HashResult::toHexString() const {
    return std::visit(
        [](const auto &value) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Data>) {
                return runtimekit::encodeToHexString(value);
            } else {
                return runtimekit::encodeToHexString(bigEndian(value));
            }
        },
        value_);
}

} // namespace clientruntime
