#pragma once

#include "sdkruntime/ProfileRegionProvider.h"
#include "sdkruntime/RegionResolver.h"

#include "clientruntime/StandardLogAgent.h"

#include <memory>
#include <vector>

namespace sdkruntime {

// The region of a client that has none of its own: "TAZU_REGION", then the "region" key of the selected profile
// (TAZU_PROFILE as it was when the resolver was made, else "default"), then the instance-metadata service. Each
// step is logged at debug level ("DefaultRegionProvider"); a provider's failure is logged and the next one asked.
class DefaultRegionResolver final : public RegionResolver {
public:
    // Throws only when the instance-metadata client cannot be made.
    explicit DefaultRegionResolver(FileBasedConfigurationProvider fileBasedConfigurationProvider);
    // The given providers, in order.
    explicit DefaultRegionResolver(std::vector<std::shared_ptr<RegionProvider>> providers)
        : providers_(std::move(providers)) {}

    [[nodiscard]] const std::vector<std::shared_ptr<RegionProvider>> &providers() const override { return providers_; }
    [[nodiscard]] platform::async::Task<std::optional<std::string>> getRegion() override;

    const clientruntime::StandardLogAgent logger{"DefaultRegionProvider"};

private:
    std::vector<std::shared_ptr<RegionProvider>> providers_;
};

} // namespace sdkruntime
