#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Instant.h"

#include "platform/foundation/Uuid.h"

#include <cstdint>
#include <string>
#include <variant>

namespace clientruntime::eventstream {

// One event-stream header's value, of nine kinds in this order: bool, byte, int16, int32, int64, byteArray,
// string, timestamp, uuid. Equal when of the same kind with equal payloads (values of different kinds never are).
using HeaderValue = std::variant<
    bool,
    std::int8_t,
    std::int16_t,
    std::int32_t,
    std::int64_t,
    Data,
    std::string,
    Instant,
    platform::foundation::Uuid>;

// The kind followed by the payload in parentheses: "int32(7)", "string(text)", "byteArray(3 bytes)".
[[nodiscard]] std::string describe(const HeaderValue &value);

} // namespace clientruntime::eventstream
