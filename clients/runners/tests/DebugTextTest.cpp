/*
 * Checks the exact debug text of single values and of whole DebugText objects by comparing
 * strings. The helper rendered() gives each value an empty string to append to, so nothing from an
 * earlier value can show.
 */
#include "clients/runners/DebugText.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace clients::runners {
namespace {

template <typename T> std::string rendered(const T &value) {
    std::string out;
    appendDebug(out, value);
    return out;
}

TEST(DebugText, RendersValuesAndKeepsRedactedMembersLast) {
    using clientruntime::Instant;
    EXPECT_EQ(rendered(std::optional<std::string>("a\"b\\c\n")), R"(Optional("a\"b\\c\n"))");
    EXPECT_EQ(rendered(std::optional<std::string>()), "nil");
    EXPECT_EQ(rendered(std::optional<std::vector<std::string>>(std::vector<std::string>{})), "Optional([])");
    // The map iterates in key order, so "a" comes first although "b" is listed first.
    EXPECT_EQ(rendered(std::map<std::string, std::int64_t>{{"b", 2}, {"a", -1}}), R"(["a": -1, "b": 2])");
    EXPECT_EQ(rendered(Instant(std::chrono::duration<double>(0))), "1970-01-01 00:00:00 +0000");
    // The first second of year 1 is the inclusive lower bound and still prints as a date.
    EXPECT_EQ(rendered(Instant(std::chrono::duration<double>(-62135596800.0))), "0001-01-01 00:00:00 +0000");
    // Past the years a date may have, the seconds themselves rather than an overflowed date.
    EXPECT_EQ(rendered(Instant(std::chrono::duration<double>(1e300))), "1e+300");
    EXPECT_EQ(rendered(clientruntime::Data(12)), "12 bytes");
    DebugText text("T");
    text.redacted("secret").member("plain", true).member("n", std::int64_t{3});
    // str() can be called on an rvalue only, hence the std::move; the temporary in the next check
    // needs none.
    EXPECT_EQ(std::move(text).str(), R"(T(secret: "CONTENT_REDACTED", plain: true, n: 3))");
    EXPECT_EQ(DebugText("Empty").str(), "Empty()");
    // A map's keys without its values, and nil without a map.
    DebugText logins("L");
    logins.redactedValues("logins", std::optional(std::map<std::string, std::string>{{"b", "v1"}, {"a", "v2"}}))
        .redactedValues("none", std::optional<std::map<std::string, std::string>>());
    EXPECT_EQ(
        std::move(logins).str(),
        R"(L(logins: [keys: Optional(["a", "b"]), values: "CONTENT_REDACTED"], none: [keys: nil, values: "CONTENT_REDACTED"]))");
}

} // namespace
} // namespace clients::runners
