/*
 * Checks DateFormatter against Python and against tables of fixed texts. The main test sends the
 * milliseconds from instants() to the kOracle script, which prints six forms of each, then writes
 * and reads every form with the matching formatter. ZoneOverride changes TZ, which is state of the
 * whole process: it has to be set before Python starts and stay set while the local formatters
 * work, so that both sides use the same zone. The other tests cover refused texts, the ends of the
 * range, and texts that carry no zone.
 */
#include "platform/foundation/DateFormatter.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>

namespace {

using namespace platform::foundation;
using namespace std::chrono;
using Precision = DateFormatter::Precision;
using Zone = DateFormatter::Zone;

// Sets TZ for one scope and restores it afterwards.
class ZoneOverride {
public:
    explicit ZoneOverride(const char *zone) {
        if (const char *old = std::getenv("TZ")) {
            // Copied into a string at once, because a later setenv may invalidate the pointer that
            // getenv returned.
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
    }
    // An unset TZ is not the same as an empty one, so a variable that was missing is removed again
    // rather than set to "".
    ~ZoneOverride() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }

private:
    // Empty when TZ was not set before.
    std::optional<std::string> old_;
};

// Instants in milliseconds from 1900 to 2200: the epoch and its neighbours, leap days, year ends, then random ones.
std::vector<std::int64_t> instants() {
    // The negative values test rounding: -1 is the last millisecond of 1969, so its second is -1
    // with 999 milliseconds, not second 0.
    std::vector<std::int64_t> out = {
        0,
        -1,
        999,
        1000,
        -86400000,
        951782400000,      // 2000-02-29
        1709251198007,     // 2024-02-29 23:59:58.007
        -2203891200000,    // 1900-03-01
        1703980800000 - 1, // 2023-12-31 23:59:59.999
    };
    // The fixed seed yields the same instants in every run, so a failure can be repeated.
    std::mt19937_64 random(38);
    const std::int64_t from = -2208988800000; // 1900-01-01
    const std::int64_t to = 7258118400000;    // 2200-01-01
    while (out.size() < 300) {
        // The remainder lies in [0, to - from), so the result is at least from and always below
        // to.
        out.push_back(from + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(to - from)));
    }
    return out;
}

// The forms of each instant as Python's datetime and email.utils write them, one line of six per instant.
const char *kOracle =
    "import datetime,email.utils,sys\n"
    "utc=datetime.timezone.utc\n"
    "for line in open(sys.argv[1]).read().split():\n"
    "    ms=int(line)\n"
    "    sec,milli=divmod(ms,1000)\n"
    "    d=datetime.datetime(1970,1,1,tzinfo=utc)+datetime.timedelta(milliseconds=ms)\n"
    "    local=datetime.datetime.fromtimestamp(sec,utc).astimezone().replace(microsecond=milli*1000)\n"
    "    http=email.utils.formatdate(sec,usegmt=True)\n"
    "    print('|'.join([d.replace(microsecond=0).isoformat().replace('+00:00','Z'),\n"
    "        d.isoformat(timespec='milliseconds').replace('+00:00','Z'),\n"
    "        http, http[:-4]+'.%03d GMT'%milli,\n"
    "        local.isoformat(timespec='milliseconds'),\n"
    "        local.strftime('%Y-%m-%dT%H:%M:%S%z')]))\n";

TEST(DateFormatter, WritesAndReadsIso8601AndHttpDatesAsPythonDoes) {
    const auto all = instants();
    std::string input;
    for (auto ms : all) {
        input += std::to_string(ms) + "\n";
    }
    // Built before any TZ override and used under both zones, so it has to look up the local zone
    // when it is used, not when it is made.
    const DateFormatter streamLine("yyyy-MM-dd'T'HH:mm:ssZ", Zone::local);
    // A zone east of UTC with summer time, and one west of it at half an hour.
    for (const char *zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "NST3:30NDT,M3.2.0,M11.1.0"}) {
        SCOPED_TRACE(zone);
        // A POSIX TZ string counts its offset west of UTC: "CET-1" means +01:00 and "NST3:30"
        // means -03:30. The Python process started next runs under the same setting.
        ZoneOverride tz(zone);
        auto python = testsupport::runPython(kOracle, input);
        ASSERT_EQ(python.status, 0) << python.out;
        std::istringstream lines(python.out);
        for (auto ms : all) {
            SCOPED_TRACE(ms);
            const system_clock::time_point t{milliseconds(ms)};
            // Rounds down like divmod in the script. For -1 ms this gives second -1, where a plain
            // duration_cast would give 0 and disagree with Python before 1970.
            const system_clock::time_point whole{floor<seconds>(milliseconds(ms))};
            std::string line;
            // Lines are consumed in step with the instants, so a missing one ends the test instead
            // of shifting all later comparisons.
            ASSERT_TRUE(std::getline(lines, line));
            std::vector<std::string> want;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '|');) {
                want.push_back(field);
            }
            ASSERT_EQ(want.size(), 6u) << line;

            // The order must match the fields joined in kOracle, since both are picked by the same
            // index.
            const DateFormatter *formatters[] = {
                &DateFormatter::iso8601(Precision::seconds),
                &DateFormatter::iso8601(Precision::milliseconds),
                &DateFormatter::httpDate(Precision::seconds),
                &DateFormatter::httpDate(Precision::milliseconds),
                &DateFormatter::iso8601(Precision::milliseconds, Zone::local),
                &streamLine,
            };
            for (std::size_t i = 0; i < 6; ++i) {
                SCOPED_TRACE(formatters[i]->pattern());
                EXPECT_EQ(formatters[i]->string(t), want[i]);
                // A pattern without "SSS" drops the milliseconds, so reading the text back gives
                // the whole second: 1709251198007 comes back as 1709251198000.
                const bool hasMillis = formatters[i]->pattern().find("SSS") != std::string::npos;
                EXPECT_EQ(formatters[i]->date(want[i]), hasMillis ? t : whole);
            }
        }
    }
}

TEST(DateFormatter, ReadsOnlyWhatThePatternWritesAndTheClockHolds) {
    struct Case {
        const char *name;
        const DateFormatter &formatter;
        const char *text;
        std::optional<std::int64_t> wantSeconds;
    };
    const auto &iso = DateFormatter::iso8601(Precision::seconds);
    const auto &isoMillis = DateFormatter::iso8601(Precision::milliseconds);
    const auto &http = DateFormatter::httpDate(Precision::seconds);
    // The first two rows name one instant: 23:13:20 at +01:00 and 18:43:20 at -03:30 are both
    // 22:13:20 UTC. A wrong weekday is accepted, but a missing one is not. The years 9999 and 1000
    // are well-formed yet beyond system_clock, so they give no result instead of a wrapped one.
    const Case cases[] = {
        {"an offset", iso, "2023-11-14T23:13:20+01:00", 1700000000},
        {"a negative offset", iso, "2023-11-14T18:43:20-03:30", 1700000000},
        {"UTC as the zone name", http, "Tue, 14 Nov 2023 22:13:20 UTC", 1700000000},
        {"a weekday that is not the date's", http, "Mon, 14 Nov 2023 22:13:20 GMT", 1700000000},
        {"one fraction digit", isoMillis, "2023-11-14T22:13:20.5Z", std::nullopt},
        {"a fraction the pattern lacks", iso, "2023-11-14T22:13:20.500Z", std::nullopt},
        {"a space for the T", iso, "2023-11-14 22:13:20Z", std::nullopt},
        {"month 13", iso, "2023-13-14T22:13:20Z", std::nullopt},
        {"30 February", iso, "2023-02-30T22:13:20Z", std::nullopt},
        {"hour 24", iso, "2023-11-14T24:00:00Z", std::nullopt},
        {"second 60", iso, "2016-12-31T23:59:60Z", std::nullopt},
        {"offset of 24 hours", iso, "2023-11-14T22:13:20+24:00", std::nullopt},
        {"offset without colon", iso, "2023-11-14T22:13:20+0100", std::nullopt},
        {"no zone", iso, "2023-11-14T22:13:20", std::nullopt},
        {"text after it", iso, "2023-11-14T22:13:20Zjunk", std::nullopt},
        {"beyond the clock", iso, "9999-12-31T23:59:59Z", std::nullopt},
        {"before the clock", iso, "1000-01-01T00:00:00Z", std::nullopt},
        {"another zone name", http, "Tue, 14 Nov 2023 22:13:20 EST", std::nullopt},
        {"a month in lower case", http, "Tue, 14 nov 2023 22:13:20 GMT", std::nullopt},
        {"a one-digit day", http, "Tue, 4 Nov 2023 22:13:20 GMT", std::nullopt},
        {"no weekday", http, "14 Nov 2023 22:13:20 GMT", std::nullopt},
        {"empty", http, "", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto got = c.formatter.date(c.text);
        if (c.wantSeconds) {
            EXPECT_EQ(got, system_clock::time_point(seconds(*c.wantSeconds)));
        } else {
            EXPECT_EQ(got, std::nullopt);
        }
    }
}

// In milliseconds every year of four digits is written and read, also where system_clock ends.
TEST(DateFormatter, MillisecondInstantsHoldEveryFourDigitYear) {
    const auto &iso = DateFormatter::iso8601(Precision::milliseconds);
    const auto &http = DateFormatter::httpDate(Precision::milliseconds);
    // These are the last millisecond of year 9999 and the first of year 1, given as Milliseconds
    // because system_clock::time_point cannot hold them here.
    const DateFormatter::Milliseconds last{milliseconds(253402300799999)};
    const DateFormatter::Milliseconds first{milliseconds(-62135596800000)};
    EXPECT_EQ(iso.string(last), "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(http.string(first), "Mon, 01 Jan 0001 00:00:00.000 GMT");
    EXPECT_EQ(iso.instant("9999-12-31T23:59:59.999Z"), last);
    EXPECT_EQ(http.instant("Mon, 01 Jan 0001 00:00:00.000 GMT"), first);
    // The same text that instant() reads above; date() has to fit it into system_clock and answers
    // nothing when it does not fit.
    EXPECT_EQ(iso.date("9999-12-31T23:59:59.999Z"), std::nullopt);
    // Refused for its form, not its range: the pattern requires the fraction.
    EXPECT_EQ(iso.instant("9999-12-31T23:59:59Z"), std::nullopt);
}

TEST(DateFormatter, ReadsATextWithoutZoneInTheFormattersZone) {
    ZoneOverride tz("CET-1CEST,M3.5.0,M10.5.0/3");
    // The pattern has no zone field, so the formatter's own zone decides. November is winter time,
    // one hour ahead of UTC, so 23:13:20 local and 22:13:20 UTC are the same instant.
    const DateFormatter local("yyyy-MM-dd HH:mm:ss.SSS", Zone::local);
    const DateFormatter utc("yyyy-MM-dd HH:mm:ss.SSS", Zone::utc);
    EXPECT_EQ(local.date("2023-11-14 23:13:20.250"), system_clock::time_point(milliseconds(1700000000250)));
    EXPECT_EQ(utc.date("2023-11-14 22:13:20.250"), system_clock::time_point(milliseconds(1700000000250)));
    EXPECT_EQ(local.string(system_clock::time_point(milliseconds(1700000000250))), "2023-11-14 23:13:20.250");
}

} // namespace
