#include "sdkruntime/QARVRegionProvider.h"

namespace sdkruntime {

platform::async::Task<std::optional<std::string>> QARVRegionProvider::getRegion() {
    std::shared_ptr<QARVClient> client = qarvClient;
    std::optional<std::string> region = co_await client->get(REGION_PATH);
    co_return region;
}

} // namespace sdkruntime
