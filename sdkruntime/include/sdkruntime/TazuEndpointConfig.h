#pragma once

#include "sdkruntime/FileBasedConfigurationSectionProviding.h"

#include <memory>
#include <optional>
#include <string>

namespace sdkruntime {

// The endpoint settings.
struct TazuEndpointConfig {
    // The endpoint URL configured for the service |sdkID| ("Ostrel Identity Provider"): none when the ignore flag
    // (|ignoreConfiguredEndpointURLs|, else "TAZU_IGNORE_CONFIGURED_ENDPOINT_URLS", else the profile's
    // "ignore_configured_endpoint_urls"; "true" or "false" exactly) is true; else "TAZU_ENDPOINT_URL_" + the id in
    // capitals with "_" for each space, "TAZU_ENDPOINT_URL", the "endpoint_url" of the id in small letters in the
    // services section the selected profile names, then the profile's own "endpoint_url". Empty values count as
    // absent. Each step is logged at trace level ("ConfiguredEndpointResolver"). Throws ClientError::dataNotFound
    // when the profile names a services section that does not exist.
    [[nodiscard]] static std::optional<std::string> configuredEndpoint(
        const std::string &sdkID,
        std::optional<bool> ignoreConfiguredEndpointURLs,
        std::shared_ptr<const FileBasedConfigurationSectionProviding> fileBasedConfig);
};

} // namespace sdkruntime
