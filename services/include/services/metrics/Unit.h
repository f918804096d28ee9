#pragma once

#include "services/metrics/StandardUnit.h"

#include "platform/foundation/Coding.h"

#include <optional>

namespace services::MetrivoClientTypes {

// A metric's unit, written as an object {"Value": "<unit text>"}.
struct Unit {
    std::optional<StandardUnit> value;

    template <class Fields> void fields(Fields &f) { f("Value", value); }

    friend bool operator==(const Unit &, const Unit &) = default;
};

} // namespace services::MetrivoClientTypes
