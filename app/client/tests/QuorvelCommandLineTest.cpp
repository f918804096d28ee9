/*
 * Checks how the client's command line is read: the log level, the beta flag, the launch URLs, and
 * the form in which a start URL is passed on. Most checks hand an argument list straight to static
 * functions. The last test goes through the shared object instead, which reads a process-wide list
 * that setProcessArguments replaces, so that test puts back a list without options at its end.
 */
#include "app/client/QuorvelCommandLine.h"

#include "platform/foundation/StringExtensions.h"

#include <gtest/gtest.h>

namespace {

using app::QuorvelCommandLine;
using Level = platform::logging::Level;

TEST(QuorvelCommandLine, ReadsTheLogLevelAndTheBetaFlagFromAdjacentPairs) {
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        std::optional<Level> level;
        bool beta;
    };
    // An option counts only together with the element right after it, and a pair with an unknown
    // value is passed over rather than ending the search. With "-log verbose -log error" the first
    // pair gives no level, so the second gives error; with "-log trace -log critical" the first
    // already fits and the search stops. Values are compared with their case.
    const Case cases[] = {
        {"no arguments", {"quorvel-client"}, std::nullopt, false},
        {"debug", {"quorvel-client", "-log", "debug"}, Level::debug, false},
        {"upper case is no level", {"quorvel-client", "-log", "DEBUG"}, std::nullopt, false},
        {"unknown word", {"quorvel-client", "-log", "verbose"}, std::nullopt, false},
        {"a later valid pair counts", {"quorvel-client", "-log", "verbose", "-log", "error"}, Level::error, false},
        {"-log last", {"quorvel-client", "-log"}, std::nullopt, false},
        {"the first valid pair wins", {"quorvel-client", "-log", "trace", "-log", "critical"}, Level::trace, false},
        {"beta", {"quorvel-client", "--env", "Beta"}, std::nullopt, true},
        {"beta in lower case", {"quorvel-client", "--env", "beta"}, std::nullopt, false},
        {"--env last", {"quorvel-client", "--env"}, std::nullopt, false},
        {"beta after other options",
         {"quorvel-client", "-log", "info", "quorvel://x", "--env", "Beta"},
         Level::info,
         true},
        {"the program path is a pair's first element", {"-log", "notice"}, Level::notice, false},
    };
    // Both readers run on each case, which also shows that one option does not disturb the other.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuorvelCommandLine::logLevel(c.arguments), c.level);
        EXPECT_EQ(QuorvelCommandLine::isBetaEnvironment(c.arguments), c.beta);
    }
}

// An option takes its value along even when that value is useless: "verbose" is no level, yet it
// is not returned as a URL. The program path in front is left out, and a trailing "-log" without a
// value adds nothing.
TEST(QuorvelCommandLine, LaunchUrlsAreTheArgumentsThatAreNoOption) {
    EXPECT_EQ(
        QuorvelCommandLine::launchUrls(
            {"quorvel-client", "-log", "verbose", "quorvel://a", "--env", "Beta", "quorvel://b", "-log"}),
        (std::vector<std::string>{"quorvel://a", "quorvel://b"}));
    EXPECT_TRUE(QuorvelCommandLine::launchUrls({"quorvel-client"}).empty());
}

// Only an https address, its scheme in either case, is wrapped, and the Base64 holds the text
// exactly as given, capitals included. "https:" with nothing after it stays as it is.
TEST(QuorvelCommandLine, AStartUrlGivenAsItIsTakesTheLaunchUrlForm) {
    const struct {
        std::string given;
        std::string handedOver;
    } cases[] = {
        {"https://portal.example.localhost:8443/stack/sim?a=b",
         "quorvel:" + platform::foundation::toBase64("https://portal.example.localhost:8443/stack/sim?a=b")},
        {"HTTPS://Portal.example/x", "quorvel:" + platform::foundation::toBase64("HTTPS://Portal.example/x")},
        // Already a launch URL, or no start URL: as it is, for the routing to refuse with its reason.
        {"quorvel:aHR0cHM6Ly9hLmI=", "quorvel:aHR0cHM6Ly9hLmI="},
        {"http://portal.example/x", "http://portal.example/x"},
        {"https:", "https:"},
        {"javascript:alert(1)", "javascript:alert(1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(QuorvelCommandLine::launchUrlForm(c.given), c.handedOver);
    }
}

TEST(QuorvelCommandLine, TheSharedOneReadsTheProcessArgumentsAtEveryAccess) {
    auto commandLine = QuorvelCommandLine::shared();
    EXPECT_EQ(commandLine, QuorvelCommandLine::shared());
    // Without arguments handed over, the process's own (this test's) hold no option.
    EXPECT_FALSE(QuorvelCommandLine::processArguments().empty());
    EXPECT_EQ(commandLine->logLevel(), std::nullopt);
    // The object fetched before this call must see the new list, so it may not keep values from
    // its creation.
    QuorvelCommandLine::setProcessArguments({"quorvel-client", "-log", "warning", "--env", "Beta"});
    EXPECT_EQ(commandLine->logLevel(), Level::warning);
    EXPECT_TRUE(commandLine->isBetaEnvironment());
    QuorvelCommandLine::setProcessArguments({"quorvel-client"});
    EXPECT_EQ(commandLine->logLevel(), std::nullopt);
    EXPECT_FALSE(commandLine->isBetaEnvironment());
}

} // namespace
