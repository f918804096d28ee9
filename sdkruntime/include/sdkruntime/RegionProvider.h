#pragma once

#include "platform/async/Task.h"

#include <optional>
#include <string>

namespace sdkruntime {

// One place a region may come from.
class RegionProvider {
public:
    virtual ~RegionProvider() = default;

    // The region, or none when this source has none; may fail.
    [[nodiscard]] virtual platform::async::Task<std::optional<std::string>> getRegion() = 0;
};

} // namespace sdkruntime
