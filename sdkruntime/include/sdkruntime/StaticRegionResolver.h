/*
 * Puts one region string, fixed at construction, behind the RegionResolver interface.
 */
#pragma once

#include "sdkruntime/RegionResolver.h"

#include <string>

namespace sdkruntime {

// A fixed region, without providers.
class StaticRegionResolver final : public RegionResolver {
public:
    explicit StaticRegionResolver(std::string region) : region(std::move(region)) {}

    [[nodiscard]] const std::vector<std::shared_ptr<RegionProvider>> &providers() const override { return providers_; }
    [[nodiscard]] platform::async::Task<std::optional<std::string>> getRegion() override;

    const std::string region;

private:
    // Const and never filled, so it stays empty; it exists because providers() must return a
    // reference that outlives the call.
    const std::vector<std::shared_ptr<RegionProvider>> providers_;
};

} // namespace sdkruntime
