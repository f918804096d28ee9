// The C logger is process-wide and is never removed: each suite here is one test, so each runs in a process of its
// own.
#include "runtimekit/Logger.h"
#include "runtimekit/CommonRunTimeError.h"

#include <platform/testing/TempFolder.h>

#include <tazu/common/error.h>
#include <tazu/common/logging.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace runtimekit {
namespace {

// A file that does not exist yet gives an empty string and no error, so polling may begin before
// the logger has created it.
std::string contents(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The C logger writes from its own thread: waits, bounded, until |path| holds |needle|.
bool eventuallyHolds(const std::filesystem::path &path, const std::string &needle) {
    // The steady clock is not moved by changes to the system time. The ten seconds are spent in
    // full only when the text never arrives.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // The whole file is read again each round, so a line caught half written only costs
        // another round.
        if (contents(path).find(needle) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(LoggerInstallsOnce, ASecondCallFailsAndTheFirstTargetStays) {
    ::testsupport::TempFolder folder;
    auto path = folder.path() / "first.log";
    Logger::initialize(LogTarget::filePath(path.string()), LogLevel::info);
    try {
        // The second call asks for another target and a finer level. Had it taken effect, the line
        // logged below would go to standard error and never reach the file.
        Logger::initialize(LogTarget::standardError(), LogLevel::trace);
        FAIL() << "the second call did not fail";
    } catch (const CommonRunTimeError &error) {
        // The number, name and message are compared as literals, so a change to what callers see
        // in this error fails here.
        EXPECT_EQ(error.crtError().code, 6);
        EXPECT_EQ(error.crtError().name, "TAZU_ERROR_UNSUPPORTED_OPERATION");
        EXPECT_EQ(
            error.crtError().message,
            "Unsupported operation. Initializing the CRT Logger multiple times is not supported.");
    }
    // The line goes through the C macro and not the facade, which shows that the logger installed
    // in the C library is still the first.
    TAZU_LOGF_INFO(TAZU_LS_COMMON_GENERAL, "still the first target");
    EXPECT_TRUE(eventuallyHolds(path, "still the first target"));
}

TEST(LoggerToANewFile, CreatesItAndAppendsFromTheLevelOn) {
    ::testsupport::TempFolder folder;
    auto path = folder.path() / "new.log";
    // The file must be absent beforehand, or finding it later would not prove that the logger
    // created it.
    ASSERT_FALSE(std::filesystem::exists(path));
    Logger::initialize(LogTarget::filePath(path.string()), logLevelFromString("WARN"));
    TAZU_LOGF_INFO(TAZU_LS_COMMON_GENERAL, "below the level");
    TAZU_LOGF_WARN(TAZU_LS_COMMON_GENERAL, "first line");
    TAZU_LOGF_ERROR(TAZU_LS_COMMON_GENERAL, "second line");
    // The wait is for the line logged last: once it is there, the earlier ones have had their
    // turn. It has to be an assertion, because the check for the missing info line would also pass
    // on an empty file.
    ASSERT_TRUE(eventuallyHolds(path, "second line"));
    std::string text = contents(path);
    // A missing first line fails here too, since find then returns npos, the largest possible
    // value.
    EXPECT_LT(text.find("first line"), text.find("second line"));
    EXPECT_EQ(text.find("below the level"), std::string::npos);
}

TEST(LoggerWithAnUnopenableFile, FailsInstallsNothingAndALaterCallInstalls) {
    ::testsupport::TempFolder folder;
    // The folder in between is never created, so the file cannot be opened.
    auto missing = folder.path() / "no-such-folder" / "c.log";
    try {
        // Only a successful call uses up the single installation. This one throws, and the process
        // stays free to install a logger further down.
        Logger::initialize(LogTarget::filePath(missing.string()), LogLevel::trace);
        FAIL() << "a file in a missing folder was taken";
    } catch (const CommonRunTimeError &error) {
        EXPECT_EQ(error.crtError().code, TAZU_ERROR_FILE_INVALID_PATH);
    }
    // Nothing is installed: a C log line goes nowhere and does not crash.
    TAZU_LOGF_ERROR(TAZU_LS_COMMON_GENERAL, "into no logger");

    auto path = folder.path() / "later.log";
    // The level has to be debug or finer for the line below to be written at all.
    Logger::initialize(LogTarget::filePath(path.string()), LogLevel::debug);
    TAZU_LOGF_DEBUG(TAZU_LS_COMMON_GENERAL, "installed at last");
    EXPECT_TRUE(eventuallyHolds(path, "installed at last"));
}

TEST(LogLevelFromString, MatchesExactUpperCaseNamesOnly) {
    struct Case {
        const char *in;
        LogLevel want;
    };
    // Whatever is not an exact upper-case name becomes none, without an error. A misspelt level
    // such as "WARNING" therefore gives the same result as asking for "NONE".
    const Case kCases[] = {
        {"TRACE", LogLevel::trace},
        {"DEBUG", LogLevel::debug},
        {"INFO", LogLevel::info},
        {"WARN", LogLevel::warn},
        {"ERROR", LogLevel::error},
        {"FATAL", LogLevel::fatal},
        {"NONE", LogLevel::none},
        {"debug", LogLevel::none},
        {"", LogLevel::none},
        {"WARNING", LogLevel::none},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(logLevelFromString(c.in), c.want);
    }
}

TEST(LogLevelFromString, StringValueIsTheLowerCaseNameThatReadsBackInUpperCase) {
    const std::pair<LogLevel, std::string_view> kNames[] = {
        {LogLevel::none, "none"},
        {LogLevel::fatal, "fatal"},
        {LogLevel::error, "error"},
        {LogLevel::warn, "warn"},
        {LogLevel::info, "info"},
        {LogLevel::debug, "debug"},
        {LogLevel::trace, "trace"},
    };
    // The lower-case name is not itself accepted by logLevelFromString: "debug" reads as none in
    // the test above. The round trip works only after the name is put in upper case.
    for (const auto &[level, name] : kNames) {
        EXPECT_EQ(stringValue(level), name);
        std::string upper(name);
        for (char &c : upper) {
            // toupper is undefined for negative values other than EOF, and a plain char may be
            // negative, hence the cast to unsigned char first.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(logLevelFromString(upper), level);
    }
}

} // namespace
} // namespace runtimekit
