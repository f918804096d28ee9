#pragma once

#include "clientruntime/Data.h"

#include <cstdint>
#include <string>
#include <variant>

namespace clientruntime {

// The value of a finished checksum: the digest bytes of MD5, SHA-1 or SHA-256, a 32-bit CRC (CRC-32, CRC-32C) or a
// 64-bit one (CRC-64/NVME). No equality: callers compare renderings.
class HashResult {
public:
    [[nodiscard]] static HashResult data(Data bytes) { return HashResult(Value(std::move(bytes))); }
    [[nodiscard]] static HashResult integer(std::uint32_t value) { return HashResult(Value(value)); }
    [[nodiscard]] static HashResult integer64(std::uint64_t value) { return HashResult(Value(value)); }

    [[nodiscard]] const std::variant<Data, std::uint32_t, std::uint64_t> &value() const { return value_; }

    // Standard base64 with padding of the bytes, of a CRC its big-endian bytes (8 or 12 characters): the one form
    // of a checksum in headers, trailers and comparisons.
    [[nodiscard]] std::string toBase64String() const;
    // Two lower-case digits a byte; a CRC as 8 or 16 zero-padded lower-case digits.
    [[nodiscard]] std::string toHexString() const;

private:
    using Value = std::variant<Data, std::uint32_t, std::uint64_t>;
    explicit HashResult(Value value) : value_(std::move(value)) {}

    Value value_;
};

// The base64 text of the value's big-endian bytes (4 and 8 bytes).
[[nodiscard]] std::string toBase64EncodedString(std::uint32_t value);
[[nodiscard]] std::string toBase64EncodedString(std::uint64_t value);

} // namespace clientruntime
