#pragma once

#include "sdkruntime/RegionProvider.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sdkruntime {

// Asks its providers one after the other, the first answer winning. Never fails: no region is an answer.
class RegionResolver {
public:
    virtual ~RegionResolver() = default;

    [[nodiscard]] virtual const std::vector<std::shared_ptr<RegionProvider>> &providers() const = 0;
    [[nodiscard]] virtual platform::async::Task<std::optional<std::string>> getRegion() = 0;
};

} // namespace sdkruntime
