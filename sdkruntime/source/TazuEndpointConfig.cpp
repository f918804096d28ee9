/*
 * Looks up an endpoint URL that the user configured for a service, trying the most specific
 * environment variable first, then the general one, then the shared config file. In the file, a
 * service's own entry wins over the profile's general URL. An ignore setting turns the whole
 * lookup off. An empty result tells the caller to resolve the endpoint in the usual way.
 */
#include "sdkruntime/TazuEndpointConfig.h"

#include "sdkruntime/Environment.h"
#include "sdkruntime/FieldResolver.h"
#include "sdkruntime/SettingConverters.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/StandardLogAgent.h"

#include <algorithm>

namespace sdkruntime {

namespace {

// Service ids are ASCII: the case rules of "en_US" there are ASCII's.
std::string asciiUpper(std::string text) {
    // The lambda takes unsigned char so that bytes above 0x7F do not become negative; only a to z
    // change, whatever the process locale.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return text;
}

std::string asciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

} // namespace

std::optional<std::string> TazuEndpointConfig::configuredEndpoint(
    const std::string &sdkID,
    std::optional<bool> ignoreConfiguredEndpointURLs,
    std::shared_ptr<const FileBasedConfigurationSectionProviding> fileBasedConfig) {
    const FieldResolver<bool> ignore{
        ignoreConfiguredEndpointURLs,
        "TAZU_IGNORE_CONFIGURED_ENDPOINT_URLS",
        "ignore_configured_endpoint_urls",
        fileBasedConfig,
        std::nullopt,
        settingconverters::boolean};
    // Checked before any source is read. When the setting is absent it counts as false, and the
    // lookup goes on.
    if (ignore.value().value_or(false)) {
        return std::nullopt;
    }

    // An id such as "Foo Bar" becomes "Foo_Bar", which gives the variable
    // TAZU_ENDPOINT_URL_FOO_BAR and the file key foo_bar.
    std::string serviceKey = sdkID;
    std::replace(serviceKey.begin(), serviceKey.end(), ' ', '_');
    const std::string environmentForm = asciiUpper(serviceKey);
    const std::string fileForm = asciiLower(serviceKey);

    // Made per lookup, so that it follows the logging set-up of the moment.
    const clientruntime::StandardLogAgent logger("ConfiguredEndpointResolver");
    // One snapshot serves all the lookups below, so they see the same environment.
    const auto environment = ProcessEnvironment::snapshot();
    const std::string serviceVariable = "TAZU_ENDPOINT_URL_" + environmentForm;
    // A variable that is set but empty is passed over, and the search moves on to the next source.
    if (auto found = environment.find(serviceVariable); found != environment.end() && !found->second.empty()) {
        // The message is built in a lambda that captures by reference, so it must run while these
        // locals are alive.
        logger.trace(
            [&] { return "Resolved configured endpoint from " + serviceVariable + ": " + found->second; },
            __FILE__,
            __func__,
            __LINE__);
        return found->second;
    }
    if (auto found = environment.find("TAZU_ENDPOINT_URL"); found != environment.end() && !found->second.empty()) {
        logger.trace(
            [&] { return "Resolved configured endpoint from TAZU_ENDPOINT_URL: " + found->second; },
            __FILE__,
            __func__,
            __LINE__);
        return found->second;
    }

    std::string profileName = "default";
    if (auto found = environment.find("TAZU_PROFILE"); found != environment.end()) {
        profileName = found->second;
    }
    std::shared_ptr<const FileBasedConfigurationPropertyProviding> profile =
        fileBasedConfig == nullptr ? nullptr : fileBasedConfig->section(profileName);
    // A profile can only be found when fileBasedConfig is not null, so the code inside uses that
    // pointer without another check.
    if (profile != nullptr) {
        if (std::optional<std::string> servicesName = profile->string("services")) {
            std::shared_ptr<const FileBasedConfigurationPropertyProviding> services =
                fileBasedConfig->section(*servicesName, FileBasedConfigurationSectionType::services);
            // A profile that names a missing services section is an error, even if the profile
            // also has its own endpoint_url.
            if (services == nullptr) {
                throw clientruntime::ClientError::dataNotFound(
                    "The [services " + *servicesName + "] section doesn't exist!");
            }
            // A services section with no entry for this service, or with an empty URL, is no
            // error: the profile's general endpoint_url is tried next.
            if (std::shared_ptr<const FileBasedConfigurationValueProviding> service =
                    services->subproperties(fileForm)) {
                if (std::optional<std::string> url = service->value("endpoint_url"); url && !url->empty()) {
                    logger.trace(
                        [&] {
                            return "Resolved configured endpoint from service-specific field in shared config file: " +
                                   *url;
                        },
                        __FILE__,
                        __func__,
                        __LINE__);
                    return url;
                }
            }
        }
        if (std::optional<std::string> url = profile->string("endpoint_url"); url && !url->empty()) {
            logger.trace(
                [&] { return "Resolved configured endpoint from global field in shared config file: " + *url; },
                __FILE__,
                __func__,
                __LINE__);
            return url;
        }
    }
    logger.trace(
        "No configured endpoint found. Defaulting to SDK logic for resolving endpoint...",
        __FILE__,
        __func__,
        __LINE__);
    return std::nullopt;
}

} // namespace sdkruntime
