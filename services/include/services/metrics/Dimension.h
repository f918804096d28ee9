#pragma once

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services::MetrivoClientTypes {

// One named dimension of a metric.
struct Dimension {
    std::optional<std::string> name;
    std::optional<std::string> value;

    template <class Fields> void fields(Fields &f) {
        f("Name", name);
        f("Value", value);
    }

    friend bool operator==(const Dimension &, const Dimension &) = default;
};

} // namespace services::MetrivoClientTypes
