#pragma once

#include "runtimekit/Instant.h"

#include <platform/foundation/Uuid.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace runtimekit {

// One header's typed value: bool, byte, int16, int32, int64, byteBuf (at most 32767 bytes), string (UTF-8 form at
// most 32767 bytes), timestamp (whole milliseconds on the wire), uuid. Equal when of one case with equal payloads.
using EventStreamHeaderValue = std::variant<
    bool,
    std::int8_t,
    std::int16_t,
    std::int32_t,
    std::int64_t,
    std::vector<std::uint8_t>,
    std::string,
    Instant,
    platform::foundation::Uuid>;

// One header of an event-stream message. Its name's UTF-8 form holds at most 127 bytes, and is empty only for a
// byteBuf or string value.
struct EventStreamHeader {
    static constexpr std::int32_t maxNameLength = 0x7F;
    static constexpr std::int16_t maxValueLength = 0x7FFF;

    std::string name;
    EventStreamHeaderValue value;

    // Names equal and values equal, where two timestamps are equal when they round to the same millisecond.
    friend bool operator==(const EventStreamHeader &, const EventStreamHeader &);
};

} // namespace runtimekit
