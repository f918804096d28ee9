/*
 * Finds a region by asking a list of providers in turn and returning the first value one of them
 * gives. The constructor fixes the list, and getRegion walks it with a debug message for each
 * step. A provider that throws is logged and passed over like one that has no answer, so its
 * exception does not reach the caller.
 */
#include "sdkruntime/DefaultRegionResolver.h"

#include "sdkruntime/EnvironmentRegionProvider.h"
#include "sdkruntime/QARVRegionProvider.h"

#include "runtimekit/FileBasedConfiguration.h"

#include "platform/core/CallbackGuard.h"
#include "platform/di/TypeName.h"

#include <exception>
#include <typeinfo>

namespace sdkruntime {

namespace {

std::string describe(const std::exception_ptr &failure) {
    return platform::core::describeFailure(failure, "unknown error");
}

} // namespace

// The order of insertion is the order of precedence: the environment wins over the default
// profile, and QARVRegionProvider is asked only when both give nothing.
DefaultRegionResolver::DefaultRegionResolver(FileBasedConfigurationProvider fileBasedConfigurationProvider) {
    providers_.push_back(std::make_shared<EnvironmentRegionProvider>(std::make_shared<ProcessEnvironment>()));
    providers_.push_back(std::make_shared<ProfileRegionProvider>(
        std::move(fileBasedConfigurationProvider), runtimekit::FileBasedConfiguration::defaultProfileName()));
    providers_.push_back(std::make_shared<QARVRegionProvider>());
}

platform::async::Task<std::optional<std::string>> DefaultRegionResolver::getRegion() {
    for (const std::shared_ptr<RegionProvider> &provider : providers_) {
        // typeid applied to a reference gives the object's dynamic type, so the log names the
        // concrete provider and not the base.
        const RegionProvider &asked = *provider;
        const std::string type = platform::di::unqualifiedTypeName(typeid(asked));
        logger.debug([&] { return "Attempting to resolve region with: " + type; }, __FILE__, __func__, __LINE__);
        std::optional<std::string> region;
        std::exception_ptr failure;
        try {
            platform::async::Task<std::optional<std::string>> asking = provider->getRegion();
            region = co_await std::move(asking);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            logger.debug(
                [&] { return "Failed to resolve region with: " + type + "\nError: " + describe(failure); },
                __FILE__,
                __func__,
                __LINE__);
            continue;
        }
        // Only an absent value moves on to the next provider.
        if (region) {
            logger.debug([&] { return "Resolved region with: " + type; }, __FILE__, __func__, __LINE__);
            co_return region;
        }
    }
    logger.debug("Unable to resolve region", __FILE__, __func__, __LINE__);
    co_return std::nullopt;
}

} // namespace sdkruntime
