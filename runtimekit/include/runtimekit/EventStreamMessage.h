#pragma once

#include "runtimekit/EventStreamHeader.h"

#include <cstdint>
#include <vector>

namespace runtimekit {

// One event-stream message: typed headers and a payload, framed with lengths and CRC-32 checksums.
struct EventStreamMessage {
    std::vector<EventStreamHeader> headers;
    std::vector<std::uint8_t> payload;

    // The encoded message. Throws CommonRunTimeError: TAZU_ERROR_EVENT_STREAM_MESSAGE_INVALID_HEADERS_LEN for a name
    // of 128 bytes or more, an empty name of a value other than byteBuf or string, or a byteBuf or string value of
    // 32768 bytes or more; TAZU_ERROR_OVERFLOW_DETECTED for a timestamp that is not a finite number of 64-bit
    // milliseconds; TAZU_ERROR_EVENT_STREAM_MESSAGE_FIELD_SIZE_EXCEEDED for headers or a message above 24 MiB.
    [[nodiscard]] std::vector<std::uint8_t> getEncoded() const;
};

} // namespace runtimekit
