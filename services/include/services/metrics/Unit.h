#pragma once

#include "services/metrics/StandardUnit.h"

#include "platform/foundation/Coding.h"

#include <optional>

namespace services::MetrivoClientTypes {

// A metric's unit, written as an object {"Value": "<unit text>"}.
struct Unit {
    std::optional<StandardUnit> value;

    void encode(platform::foundation::KeyedEncoder &out) const { out.encode("Value", value); }
    void decode(const platform::foundation::KeyedDecoder &in) { in.decode("Value", value); }

    friend bool operator==(const Unit &, const Unit &) = default;
};

} // namespace services::MetrivoClientTypes
