#pragma once

#include <cstdint>
#include <optional>

namespace runtimekit {

// The HTTP/2 error codes from 1 up (there is no case for NO_ERROR).
enum class HTTP2Error : std::uint32_t {
    protocolError = 1,
    internalError = 2,
    flowControlError = 3,
    settingsTimeout = 4,
    streamClosed = 5,
    frameSizeError = 6,
    refusedStream = 7,
    cancel = 8,
    compressionError = 9,
    connectError = 10,
    enhanceYourCalm = 11,
    inadequateSecurity = 12,
    HTTP_1_1_Required = 13,
};

[[nodiscard]] constexpr std::uint32_t rawValue(HTTP2Error error) {
    return static_cast<std::uint32_t>(error);
}
// Absent outside 1 to 13.
[[nodiscard]] constexpr std::optional<HTTP2Error> http2ErrorFromRawValue(std::uint32_t raw) {
    if (raw < 1 || raw > 13) {
        return std::nullopt;
    }
    return static_cast<HTTP2Error>(raw);
}

} // namespace runtimekit
