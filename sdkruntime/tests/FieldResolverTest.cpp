// One setting's resolution: code, then variable, then the selected profile's key, a rejected text moving on.
#include "support/SdkRuntimeTestSupport.h"

#include "sdkruntime/FieldResolver.h"
#include "sdkruntime/FileBasedConfiguration.h"

#include <gtest/gtest.h>

namespace sdkruntime::fieldresolvertest {
namespace {

using testsupport::setVariable;
using testsupport::writeConfig;

// Accepts texts that begin with "ok-".
std::optional<std::string> acceptOk(const std::string &text) {
    // Rejection is signalled by std::nullopt, not by an exception, and it makes the resolver go on
    // to its next source: "ok-env" comes back unchanged, "bad" and "" do not pass.
    return text.starts_with("ok-") ? std::optional(text) : std::nullopt;
}

// Each row sets up at most one or two sources and leaves the rest empty, so the wanted text tells
// which source answered. A want of std::nullopt means that the sources ran out.
TEST(FieldResolver, TakesCodeThenVariableThenProfileAndSkipsRejectedTexts) {
    struct Case {
        const char *name;
        std::optional<std::string> code;
        std::optional<std::string> variable;
        std::optional<std::string> profileSelected; // TAZU_PROFILE
        std::optional<std::string> profileName;     // the resolver's own
        std::optional<std::string> want;
    };
    const Case kCases[] = {
        {"code wins over both", "ok-code", "ok-env", std::nullopt, std::nullopt, "ok-code"},
        {"the variable wins over the profile", std::nullopt, "ok-env", std::nullopt, std::nullopt, "ok-env"},
        {"a rejected variable falls to the profile", std::nullopt, "bad", std::nullopt, std::nullopt, "ok-default"},
        {"an empty variable is a text like any", std::nullopt, "", std::nullopt, std::nullopt, "ok-default"},
        {"the profile alone", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ok-default"},
        {"TAZU_PROFILE selects another", std::nullopt, std::nullopt, "other", std::nullopt, "ok-other"},
        {"a profile that does not exist", std::nullopt, std::nullopt, "missing", std::nullopt, std::nullopt},
        {"an empty TAZU_PROFILE names the profile \"\"", std::nullopt, std::nullopt, "", std::nullopt, std::nullopt},
        {"the resolver's profile before TAZU_PROFILE", std::nullopt, std::nullopt, "other", "default", "ok-default"},
        {"a rejected profile value gives nothing", std::nullopt, std::nullopt, "rejecting", std::nullopt, std::nullopt},
    };
    // Only the default section goes without the "profile " prefix. The section named rejecting has
    // the key, but with a text that acceptOk refuses, which separates a refused value from a
    // missing profile.
    writeConfig("[default]\nkey = ok-default\n"
                "[profile other]\nkey = ok-other\n"
                "[profile rejecting]\nkey = bad\n");
    // Loaded once and shared by the rows, which therefore differ only in the code value, the
    // environment and the resolver's own profile.
    auto config = FileBasedConfiguration::make(std::nullopt, std::nullopt);
    // Both variables are unset at the start of a row, since a value left by the row before would
    // outrank the profile or select the wrong one.
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ::unsetenv("TAZU_TEST_SETTING");
        ::unsetenv("TAZU_PROFILE");
        // This tests presence, not content: the row with "" does set the variable, to an empty
        // text.
        if (c.variable) {
            setVariable("TAZU_TEST_SETTING", *c.variable);
        }
        if (c.profileSelected) {
            setVariable("TAZU_PROFILE", *c.profileSelected);
        }
        // The resolver is built after the environment is ready. With TAZU_PROFILE as "other" and a
        // profile name of "default", the answer is "ok-default", because the name given here comes
        // first.
        FieldResolver<std::string> resolver{c.code, "TAZU_TEST_SETTING", "key", config, c.profileName, acceptOk};
        EXPECT_EQ(resolver.value(), c.want);
    }
}

TEST(FieldResolver, WithoutAKeyNeverReadsTheFilesAndSeesTheEnvironmentOfTheMoment) {
    writeConfig("[default]\nkey = ok-default\n");
    // The third argument, the key, is absent although the file holds a usable one, so "ok-default"
    // as an answer would show that the file was consulted.
    FieldResolver<std::string> resolver{
        std::nullopt,
        "TAZU_TEST_SETTING",
        std::nullopt,
        FileBasedConfiguration::make(std::nullopt, std::nullopt),
        std::nullopt,
        acceptOk};
    EXPECT_EQ(resolver.value(), std::nullopt);
    // The same resolver is asked again on purpose: a result remembered from the first call would
    // still be empty.
    setVariable("TAZU_TEST_SETTING", "ok-later");
    EXPECT_EQ(resolver.value(), "ok-later") << "each resolution reads the environment again";

    // The value type follows the conversion, here int. The variable still holds "ok-later" from
    // above, which converts to 7, and without a key the null configuration is not needed.
    FieldResolver<int> converted{
        std::nullopt, "TAZU_TEST_SETTING", std::nullopt, nullptr, std::nullopt, [](const std::string &text) {
            return text == "ok-later" ? std::optional(7) : std::nullopt;
        }};
    EXPECT_EQ(converted.value(), 7);
}

} // namespace
} // namespace sdkruntime::fieldresolvertest
