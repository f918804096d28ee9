/*
 * Checks several small value types: identifiers, the data folder, dates, locales, time zones and
 * the Value tree's hash. Most tests compare with fixed results worked out beforehand. The folder,
 * local date and current time zone results come from environment variables, which belong to the
 * whole process, so each such test sets the ones it needs before it looks.
 */
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/HomeFolder.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <unordered_set>

namespace {

using namespace platform::foundation;
using namespace std::chrono;

TEST(Uuid, RandomIdentifiersAreUpperCaseVersion4AndDistinct) {
    std::set<std::string> seen;
    // The fixed 4 is the version digit, and the digit 8, 9, A or B carries the variant bits; both
    // must be forced onto the random bytes.
    const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    for (int i = 0; i < 100; ++i) {
        std::string text = Uuid::random().uuidString();
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Uuid, ParsesEitherCaseAndNothingElse) {
    auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(Uuid::parse(lower->uuidString()), lower);
    // Each bad text misses in one way: no hyphens, a leading space, a last character that is not a
    // hex digit, or one digit too many. Parsing must therefore cover the whole text rather than a
    // valid beginning.
    for (const char *bad :
         {"",
          "e621e1f8c36c495a93fc0c247a3e6e5f",
          " e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
          "e621e1f8-c36c-495a-93fc-0c247a3e6e5g",
          "e621e1f8-c36c-495a-93fc-0c247a3e6e5f0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Uuid::parse(bad));
    }
}

TEST(HomeFolder, FollowsQuorvelHomeThenXdgThenHome) {
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("QUORVEL_HOME", "/srv/q", 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(homeFolder(), "/srv/q");
    ::setenv("QUORVEL_HOME", "", 1);
    // An empty variable counts as unset. The first variable names the folder itself, while the XDG
    // folder is shared between programs and so gets a subfolder.
    EXPECT_EQ(homeFolder(), "/data/quorvel-client");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // A relative XDG path is passed over and not resolved against the working directory, so the
    // default under HOME applies.
    EXPECT_EQ(homeFolder(), "/home/someone/.local/share/quorvel-client");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("QUORVEL_HOME");
    EXPECT_EQ(homeFolder(), "/home/someone/.local/share/quorvel-client");
}

TEST(DateFormatter, FormatsTheFixedPatternsInUtc) {
    // 2024-02-29 23:59:58.007 UTC
    system_clock::time_point t{milliseconds(1709251198007)};
    EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm:ss.SSS", DateFormatter::Zone::utc).string(t), "2024-02-29 23:59:58.007");
    EXPECT_EQ(DateFormatter("_yyyy-MM-dd_HHmmss", DateFormatter::Zone::utc).string(t), "_2024-02-29_235958");
    // Text in single quotes is copied literally, and a doubled quote inside it stands for one
    // quote: 'h''s' gives h's.
    EXPECT_EQ(DateFormatter("'at' HH'h''s'", DateFormatter::Zone::utc).string(t), "at 23h's");
    // One millisecond before the epoch needs rounding down, not towards zero: the second becomes
    // -1 and the milliseconds 999, never a negative fraction.
    system_clock::time_point before{milliseconds(-1)};
    EXPECT_EQ(
        DateFormatter("yyyy-MM-dd HH:mm:ss.SSS", DateFormatter::Zone::utc).string(before), "1969-12-31 23:59:59.999");
}

TEST(DateFormatter, LocalTimeFollowsTheZone) {
    ::setenv("TZ", "America/New_York", 1);
    system_clock::time_point t{milliseconds(1709251198007)};
    // New York is five hours behind UTC in February, so 23:59 becomes 18:59.
    EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm", DateFormatter::Zone::local).string(t), "2024-02-29 18:59");
    ::setenv("TZ", "Asia/Kolkata", 1);
    // Kolkata is 5:30 ahead, which crosses midnight from the leap day into March. The changed TZ
    // has to take effect within the running process, so a zone remembered from the first call
    // would fail here.
    EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm", DateFormatter::Zone::local).string(t), "2024-03-01 05:29");
}

TEST(DateFormatter, RefusesPatternLettersItDoesNotKnow) {
    for (const char *bad : {"yy", "EEEE", "HH:mm a", "M"}) {
        SCOPED_TRACE(bad);
        // The constructor does the refusing, so a bad pattern shows up before any date is
        // formatted.
        EXPECT_THROW(DateFormatter(bad, DateFormatter::Zone::utc), std::invalid_argument);
    }
}

TEST(Locale, SplitsAndNamesTheLocale) {
    Locale locale("en_US");
    EXPECT_EQ(locale.languageCode(), "en");
    EXPECT_EQ(locale.regionCode(), "US");
    // The argument picks the language of the answer, and the locale itself supplies what is named.
    EXPECT_EQ(locale.displayName(Locale("en")), "English (United States)");
    EXPECT_EQ(Locale("fr_CA").displayName(Locale("fr")), "français (Canada)");
    EXPECT_EQ(Locale("").regionCode(), std::nullopt);
}

TEST(TimeZone, KnowsNamedZonesAndTheirOffsets) {
    auto paris = TimeZone::named("Europe/Paris");
    ASSERT_TRUE(paris);
    system_clock::time_point winter{seconds(1704067200)}; // 2024-01-01
    system_clock::time_point summer{seconds(1719792000)}; // 2024-07-01
    EXPECT_EQ(paris->secondsFromGmt(winter), seconds(3600));
    // The offset belongs to an instant, not to the zone alone: summer time adds an hour to the
    // 3600 seconds of winter.
    EXPECT_EQ(paris->secondsFromGmt(summer), seconds(7200));
    EXPECT_FALSE(TimeZone::named("Nowhere/Atlantis"));
    ::setenv("TZ", "Asia/Tokyo", 1);
    EXPECT_EQ(TimeZone::current().identifier(), "Asia/Tokyo");
}

TEST(Value, EqualValuesHashEquallyAndTheKindsStayApart) {
    const auto tree = [](Value last) {
        Value object = Value::emptyObject();
        object.set("name", "sigv4");
        object.set("disableDoubleEncoding", true);
        object.set("signingRegionSet", Value(Value::Array{"*", 1, 2.5, nullptr}));
        object.set("last", std::move(last));
        return object;
    };
    const std::hash<Value> hash;
    EXPECT_EQ(hash(tree("x")), hash(tree("x")));
    // The two zeros compare equal but differ in their sign bit, so hashing the raw bits would
    // break the rule that equal values hash equally.
    EXPECT_EQ(hash(Value(0.0)), hash(Value(-0.0))) << "equal reals";

    // Each differs from the others; equal ones would collapse in the set.
    const Value values[] = {
        Value(),
        Value(false),
        Value(true),
        Value(0),
        Value(1),
        Value(1.0),
        Value(""),
        Value("1"),
        Value::emptyArray(),
        Value::emptyObject(),
        Value(Value::Array{1, 2}),
        Value(Value::Array{2, 1}),
        tree("x"),
        tree("y"),
        tree(Value::Array{"x"}),
    };
    std::unordered_set<Value> set(std::begin(values), std::end(values));
    // The size matches only if no two entries compare equal, which keeps apart null, false, 0 and
    // the empty string, the integer 1 and the real 1.0, and lists that differ only in order.
    EXPECT_EQ(set.size(), std::size(values));
    for (const Value &value : values) {
        EXPECT_EQ(set.count(value), 1u);
    }
}

} // namespace
