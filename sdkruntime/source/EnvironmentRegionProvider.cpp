/*
 * Answers the region lookup from a single environment variable, absent when unset.
 */
#include "sdkruntime/EnvironmentRegionProvider.h"

namespace sdkruntime {

platform::async::Task<std::optional<std::string>> EnvironmentRegionProvider::getRegion() {
    co_return env->environmentVariable(TAZU_ENVIRON_REGION);
}

} // namespace sdkruntime
