#pragma once

#include "sdkruntime/FileBasedConfigurationSectionProviding.h"
#include "sdkruntime/RegionProvider.h"

#include "clientruntime/StandardLogAgent.h"

#include "platform/async/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// Loads the shared configuration (config path, credentials path), or gives none.
using FileBasedConfigurationProvider =
    std::function<platform::async::Task<std::shared_ptr<const FileBasedConfigurationSectionProviding>>(
        std::optional<std::string>, std::optional<std::string>)>;

// The key "region" of one profile of the shared configuration; its misses logged at debug level
// ("ProfileRegionResolver").
class ProfileRegionProvider final : public RegionProvider {
public:
    ProfileRegionProvider(
        FileBasedConfigurationProvider fileBasedConfigurationProvider,
        std::string profileName,
        std::optional<std::string> configFilePath = std::nullopt,
        std::optional<std::string> credentialsFilePath = std::nullopt)
        : fileBasedConfigurationProvider(std::move(fileBasedConfigurationProvider)),
          profileName(std::move(profileName)), configFilePath(std::move(configFilePath)),
          credentialsFilePath(std::move(credentialsFilePath)) {}

    // The provider function's failure is thrown.
    [[nodiscard]] platform::async::Task<std::optional<std::string>> getRegion() override;

    const clientruntime::StandardLogAgent logger{"ProfileRegionResolver"};
    const FileBasedConfigurationProvider fileBasedConfigurationProvider;
    const std::string profileName;
    const std::optional<std::string> configFilePath;
    const std::optional<std::string> credentialsFilePath;
};

} // namespace sdkruntime
