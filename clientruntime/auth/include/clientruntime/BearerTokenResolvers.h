#pragma once

#include "clientruntime/BearerTokenIdentity.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace runtimekit {
class FileBasedConfiguration;
}

namespace clientruntime {

// Asks its resolvers in order: the first non-empty token wins, a failure ends the walk; ClientError::authError
// "Bearer token identity could not be resolved." when none gave one.
class DefaultBearerTokenIdentityResolverChain final : public BearerTokenIdentityResolver {
public:
    // None: the single-sign-on resolver of the default files alone (their loading failure is thrown).
    explicit DefaultBearerTokenIdentityResolverChain(
        std::optional<std::vector<std::shared_ptr<BearerTokenIdentityResolver>>> chain = std::nullopt);

    [[nodiscard]] platform::async::Task<std::shared_ptr<Identity>>
    getIdentity(std::optional<Attributes> identityProperties) override;

    const std::vector<std::shared_ptr<BearerTokenIdentityResolver>> chain;
};

// The access token a single-sign-on login left in "~/.tazu/sso/cache/<sha1 of the session name>.json" (the home of
// tazu_get_home_directory), for the "sso_session" of the profile; read anew at every resolution, never expiring.
class SSOBearerTokenIdentityResolver final : public BearerTokenIdentityResolver {
public:
    // Loads the files now; throws the runtime's failure to.
    explicit SSOBearerTokenIdentityResolver(
        std::optional<std::string> profileName = std::nullopt,
        std::optional<std::string> configFilePath = std::nullopt);
    SSOBearerTokenIdentityResolver(
        std::optional<std::string> profileName,
        std::optional<std::string> configFilePath,
        std::shared_ptr<runtimekit::FileBasedConfiguration> fileBasedConfig);

    // ClientError::dataNotFound "Failed to retrieve name of sso-session name in the config file." or "Failed to load
    // token file.".
    [[nodiscard]] platform::async::Task<std::shared_ptr<Identity>>
    getIdentity(std::optional<Attributes> identityProperties) override;

    // The cache file of |sessionName|; throws when there is no home folder.
    [[nodiscard]] static std::filesystem::path tokenFilePath(const std::string &sessionName);

    const std::optional<std::string> profileName;
    const std::optional<std::string> configFilePath;
    const std::shared_ptr<runtimekit::FileBasedConfiguration> fileBasedConfig;
};

// The access token of the token file at |fileURL|: all eight text members required. ClientError::dataNotFound
// "Failed to load token file." otherwise.
[[nodiscard]] std::string loadTokenFile(const std::filesystem::path &fileURL);

} // namespace clientruntime
