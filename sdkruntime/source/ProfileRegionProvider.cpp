/*
 * Looks up the region in the configuration and credentials files under one profile name. It loads
 * the files, takes the profile's section and returns that section's region property. A missing
 * configuration or section is logged at debug level and gives an empty result, so neither is an
 * error to the caller.
 */
#include "sdkruntime/ProfileRegionProvider.h"

namespace sdkruntime {

platform::async::Task<std::optional<std::string>> ProfileRegionProvider::getRegion() {
    platform::async::Task<std::shared_ptr<const FileBasedConfigurationSectionProviding>> loading =
        fileBasedConfigurationProvider(configFilePath, credentialsFilePath);
    std::shared_ptr<const FileBasedConfigurationSectionProviding> configuration = co_await std::move(loading);
    if (configuration == nullptr) {
        logger.debug(
            "Failed to resolve region from configuration file. No configuration file found.",
            __FILE__,
            __func__,
            __LINE__);
        co_return std::nullopt;
    }
    std::shared_ptr<const FileBasedConfigurationPropertyProviding> section = configuration->section(profileName);
    if (section == nullptr) {
        logger.debug(
            [&] { return "Failed to resolve region from configuration file. No profile with name: " + profileName; },
            __FILE__,
            __func__,
            __LINE__);
        co_return std::nullopt;
    }
    // The property's result is passed on as it is, without a log entry if it is absent.
    co_return section->string(FileBasedConfigurationKey::region);
}

} // namespace sdkruntime
