#include "clientruntime/TimestampFormatter.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

namespace {

using namespace clientruntime;

constexpr double kFirst = -62135596800.0; // 0001-01-01T00:00:00Z
constexpr double kEnd = 253402300800.0;   // 10000-01-01T00:00:00Z

Instant at(double seconds) {
    return Instant(std::chrono::duration<double>(seconds));
}
double seconds(Instant instant) {
    return instant.time_since_epoch().count();
}
std::string write(TimestampFormat format, double t) {
    return TimestampFormatter(format).string(at(t));
}
std::optional<double> read(TimestampFormat format, std::string_view text) {
    const std::optional<Instant> instant = TimestampFormatter(format).date(text);
    return instant ? std::optional<double>(seconds(*instant)) : std::nullopt;
}

TEST(TimestampFormatter, WritesTheThreeFormats) {
    struct Case {
        double t;
        const char *epoch;
        const char *dateTime;
        const char *httpDate;
    };
    const Case cases[] = {
        {1515531081, "1515531081", "2018-01-09T20:51:21Z", "Tue, 09 Jan 2018 20:51:21 GMT"},
        {1515531081.5, "1515531081.5", "2018-01-09T20:51:21.500Z", "Tue, 09 Jan 2018 20:51:21.500 GMT"},
        {0, "0", "1970-01-01T00:00:00Z", "Thu, 01 Jan 1970 00:00:00 GMT"},
        {-86400, "-86400", "1969-12-31T00:00:00Z", "Wed, 31 Dec 1969 00:00:00 GMT"},
        {-1.25, "-1.25", "1969-12-31T23:59:58.750Z", "Wed, 31 Dec 1969 23:59:58.750 GMT"},
        {1515531081.123, "1515531081.123", "2018-01-09T20:51:21.123Z", "Tue, 09 Jan 2018 20:51:21.123 GMT"},
        // Below a millisecond is still a fraction.
        {0.0004, "0.0004", "1970-01-01T00:00:00.000Z", "Thu, 01 Jan 1970 00:00:00.000 GMT"},
        {1e-05, "1e-05", "1970-01-01T00:00:00.000Z", "Thu, 01 Jan 1970 00:00:00.000 GMT"},
        {kFirst, "-62135596800", "0001-01-01T00:00:00Z", "Mon, 01 Jan 0001 00:00:00 GMT"},
        // The double nearest to 9999-12-31T23:59:59.999 lies 7 microseconds below it, and is that millisecond.
        {253402300799.999, "253402300799.999", "9999-12-31T23:59:59.999Z", "Fri, 31 Dec 9999 23:59:59.999 GMT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.epoch);
        EXPECT_EQ(write(TimestampFormat::epochSeconds, c.t), c.epoch);
        EXPECT_EQ(write(TimestampFormat::dateTime, c.t), c.dateTime);
        EXPECT_EQ(write(TimestampFormat::httpDate, c.t), c.httpDate);
    }
    EXPECT_EQ(
        allTimestampFormats,
        (std::array<TimestampFormat, 3>{
            TimestampFormat::epochSeconds, TimestampFormat::dateTime, TimestampFormat::httpDate}));
}

// Instants that no year 0001 to 9999 holds used to overflow the conversions of writing; they now write the
// nearer end of those years, NaN the first.
TEST(TimestampFormatter, WritesAnInstantOutsideTheYearsAsTheNearerEnd) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        double t;
        const char *epoch;
        const char *dateTime;
        const char *httpDate;
    };
    const Case cases[] = {
        {"inf", inf, "253402300799.999", "9999-12-31T23:59:59.999Z", "Fri, 31 Dec 9999 23:59:59.999 GMT"},
        {"1e300", 1e300, "253402300799.999", "9999-12-31T23:59:59.999Z", "Fri, 31 Dec 9999 23:59:59.999 GMT"},
        {"year 10000", kEnd, "253402300799.999", "9999-12-31T23:59:59.999Z", "Fri, 31 Dec 9999 23:59:59.999 GMT"},
        {"a microsecond short of it",
         kEnd - 1e-6,
         "253402300799.999",
         "9999-12-31T23:59:59.999Z",
         "Fri, 31 Dec 9999 23:59:59.999 GMT"},
        {"-inf", -inf, "-62135596800", "0001-01-01T00:00:00Z", "Mon, 01 Jan 0001 00:00:00 GMT"},
        {"-1e300", -1e300, "-62135596800", "0001-01-01T00:00:00Z", "Mon, 01 Jan 0001 00:00:00 GMT"},
        {"year 0", kFirst - 1, "-62135596800", "0001-01-01T00:00:00Z", "Mon, 01 Jan 0001 00:00:00 GMT"},
        {"NaN", std::nan(""), "-62135596800", "0001-01-01T00:00:00Z", "Mon, 01 Jan 0001 00:00:00 GMT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(TimestampFormat::epochSeconds, c.t), c.epoch);
        EXPECT_EQ(write(TimestampFormat::dateTime, c.t), c.dateTime);
        EXPECT_EQ(write(TimestampFormat::httpDate, c.t), c.httpDate);
    }
}

TEST(TimestampFormatter, ReadsWhatEachFormatWritesAndNothingElse) {
    using F = TimestampFormat;
    struct Case {
        const char *name;
        F format;
        const char *text;
        std::optional<double> want;
    };
    const Case cases[] = {
        {"whole seconds", F::epochSeconds, "1515531081", 1515531081},
        {"a fraction", F::epochSeconds, "1515531081.5", 1515531081.5},
        {"an exponent", F::epochSeconds, "1.5e9", 1.5e9},
        {"a sign", F::epochSeconds, "-86400", -86400},
        {"the first instant", F::epochSeconds, "-62135596800", kFirst},
        {"the last second", F::epochSeconds, "253402300799.999", 253402300799.999},
        {"empty", F::epochSeconds, "", std::nullopt},
        {"a leading space", F::epochSeconds, " 1515531081", std::nullopt},
        {"a leading tab", F::epochSeconds, "\t1", std::nullopt},
        {"a trailing space", F::epochSeconds, "1515531081 ", std::nullopt},
        {"a trailing line feed", F::epochSeconds, "1515531081\n", std::nullopt},
        {"letters after the number", F::epochSeconds, "1515531081abc", std::nullopt},
        {"inf", F::epochSeconds, "inf", std::nullopt},
        {"infinity", F::epochSeconds, "-Infinity", std::nullopt},
        {"nan", F::epochSeconds, "nan", std::nullopt},
        {"nan with a payload", F::epochSeconds, "nan(0x1)", std::nullopt},
        {"1e300", F::epochSeconds, "1e300", std::nullopt},
        {"beyond a double", F::epochSeconds, "1e400", std::nullopt},
        {"year 10000", F::epochSeconds, "253402300800", std::nullopt},
        {"year 0", F::epochSeconds, "-62135596801", std::nullopt},
        {"a comma for the point", F::epochSeconds, "1,5", std::nullopt},
        {"hexadecimal", F::epochSeconds, "0x10", 16},
        {"date-time", F::dateTime, "2018-01-09T20:51:21Z", 1515531081},
        {"date-time with a fraction", F::dateTime, "2018-01-09T20:51:21.500Z", 1515531081.5},
        {"date-time with an offset", F::dateTime, "2018-01-09T21:51:21+01:00", 1515531081},
        {"the first day", F::dateTime, "0001-01-01T00:00:00Z", kFirst},
        {"the last millisecond", F::dateTime, "9999-12-31T23:59:59.999Z", 253402300799.999},
        {"year 0", F::dateTime, "0000-12-31T23:59:59Z", std::nullopt},
        {"an offset into year 0", F::dateTime, "0001-01-01T00:30:00+01:00", std::nullopt},
        {"an offset into year 10000", F::dateTime, "9999-12-31T23:30:00-01:00", std::nullopt},
        {"a space for the T, no zone", F::dateTime, "2018-01-09 20:51:21", std::nullopt},
        {"a space for the T", F::dateTime, "2018-01-09 20:51:21Z", std::nullopt},
        {"a leading space", F::dateTime, " 2018-01-09T20:51:21Z", std::nullopt},
        {"a trailing space", F::dateTime, "2018-01-09T20:51:21Z ", std::nullopt},
        {"an HTTP date", F::dateTime, "Tue, 09 Jan 2018 20:51:21 GMT", std::nullopt},
        {"epoch seconds", F::dateTime, "1515531081", std::nullopt},
        {"HTTP date", F::httpDate, "Tue, 09 Jan 2018 20:51:21 GMT", 1515531081},
        {"HTTP date with a fraction", F::httpDate, "Tue, 09 Jan 2018 20:51:21.500 GMT", 1515531081.5},
        {"the first day", F::httpDate, "Mon, 01 Jan 0001 00:00:00 GMT", kFirst},
        {"a date-time", F::httpDate, "2018-01-09T20:51:21Z", std::nullopt},
        {"a trailing space", F::httpDate, "Tue, 09 Jan 2018 20:51:21 GMT ", std::nullopt},
        {"no zone", F::httpDate, "Tue, 09 Jan 2018 20:51:21", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.format, c.text), c.want);
    }
    // A NUL inside the text is not the end of it.
    std::string withNul = "15";
    withNul += '\0';
    withNul += '1';
    EXPECT_EQ(read(F::epochSeconds, withNul), std::nullopt);
}

// What is read is written as the same text again; the last of these was the fuzz target's first find (it came
// back as .998).
TEST(TimestampFormatter, WritesWhatItReadsAsTheSameText) {
    const std::pair<TimestampFormat, const char *> texts[] = {
        {TimestampFormat::epochSeconds, "1e-05"},
        {TimestampFormat::epochSeconds, "253402300799.999"},
        {TimestampFormat::dateTime, "2262-04-11T23:47:16.855Z"},
        {TimestampFormat::dateTime, "8000-06-30T12:00:00.001Z"},
        {TimestampFormat::httpDate, "Fri, 31 Dec 9999 23:59:59.999 GMT"},
    };
    for (const auto &[format, text] : texts) {
        SCOPED_TRACE(text);
        const std::optional<Instant> instant = TimestampFormatter(format).date(text);
        ASSERT_TRUE(instant.has_value());
        EXPECT_EQ(TimestampFormatter(format).string(*instant), text);
    }
}

std::string hexFloat(double t) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", t);
    return buffer;
}

// Instants from year 0001 to 9999: the ends, the epoch and its neighbours, leap days, then random ones, whole,
// to the millisecond and in between.
std::vector<double> instants() {
    std::vector<double> out = {
        kFirst,
        kFirst + 0.5,
        253402300799.0,
        253402300799.5,
        253402300799.998,
        0,
        -1,
        1,
        0.001,
        -0.001,
        1e-6,
        951782400,      // 2000-02-29
        -2203891200,    // 1900-03-01
        -12219292800,   // 1582-10-15
        1709251198.007, // 2024-02-29 23:59:58.007
        1515531081.123,
        1515531081.0015,
        1515531081.0025,
        100.0000005,
        100.0000015,
        -0.0015,
    };
    std::mt19937_64 random(60);
    std::uniform_int_distribution<std::int64_t> second(static_cast<std::int64_t>(kFirst), 253402300798);
    std::uniform_int_distribution<int> milli(0, 999);
    std::uniform_real_distribution<double> fraction(0, 0.999);
    while (out.size() < 400) {
        const auto s = static_cast<double>(second(random));
        switch (out.size() % 3) {
            case 0:
                out.push_back(s);
                break;
            case 1:
                out.push_back(s + milli(random) / 1000.0);
                break;
            default:
                out.push_back(s + fraction(random));
                break;
        }
    }
    return out;
}

// What Python's datetime writes for each instant in the three formats, and the instant those texts read back to.
// The millisecond is datetime's (the fraction rounded to the microsecond, then cut) but where the instant is the
// double nearest to the next millisecond: from the year 2242 on a double is too coarse for datetime's way to find it
// again, and the formatter writes that millisecond.
const char *kOracle =
    "import datetime, email.utils, math, sys\n"
    "utc = datetime.timezone.utc\n"
    "epoch = datetime.datetime(1970, 1, 1, tzinfo=utc)\n"
    "for line in open(sys.argv[1]).read().split():\n"
    "    t = float.fromhex(line)\n"
    "    whole = t == math.floor(t)\n"
    "    d = datetime.datetime.fromtimestamp(t, utc)\n"
    "    millis = (d.replace(microsecond=d.microsecond // 1000 * 1000) - epoch) // datetime.timedelta(milliseconds=1)\n"
    "    if (millis + 1) / 1000 == t:\n"
    "        millis += 1\n"
    "    d = epoch + datetime.timedelta(milliseconds=millis)\n"
    "    naive = d.replace(tzinfo=None)\n"
    "    http = email.utils.format_datetime(d, usegmt=True)\n"
    "    if whole:\n"
    "        print('%.0f' % t, naive.isoformat() + 'Z', http.replace(' ', '_'), millis)\n"
    "    else:\n"
    "        http = http[:-4] + '.%03d GMT' % (millis % 1000)\n"
    "        print(repr(t), naive.isoformat(timespec='milliseconds') + 'Z', http.replace(' ', '_'), millis)\n";

TEST(TimestampFormatter, WritesAsPythonsDatetimeFromYear1To9999AndReadsItBack) {
    const std::vector<double> all = instants();
    std::string input;
    for (double t : all) {
        input += hexFloat(t) + "\n";
    }
    const auto python = testsupport::runPython(kOracle, input);
    ASSERT_EQ(python.status, 0) << python.out;
    std::istringstream lines(python.out);
    for (double t : all) {
        SCOPED_TRACE(hexFloat(t));
        std::string epoch, dateTime, httpDate;
        std::int64_t millis = 0;
        ASSERT_TRUE(static_cast<bool>(lines >> epoch >> dateTime >> httpDate >> millis));
        std::replace(httpDate.begin(), httpDate.end(), '_', ' ');

        EXPECT_EQ(write(TimestampFormat::epochSeconds, t), epoch);
        EXPECT_EQ(write(TimestampFormat::dateTime, t), dateTime);
        EXPECT_EQ(write(TimestampFormat::httpDate, t), httpDate);

        EXPECT_EQ(read(TimestampFormat::epochSeconds, epoch), t);
        const double wantRead = static_cast<double>(millis) / 1000.0;
        EXPECT_EQ(read(TimestampFormat::dateTime, dateTime), wantRead);
        EXPECT_EQ(read(TimestampFormat::httpDate, httpDate), wantRead);
        // Within a millisecond, give or take the spacing of doubles this far from 1970.
        EXPECT_LT(std::fabs(wantRead - t), 0.001 + 2 * (std::nextafter(std::fabs(t), kEnd) - std::fabs(t)));
    }
}

// The formatters are built once and shared: threads that write and read at once get what one thread alone gets.
TEST(TimestampFormatter, IsSharedByThreads) {
    const std::vector<double> all = instants();
    std::vector<std::string> want;
    for (double t : all) {
        for (TimestampFormat format : allTimestampFormats) {
            want.push_back(write(format, t));
        }
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                std::size_t k = 0;
                for (double t : all) {
                    for (TimestampFormat format : allTimestampFormats) {
                        const std::string text = write(format, t);
                        if (text != want[k++] || !read(format, text)) {
                            ++wrong;
                        }
                    }
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
