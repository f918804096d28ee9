/*
 * Gets the region by fetching REGION_PATH, holding its own reference to the client until the fetch
 * completes.
 */
#include "sdkruntime/QARVRegionProvider.h"

namespace sdkruntime {

platform::async::Task<std::optional<std::string>> QARVRegionProvider::getRegion() {
    std::shared_ptr<QARVClient> client = qarvClient;
    platform::async::Task<std::optional<std::string>> fetching = client->get(REGION_PATH);
    std::optional<std::string> region = co_await std::move(fetching);
    co_return region;
}

} // namespace sdkruntime
