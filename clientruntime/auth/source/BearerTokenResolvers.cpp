#include "clientruntime/BearerTokenResolvers.h"

#include "clientruntime/ClientError.h"

#include "runtimekit/FileBasedConfiguration.h"
#include "runtimekit/Hash.h"

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/HomeFolder.h"

#include <nlohmann/json.hpp>

#include <span>
#include <utility>

namespace clientruntime {

DefaultBearerTokenIdentityResolverChain::DefaultBearerTokenIdentityResolverChain(
    std::optional<std::vector<std::shared_ptr<BearerTokenIdentityResolver>>> chain)
    : chain(
          chain ? std::move(*chain)
                : std::vector<std::shared_ptr<BearerTokenIdentityResolver>>{
                      std::make_shared<SSOBearerTokenIdentityResolver>(
                          std::nullopt, std::nullopt, runtimekit::FileBasedConfiguration::make())}) {}

platform::async::Task<std::shared_ptr<Identity>>
DefaultBearerTokenIdentityResolverChain::getIdentity(std::optional<Attributes> identityProperties) {
    for (const std::shared_ptr<BearerTokenIdentityResolver> &resolver : chain) {
        platform::async::Task<BearerTokenIdentity> resolving = resolveBearerTokenIdentity(resolver, identityProperties);
        BearerTokenIdentity identity = co_await std::move(resolving);
        if (!identity.token.empty()) {
            co_return std::make_shared<BearerTokenIdentity>(std::move(identity));
        }
    }
    throw ClientError::authError("Bearer token identity could not be resolved.");
}

SSOBearerTokenIdentityResolver::SSOBearerTokenIdentityResolver(
    std::optional<std::string> profileName, std::optional<std::string> configFilePath)
    : SSOBearerTokenIdentityResolver(
          profileName, configFilePath, runtimekit::FileBasedConfiguration::make(configFilePath, std::nullopt)) {}

SSOBearerTokenIdentityResolver::SSOBearerTokenIdentityResolver(
    std::optional<std::string> profileName,
    std::optional<std::string> configFilePath,
    std::shared_ptr<runtimekit::FileBasedConfiguration> fileBasedConfig)
    : profileName(std::move(profileName)), configFilePath(std::move(configFilePath)),
      fileBasedConfig(std::move(fileBasedConfig)) {}

std::filesystem::path SSOBearerTokenIdentityResolver::tokenFilePath(const std::string &sessionName) {
    const std::vector<std::uint8_t> digest = runtimekit::computeSHA1(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(sessionName.data()), sessionName.size()));
    const std::optional<std::filesystem::path> home = platform::foundation::userHomeFolder();
    if (!home) {
        throw ClientError::dataNotFound("Failed to load token file.");
    }
    return *home / ".tazu/sso/cache" / (platform::foundation::hexEncoded(std::span(digest)) + ".json");
}

platform::async::Task<std::shared_ptr<Identity>>
SSOBearerTokenIdentityResolver::getIdentity(std::optional<Attributes> /*identityProperties*/) {
    const std::string profile = profileName.value_or(runtimekit::FileBasedConfiguration::defaultProfileName());
    std::optional<std::string> sessionName;
    if (auto section = fileBasedConfig->getSection(profile, runtimekit::FileBasedConfiguration::SectionType::profile)) {
        if (auto property = section->getProperty("sso_session")) {
            sessionName = property->value();
        }
    }
    if (!sessionName) {
        throw ClientError::dataNotFound("Failed to retrieve name of sso-session name in the config file.");
    }
    co_return std::make_shared<BearerTokenIdentity>(loadTokenFile(tokenFilePath(*sessionName)));
}

std::string loadTokenFile(const std::filesystem::path &fileURL) {
    std::string text;
    if (platform::foundation::readFile(fileURL, text)) {
        throw ClientError::dataNotFound("Failed to load token file.");
    }
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        throw ClientError::dataNotFound("Failed to load token file.");
    }
    static constexpr const char *kKeys[] = {
        "startUrl",
        "region",
        "accessToken",
        "expiresAt",
        "clientId",
        "clientSecret",
        "registrationExpiresAt",
        "refreshToken"};
    for (const char *key : kKeys) {
        const auto member = document.find(key);
        if (member == document.end() || !member->is_string()) {
            throw ClientError::dataNotFound("Failed to load token file.");
        }
    }
    return document.at("accessToken").get<std::string>();
}

} // namespace clientruntime
