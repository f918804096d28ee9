// The shared files as the SDK sees them: which file wins, sections by kind, plain values against sub-properties,
// explicit paths against the variables and the default places, and the asynchronous load.
#include "support/SdkRuntimeTestSupport.h"

#include "sdkruntime/FileBasedConfiguration.h"
#include "sdkruntime/FileBasedConfigurationSources.h"

#include "runtimekit/CommonRunTimeError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unordered_set>

namespace sdkruntime::filebasedconfigurationtest {
namespace {

using testsupport::await;
using testsupport::Home;
using testsupport::setVariable;
using testsupport::writeConfig;
using testsupport::writeCredentials;

// With neither path given, each file is looked for through its variable and then in its default
// place.
std::shared_ptr<FileBasedConfiguration> load() {
    return FileBasedConfiguration::make(std::nullopt, std::nullopt);
}

// A missing section and a missing key both come back as std::nullopt, so callers that must tell
// them apart ask for the section themselves.
std::optional<std::string> profileValue(const FileBasedConfiguration &config, const char *profile, const char *key) {
    auto section = config.section(profile);
    return section == nullptr ? std::nullopt : section->string(key);
}

// The key named shared is set by both files with different texts, which shows the winner. The
// other two keys appear in one file each, which shows that merging adds keys and does not replace
// a whole section.
TEST(FileBasedConfiguration, MergesTheFilesThatExistTheCredentialsFileWinning) {
    struct Case {
        const char *name;
        bool config;
        bool credentials;
        std::optional<std::string> shared; // the key both files set
        std::optional<std::string> configOnly;
        std::optional<std::string> credentialsOnly;
    };
    const Case kCases[] = {
        {"both", true, true, "from-credentials", "c", "k"},
        {"config alone", true, false, "from-config", "c", std::nullopt},
        {"credentials alone", false, true, "from-credentials", std::nullopt, "k"},
        {"none", false, false, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // Removes what the row before wrote; otherwise "config alone" would still find the
        // credentials file of "both".
        std::filesystem::remove_all(Home::home() / ".tazu");
        // The two files name the same profile differently: the config file needs "[profile dev]",
        // the credentials file plain "[dev]". Both must end up in the one section that is looked
        // up as "dev".
        if (c.config) {
            writeConfig("[profile dev]\nshared = from-config\nconfig_only = c\n");
        }
        if (c.credentials) {
            writeCredentials("[dev]\nshared = from-credentials\ncredentials_only = k\n");
        }
        // Loading comes after the writes because a configuration does not follow later changes to
        // its files. With no file at all it is still a usable object without sections.
        std::shared_ptr<FileBasedConfiguration> config = load();
        EXPECT_EQ(profileValue(*config, "dev", "shared"), c.shared);
        EXPECT_EQ(profileValue(*config, "dev", "config_only"), c.configOnly);
        EXPECT_EQ(profileValue(*config, "dev", "credentials_only"), c.credentialsOnly);
        // No row writes a default profile, and none is made up for it.
        EXPECT_EQ(config->section("default"), nullptr);
    }
}

TEST(FileBasedConfiguration, TellsPlainValuesFromSubProperties) {
    // Indentation decides the kind: "s3 =" is followed by indented lines and becomes a group,
    // while "empty =" is followed by an unindented line and stays a plain value.
    writeConfig("[profile default]\n"
                "region = us-west-2\n"
                "empty =\n"
                "s3 =\n"
                "  max_concurrent_requests = 20\n"
                "  addressing_style = path\n");
    // The pointer to the configuration is dropped at the end of this statement, and the section is
    // used on its own from here on.
    auto section = load()->section("default");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->string(FileBasedConfigurationKey::region), "us-west-2");
    // Asking a plain value for its sub-properties gives null, not an empty group.
    EXPECT_EQ(section->subproperties("region"), nullptr);
    EXPECT_EQ(section->string("empty"), "") << "an empty value without sub-properties is a plain value";

    // The reverse also holds: a key with sub-properties has no plain text, so the result is
    // std::nullopt and not "" as for the key above.
    EXPECT_EQ(section->string("s3"), std::nullopt);
    std::shared_ptr<const FileBasedConfigurationValueProviding> s3 = section->subproperties("s3");
    ASSERT_NE(s3, nullptr);
    EXPECT_EQ(s3->value("max_concurrent_requests"), "20");
    EXPECT_EQ(s3->value("addressing_style"), "path");
    EXPECT_EQ(s3->value("missing"), std::nullopt);
    EXPECT_EQ(section->property("missing"), std::nullopt);
}

// Three sections share the name "same" and differ only in kind, and the kind key in each tells
// which one was found. Without a type argument the lookup means a profile.
TEST(FileBasedConfiguration, FindsSectionsByKindAndExactName) {
    writeConfig("[profile same]\nkind = profile\n"
                "[sso-session same]\nkind = sso\n"
                "[services same]\nkind = services\n"
                "[sso-session only-sso]\nkind = sso\n");
    std::shared_ptr<FileBasedConfiguration> config = load();
    EXPECT_EQ(profileValue(*config, "same", "kind"), "profile");
    EXPECT_EQ(config->section("same", FileBasedConfigurationSectionType::ssoSession)->string("kind"), "sso");
    EXPECT_EQ(config->section("same", FileBasedConfigurationSectionType::services)->string("kind"), "services");
    EXPECT_EQ(config->section("only-sso"), nullptr) << "a profile lookup never finds another kind";
    // Names are compared with their letter case, so this does not find "same".
    EXPECT_EQ(config->section("SAME"), nullptr);
}

// Every file carries a text that names its own place, so the value read shows which path was used.
// Config and credentials paths are resolved independently of each other.
TEST(FileBasedConfiguration, AnExplicitPathOverridesItsVariableAlone) {
    const std::filesystem::path explicitConfig =
        Home::writeHomeFile("explicit/config", "[profile default]\nfrom = explicit-config\n");
    Home::writeHomeFile("variable/config", "[profile default]\nfrom = variable-config\n");
    Home::writeHomeFile("variable/credentials", "[default]\ncredentials_from = variable-credentials\n");
    writeCredentials("[default]\ncredentials_from = default-credentials\n");
    setVariable("TAZU_CONFIG_FILE", (Home::home() / "variable/config").string());

    // The config variable points at another existing file here, yet the explicit path is the one
    // read.
    auto section = FileBasedConfiguration::make(explicitConfig.string(), std::nullopt)->section("default");
    EXPECT_EQ(section->string("from"), "explicit-config");
    EXPECT_EQ(section->string("credentials_from"), "default-credentials") << "the other file keeps its default";

    // Both credentials files exist now, so the variable has to beat the default place.
    setVariable("TAZU_SHARED_CREDENTIALS_FILE", (Home::home() / "variable/credentials").string());
    section = FileBasedConfiguration::make(explicitConfig.string(), std::nullopt)->section("default");
    EXPECT_EQ(section->string("credentials_from"), "variable-credentials") << "and follows its variable";
    // The config variable has been set all along and takes effect once no explicit path hides it.
    section = load()->section("default");
    EXPECT_EQ(section->string("from"), "variable-config");
}

// The first configuration is read only after the file has changed, so it must hold what it loaded,
// while the new load must not reuse that older result.
TEST(FileBasedConfiguration, EveryLoadReadsTheFilesAgainAndKeepsItsSnapshot) {
    writeConfig("[profile default]\nregion = first\n");
    std::shared_ptr<FileBasedConfiguration> before = load();
    writeConfig("[profile default]\nregion = second\n");
    EXPECT_EQ(profileValue(*before, "default", "region"), "first");
    EXPECT_EQ(profileValue(*load(), "default", "region"), "second");
}

TEST(FileBasedConfiguration, LoadsAsynchronouslyAndRethrowsItsFailure) {
    writeConfig("[profile default]\nregion = eu-west-1\n");
    std::shared_ptr<FileBasedConfiguration> config =
        await(FileBasedConfiguration::makeAsync(std::nullopt, std::nullopt));
    EXPECT_EQ(profileValue(*config, "default", "region"), "eu-west-1");

    // An explicit empty path cannot be worked out.
    EXPECT_THROW(FileBasedConfiguration::make(std::string(), std::nullopt), runtimekit::CommonRunTimeError);
    // std::string() counts as a path that was given, unlike std::nullopt, so there is no fallback
    // to the variable or the default place. The asynchronous form must deliver the same exception
    // type to whoever awaits it.
    EXPECT_THROW(
        (void)await(FileBasedConfiguration::makeAsync(std::string(), std::nullopt)), runtimekit::CommonRunTimeError);
}

// Needed for use as a key in hashed containers, where equal values must have equal hashes.
TEST(FileBasedConfiguration, SourcesCompareAndHashByBothPaths) {
    const FileBasedConfigurationSources a{"/a/config", "/a/credentials"};
    // The same two strings in exchanged roles: a comparison that ignored which path is which would
    // call them equal.
    const FileBasedConfigurationSources swapped{"/a/credentials", "/a/config"};
    EXPECT_EQ(a, (FileBasedConfigurationSources{"/a/config", "/a/credentials"}));
    EXPECT_NE(a, swapped);
    // Three values go in, with a given twice, so two remain.
    std::unordered_set<FileBasedConfigurationSources> set{a, swapped, a};
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
} // namespace sdkruntime::filebasedconfigurationtest
