/*
 * Answers region lookups with the fixed region the resolver holds.
 */
#include "sdkruntime/StaticRegionResolver.h"

namespace sdkruntime {

platform::async::Task<std::optional<std::string>> StaticRegionResolver::getRegion() {
    co_return region;
}

} // namespace sdkruntime
