// The configured endpoint of a service: the user pool's id as "OSTREL_IDENTITY_PROVIDER" and
// "ostrel_identity_provider", the service and global variables, services sections, a missing section, the ignore flag.
#include "support/MetadataService.h"
#include "support/SdkRuntimeTestSupport.h"

#include "sdkruntime/FileBasedConfiguration.h"
#include "sdkruntime/TazuClientConfigDefaultsProvider.h"
#include "sdkruntime/TazuEndpointConfig.h"

#include "clientruntime/ClientError.h"

#include <gtest/gtest.h>

#include <map>

namespace sdkruntime::configuredendpointtest {
namespace {

using testsupport::setVariable;
using testsupport::writeConfig;

constexpr const char *kUserPool = "Ostrel Identity Provider";

const char *const kServicesConfig = "[default]\n"
                                    "endpoint_url = https://profile.example\n"
                                    "services = pool-services\n"
                                    "[services pool-services]\n"
                                    "ostrel_identity_provider =\n"
                                    "  endpoint_url = https://pool.example\n"
                                    "other_service =\n"
                                    "  endpoint_url = https://other.example\n";

TEST(ConfiguredEndpoint, FindsTheFirstSourceThatHoldsAURL) {
    struct Case {
        const char *name;
        std::map<std::string, std::string> variables;
        const char *config;
        std::optional<bool> ignore;
        std::optional<std::string> want;
    };
    const Case kCases[] = {
        {"nothing anywhere", {}, "", std::nullopt, std::nullopt},
        {"the service's variable in capitals",
         {{"TAZU_ENDPOINT_URL_OSTREL_IDENTITY_PROVIDER", "https://service-var.example"},
          {"TAZU_ENDPOINT_URL", "https://global-var.example"}},
         kServicesConfig,
         std::nullopt,
         "https://service-var.example"},
        {"not in small letters",
         {{"TAZU_ENDPOINT_URL_ostrel_identity_provider", "https://small.example"}},
         "",
         std::nullopt,
         std::nullopt},
        {"an empty service variable falls to the global one",
         {{"TAZU_ENDPOINT_URL_OSTREL_IDENTITY_PROVIDER", ""}, {"TAZU_ENDPOINT_URL", "https://global-var.example"}},
         kServicesConfig,
         std::nullopt,
         "https://global-var.example"},
        {"an empty global variable falls to the files",
         {{"TAZU_ENDPOINT_URL", ""}},
         kServicesConfig,
         std::nullopt,
         "https://pool.example"},
        {"the services section's entry in small letters", {}, kServicesConfig, std::nullopt, "https://pool.example"},
        {"a services section without the service gives the profile's",
         {},
         "[default]\nendpoint_url = https://profile.example\nservices = s\n[services s]\nother =\n  endpoint_url = x\n",
         std::nullopt,
         "https://profile.example"},
        {"an entry without endpoint_url gives the profile's",
         {},
         "[default]\nendpoint_url = https://profile.example\nservices = s\n"
         "[services s]\nostrel_identity_provider =\n  region = x\n",
         std::nullopt,
         "https://profile.example"},
        {"an empty entry URL gives the profile's",
         {},
         "[default]\nendpoint_url = https://profile.example\nservices = s\n"
         "[services s]\nostrel_identity_provider =\n  endpoint_url =\n  region = x\n",
         std::nullopt,
         "https://profile.example"},
        {"an empty profile URL is none", {}, "[default]\nendpoint_url =\n", std::nullopt, std::nullopt},
        {"TAZU_PROFILE selects the profile",
         {{"TAZU_PROFILE", "dev"}},
         "[default]\nendpoint_url = https://default.example\n[profile dev]\nendpoint_url = https://dev.example\n",
         std::nullopt,
         "https://dev.example"},
        {"ignored by the variable",
         {{"TAZU_IGNORE_CONFIGURED_ENDPOINT_URLS", "true"}, {"TAZU_ENDPOINT_URL", "https://global-var.example"}},
         kServicesConfig,
         std::nullopt,
         std::nullopt},
        {"TRUE in capitals is no flag, and the profile's key is read",
         {{"TAZU_IGNORE_CONFIGURED_ENDPOINT_URLS", "TRUE"}, {"TAZU_ENDPOINT_URL", "https://global-var.example"}},
         "[default]\nignore_configured_endpoint_urls = true\n",
         std::nullopt,
         std::nullopt},
        {"TRUE in capitals and no key: not ignored",
         {{"TAZU_IGNORE_CONFIGURED_ENDPOINT_URLS", "TRUE"}, {"TAZU_ENDPOINT_URL", "https://global-var.example"}},
         "",
         std::nullopt,
         "https://global-var.example"},
        {"ignored by the profile's key",
         {{"TAZU_ENDPOINT_URL", "https://global-var.example"}},
         "[default]\nignore_configured_endpoint_urls = true\n",
         std::nullopt,
         std::nullopt},
        {"false in code over the variable's true",
         {{"TAZU_IGNORE_CONFIGURED_ENDPOINT_URLS", "true"}, {"TAZU_ENDPOINT_URL", "https://global-var.example"}},
         "",
         false,
         "https://global-var.example"},
        {"true in code", {{"TAZU_ENDPOINT_URL", "https://global-var.example"}}, "", true, std::nullopt},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        runtimekit::testsupport::CleanEnvironment::clean();
        for (const auto &[name, value] : c.variables) {
            setVariable(name, value);
        }
        writeConfig(c.config);
        EXPECT_EQ(TazuClientConfigDefaultsProvider::configuredEndpoint(kUserPool, c.ignore), c.want);
    }
}

TEST(ConfiguredEndpoint, AMissingServicesSectionThrowsEvenWithAProfileURL) {
    writeConfig("[default]\nendpoint_url = https://profile.example\nservices = absent\n");
    try {
        (void)TazuClientConfigDefaultsProvider::configuredEndpoint(kUserPool, std::nullopt);
        ADD_FAILURE() << "no error";
    } catch (const clientruntime::ClientError &error) {
        EXPECT_EQ(error.errorCase(), clientruntime::ClientError::Case::dataNotFound);
        EXPECT_EQ(error.message(), "The [services absent] section doesn't exist!");
    }
    // A variable answers before the files are looked at.
    setVariable("TAZU_ENDPOINT_URL", "https://global-var.example");
    EXPECT_EQ(
        TazuClientConfigDefaultsProvider::configuredEndpoint(kUserPool, std::nullopt), "https://global-var.example");
}

class ConfiguredEndpointLog : public testsupport::MetadataServiceTest {
protected:
    [[nodiscard]] std::vector<std::string> traceLines() const {
        std::vector<std::string> out;
        for (const auto &entry : handler->entries()) {
            if (entry.label == "ConfiguredEndpointResolver") {
                EXPECT_EQ(entry.level, platform::logging::Level::trace);
                out.push_back(entry.message);
            }
        }
        return out;
    }
};

TEST_F(ConfiguredEndpointLog, SaysWhereTheURLCameFrom) {
    writeConfig(kServicesConfig);
    auto files = FileBasedConfiguration::make(std::nullopt, std::nullopt);
    (void)TazuEndpointConfig::configuredEndpoint(kUserPool, std::nullopt, files);
    (void)TazuEndpointConfig::configuredEndpoint("Unknown Service", std::nullopt, files);
    setVariable("TAZU_ENDPOINT_URL", "https://global-var.example");
    (void)TazuEndpointConfig::configuredEndpoint(kUserPool, std::nullopt, files);
    setVariable("TAZU_ENDPOINT_URL_OSTREL_IDENTITY_PROVIDER", "https://service-var.example");
    (void)TazuEndpointConfig::configuredEndpoint(kUserPool, std::nullopt, files);
    (void)TazuEndpointConfig::configuredEndpoint(kUserPool, true, files);
    writeConfig("");
    ::unsetenv("TAZU_ENDPOINT_URL");
    ::unsetenv("TAZU_ENDPOINT_URL_OSTREL_IDENTITY_PROVIDER");
    (void)TazuEndpointConfig::configuredEndpoint(
        kUserPool, std::nullopt, FileBasedConfiguration::make(std::nullopt, std::nullopt));
    EXPECT_EQ(
        traceLines(),
        (std::vector<std::string>{
            "Resolved configured endpoint from service-specific field in shared config file: https://pool.example",
            "Resolved configured endpoint from global field in shared config file: https://profile.example",
            "Resolved configured endpoint from TAZU_ENDPOINT_URL: https://global-var.example",
            "Resolved configured endpoint from TAZU_ENDPOINT_URL_OSTREL_IDENTITY_PROVIDER: https://service-var.example",
            "No configured endpoint found. Defaulting to SDK logic for resolving endpoint..."}));
}

} // namespace
} // namespace sdkruntime::configuredendpointtest
