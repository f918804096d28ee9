#pragma once

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>

namespace services::MetrivoClientTypes {

// One named dimension of a metric.
struct Dimension {
    std::optional<std::string> name;
    std::optional<std::string> value;

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("Name", name);
        out.encode("Value", value);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("Name", name);
        in.decode("Value", value);
    }

    friend bool operator==(const Dimension &, const Dimension &) = default;
};

} // namespace services::MetrivoClientTypes
