/*
 * Copies one region into both the region and signing region of a client configuration, leaving
 * configurations that are not regional unchanged.
 */
#include "sdkruntime/RegionPlugin.h"

#include "sdkruntime/TazuRegionClientConfiguration.h"

namespace sdkruntime {

platform::async::Task<void>
RegionPlugin::configureClient(std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    if (auto *regional = dynamic_cast<TazuRegionClientConfiguration *>(clientConfiguration.get())) {
        regional->setRegion(region);
        regional->setSigningRegion(region);
    }
    co_return;
}

} // namespace sdkruntime
