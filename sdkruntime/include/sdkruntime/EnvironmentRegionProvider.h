#pragma once

#include "sdkruntime/Environment.h"
#include "sdkruntime/RegionProvider.h"

#include <memory>
#include <string>

namespace sdkruntime {

// The variable "TAZU_REGION", read when asked; an empty value is a region.
class EnvironmentRegionProvider final : public RegionProvider {
public:
    explicit EnvironmentRegionProvider(std::shared_ptr<const Environment> env) : env(std::move(env)) {}

    [[nodiscard]] platform::async::Task<std::optional<std::string>> getRegion() override;

    const std::string TAZU_ENVIRON_REGION = "TAZU_REGION";
    const std::shared_ptr<const Environment> env;
};

} // namespace sdkruntime
