#pragma once

#include "sdkruntime/QARVClient.h"
#include "sdkruntime/RegionProvider.h"

#include <memory>
#include <string>

namespace sdkruntime {

// The instance-metadata service's region ("/latest/meta-data/placement/region"), through a client of 3 retries.
class QARVRegionProvider final : public RegionProvider {
public:
    // Throws the facade's error when the client cannot be made.
    QARVRegionProvider() : qarvClient(std::make_shared<QARVClient>(QARVConfig{3})) {}

    // The client's failure is thrown.
    [[nodiscard]] platform::async::Task<std::optional<std::string>> getRegion() override;

    const std::string REGION_PATH = "/latest/meta-data/placement/region";
    const std::shared_ptr<QARVClient> qarvClient;
};

} // namespace sdkruntime
