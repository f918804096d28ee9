#pragma once

#include "clientruntime/ClientConfiguration.h"

#include "platform/async/Task.h"

#include <memory>
#include <string>

namespace sdkruntime {

// Imposes one region: a configuration that offers TazuRegionClientConfiguration gets it as its region and its
// signing region; any other is left alone. Never fails.
class RegionPlugin final : public clientruntime::Plugin {
public:
    explicit RegionPlugin(std::string region) : region(std::move(region)) {}

    platform::async::Task<void>
    configureClient(std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) override;

    const std::string region;
};

} // namespace sdkruntime
