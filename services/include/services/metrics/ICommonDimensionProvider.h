#pragma once

#include "services/metrics/Dimension.h"

#include <vector>

namespace services {

// The dimensions that every metric starts with (the client's identity and versions).
class ICommonDimensionProvider {
public:
    virtual ~ICommonDimensionProvider() = default;
    // Asked once for every metric; must be quick.
    [[nodiscard]] virtual std::vector<MetrivoClientTypes::Dimension> provide() = 0;
};

} // namespace services
