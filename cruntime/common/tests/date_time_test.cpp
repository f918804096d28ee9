/*
 * Checks parsing, printing and arithmetic of instants held as whole seconds since 1970 plus
 * milliseconds. Tables of fixed cases go through two small helpers, one that parses a text and one
 * that prints into a stack buffer and checks its terminator. Tests whose result depends on the
 * local zone set the TZ variable through a scope guard. A last test generates random instants and
 * offsets, has a Python script print them in several forms, and compares both directions with its
 * output.
 */
#include <tazu/common/byte_buf.h>
#include <tazu/common/date_time.h>
#include <tazu/common/error.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sets the process-wide time zone for one scope and puts the old one back in the destructor, so it
// is also restored when a fatal assertion returns early.
struct ScopedTz {
    std::string old;
    bool had = false;
    explicit ScopedTz(const char *tz) {
        const char *current = getenv("TZ");
        // An unset variable differs from an empty one, so this flag decides whether the destructor
        // sets it or removes it.
        had = current != nullptr;
        if (had) {
            // Copied because the setenv call below may invalidate the pointer from getenv.
            old = current;
        }
        setenv("TZ", tz, 1);
        // The C library reads TZ again only here, so a change of the variable alone might not take
        // effect.
        tzset();
    }
    ~ScopedTz() {
        if (had) {
            setenv("TZ", old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
};

// Passes an explicit length, so the parser cannot rely on a terminating NUL. Returns the parser's
// own result, 0 or -1.
int parse(const std::string &text, tazu_date_format fmt, tazu_date_time *dt) {
    tazu_byte_cursor cursor = tazu_byte_cursor_from_array(text.data(), text.size());
    return tazu_date_time_init_from_str_cursor(dt, &cursor, fmt);
}

using Printer = int (*)(const tazu_date_time *, tazu_date_format, tazu_byte_buf *);

std::string print(const tazu_date_time &dt, tazu_date_format fmt, Printer printer = tazu_date_time_to_utc_time_str) {
    uint8_t storage[100];
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    EXPECT_EQ(0, printer(&dt, fmt, &buf));
    // The terminator is written but not counted in the length: a 20-byte text leaves len at 20 and
    // a NUL at index 20.
    EXPECT_EQ('\0', storage[buf.len]);
    return std::string(reinterpret_cast<char *>(storage), buf.len);
}

constexpr int64_t kJan15 = 1705314030; // 2024-01-15T10:20:30Z

TEST(DateTimeParse, AcceptedTextsGiveTheirInstant) {
    // Needed for the last row, which has no zone and is therefore read as local time.
    ScopedTz tz("UTC");
    struct Case {
        const char *text;
        tazu_date_format fmt;
        int64_t want;
    };
    // A zone offset is subtracted to reach UTC: 10:20:30+02:00 is 08:20:30Z, 7200 seconds earlier,
    // while -0130 adds 5400. Date-only text means midnight UTC. The two ISO formats each accept
    // both the dashed and the compact spelling.
    const Case cases[] = {
        {"2024-01-15T10:20:30Z", TAZU_DATE_FORMAT_ISO_8601, kJan15},
        {"20240115T102030Z", TAZU_DATE_FORMAT_ISO_8601, kJan15},
        {"2024-01-15t10:20:30.123z", TAZU_DATE_FORMAT_ISO_8601, kJan15},
        {"2024-01-15 10:20:30+00:00", TAZU_DATE_FORMAT_ISO_8601, kJan15},
        {"2024-01-15T10:20:30Z", TAZU_DATE_FORMAT_ISO_8601_BASIC, kJan15},
        {"20240115T102030Z", TAZU_DATE_FORMAT_ISO_8601_BASIC, kJan15},
        {"2024-01-15T10:20:30,5Z", TAZU_DATE_FORMAT_ISO_8601, kJan15},
        {"2024-01-15T10:20:30+02:00", TAZU_DATE_FORMAT_ISO_8601, kJan15 - 7200},
        {"2024-01-15T10:20:30-0130", TAZU_DATE_FORMAT_ISO_8601, kJan15 + 5400},
        {"2024-01-15", TAZU_DATE_FORMAT_ISO_8601, 1705276800},
        {"2024-02-29T00:00:00Z", TAZU_DATE_FORMAT_ISO_8601, 1709164800},
        {"Mon, 15 Jan 2024 10:20:30 GMT", TAZU_DATE_FORMAT_RFC822, kJan15},
        {"15 Jan 2024 10:20:30 GMT", TAZU_DATE_FORMAT_RFC822, kJan15},
        {"15 Jan 24 10:20:30 GMT", TAZU_DATE_FORMAT_RFC822, kJan15},
        {"15 January 2024 10:20:30 UTC", TAZU_DATE_FORMAT_RFC822, kJan15},
        {"15 jan 2024 10:20:30 ut", TAZU_DATE_FORMAT_RFC822, kJan15},
        {"15 Jan 2024 10:20:30 Z", TAZU_DATE_FORMAT_RFC822, kJan15},
        {"15 Jan 2024 10:20:30 +0100", TAZU_DATE_FORMAT_RFC822, kJan15 - 3600},
        {"15 Jan 2024 10:20:30 -0800", TAZU_DATE_FORMAT_RFC822, kJan15 + 28800},
        {"Mon, 15 Jan 2024 10:20:30 GMT", TAZU_DATE_FORMAT_AUTO_DETECT, kJan15},
        {"2024-01-15T10:20:30Z", TAZU_DATE_FORMAT_AUTO_DETECT, kJan15},
        {"15 Jan 2024 10:20:30 ", TAZU_DATE_FORMAT_RFC822, kJan15}, // no zone: local time, UTC here
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        tazu_date_time dt;
        ASSERT_EQ(0, parse(c.text, c.fmt, &dt)) << tazu_error_name(tazu_last_error());
        EXPECT_EQ(c.want, dt.timestamp);
        // Fractions such as .123 are accepted in the text but dropped, so the milliseconds stay 0.
        EXPECT_EQ(0, dt.milliseconds);
    }
}

TEST(DateTimeParse, RejectedTextsFailAndLeaveTheStructureCleared) {
    struct Case {
        const char *text;
        tazu_date_format fmt;
        const char *why;
    };
    // Most rows break one rule of a text that would otherwise parse. 29 February fails for 2023
    // but passes for 2024 in the table above. "15 Jan 2024 10:20:30" fails because it stops inside
    // the seconds, while the same text with a trailing blank is accepted as local time.
    const Case cases[] = {
        {"2024-01-15T10:20:30", TAZU_DATE_FORMAT_ISO_8601, "no zone"},
        {"2024-01-15T10:20:30.Z", TAZU_DATE_FORMAT_ISO_8601, "fraction without digits"},
        {"2024-0115T10:20:30Z", TAZU_DATE_FORMAT_ISO_8601, "dash after year but not month"},
        {"24-01-15T10:20:30Z", TAZU_DATE_FORMAT_ISO_8601, "two-digit year"},
        {"2024-02-31T00:00:00Z", TAZU_DATE_FORMAT_ISO_8601, "31 February"},
        {"2023-02-29", TAZU_DATE_FORMAT_ISO_8601, "29 February of a common year"},
        {"2024-13-01T00:00:00Z", TAZU_DATE_FORMAT_ISO_8601, "month 13"},
        {"2024-00-10T00:00:00Z", TAZU_DATE_FORMAT_ISO_8601, "month 0"},
        {"2024-04-31T00:00:00Z", TAZU_DATE_FORMAT_ISO_8601, "31 April"},
        {"2024-01-15T24:00:00Z", TAZU_DATE_FORMAT_ISO_8601, "hour 24"},
        {"2024-01-15T10:60:00Z", TAZU_DATE_FORMAT_ISO_8601, "minute 60"},
        {"2024-01-15T10:20:61Z", TAZU_DATE_FORMAT_ISO_8601, "second 61"},
        {"2024-01-15T10:20:30+02:75", TAZU_DATE_FORMAT_ISO_8601, "offset minute 75"},
        {"15 Jan 2024 10:20:30 EST", TAZU_DATE_FORMAT_RFC822, "named zone"},
        {"31 Feb 2024 10:20:30 GMT", TAZU_DATE_FORMAT_RFC822, "31 February"},
        {"0 Jan 2024 10:20:30 GMT", TAZU_DATE_FORMAT_RFC822, "day 0"},
        {"15 Jab 2024 10:20:30 GMT", TAZU_DATE_FORMAT_RFC822, "unknown month"},
        {"15 Ja 2024 10:20:30 GMT", TAZU_DATE_FORMAT_RFC822, "short month"},
        {"15 Jan 202 10:20:30 GMT", TAZU_DATE_FORMAT_RFC822, "three-digit year"},
        {"15  Jan 2024 10:20:30 GMT", TAZU_DATE_FORMAT_RFC822, "two blanks"},
        {"Mon 15 Jan 2024 10:20:30 GMT", TAZU_DATE_FORMAT_RFC822, "weekday without comma"},
        {"15 Jan 2024 10:20:30 GMT+0100", TAZU_DATE_FORMAT_RFC822, "zone longer than 5"},
        {"15 Jan 2024 10:20:30", TAZU_DATE_FORMAT_RFC822, "ends in the seconds"},
        {"15 Jan 2024 1:20:30 GMT", TAZU_DATE_FORMAT_RFC822, "one-digit hour"},
        {"15 Jan 2024 10:20:30 +01a0", TAZU_DATE_FORMAT_RFC822, "offset with a letter"},
        {"2024-01-15T10:20:30Z", TAZU_DATE_FORMAT_RFC822, "ISO text asked as RFC 822"},
        {"", TAZU_DATE_FORMAT_AUTO_DETECT, "empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        tazu_date_time dt;
        // Fills the structure with non-zero bytes, so the checks below prove that a failed parse
        // clears it rather than leaving it untouched.
        memset(&dt, 0x5a, sizeof(dt));
        EXPECT_EQ(-1, parse(c.text, c.fmt, &dt));
        EXPECT_EQ(TAZU_ERROR_INVALID_DATE_STR, tazu_last_error());
        EXPECT_EQ(0, dt.timestamp);
        EXPECT_FALSE(dt.utc_assumed);
    }
}

TEST(DateTimeParse, TextLengthLimitIsOneHundredBytes) {
    tazu_date_time dt;
    // Exactly 100 bytes pass the length check and fail as a malformed date; 101 bytes fail on
    // length, with a different error. The error code is what tells the two apart.
    std::string hundred(100, 'x');
    EXPECT_EQ(-1, parse(hundred, TAZU_DATE_FORMAT_AUTO_DETECT, &dt));
    EXPECT_EQ(TAZU_ERROR_INVALID_DATE_STR, tazu_last_error());
    std::string long_text(101, 'x');
    EXPECT_EQ(-1, parse(long_text, TAZU_DATE_FORMAT_AUTO_DETECT, &dt));
    EXPECT_EQ(TAZU_ERROR_OVERFLOW_DETECTED, tazu_last_error());
}

TEST(DateTimeParse, ZoneTextIsKept) {
    tazu_date_time dt;
    ASSERT_EQ(0, parse("15 Jan 2024 10:20:30 +0100", TAZU_DATE_FORMAT_RFC822, &dt));
    EXPECT_STREQ("+0100", dt.tz);
    // The flag is set for a numeric offset too, not only for texts that name UTC.
    EXPECT_TRUE(dt.utc_assumed);
    // 10:20 at +0100 is 09:20 in UTC, and passing false asks for the UTC field.
    EXPECT_EQ(9, tazu_date_time_hour(&dt, false));
}

TEST(DateTimePrint, EpochInEveryFormat) {
    tazu_date_time dt;
    tazu_date_time_init_epoch_millis(&dt, 0);
    struct Case {
        tazu_date_format fmt;
        Printer printer;
        const char *want;
    };
    // The short forms print the date part alone. The RFC 822 ones are in English and end in GMT
    // only in the full form.
    const Case cases[] = {
        {TAZU_DATE_FORMAT_RFC822, tazu_date_time_to_utc_time_str, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {TAZU_DATE_FORMAT_ISO_8601, tazu_date_time_to_utc_time_str, "1970-01-01T00:00:00Z"},
        {TAZU_DATE_FORMAT_ISO_8601_BASIC, tazu_date_time_to_utc_time_str, "19700101T000000Z"},
        {TAZU_DATE_FORMAT_RFC822, tazu_date_time_to_utc_time_short_str, "Thu, 01 Jan 1970"},
        {TAZU_DATE_FORMAT_ISO_8601, tazu_date_time_to_utc_time_short_str, "1970-01-01"},
        {TAZU_DATE_FORMAT_ISO_8601_BASIC, tazu_date_time_to_utc_time_short_str, "19700101"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(c.want, print(dt, c.fmt, c.printer));
    }
}

TEST(DateTimePrint, LocalFormsUseTheLocalZone) {
    // POSIX zone strings count westward, so "CET-1" is one hour ahead of UTC and has no summer
    // time.
    ScopedTz tz("CET-1");
    tazu_date_time dt;
    // The cast comes first so that the multiplication to milliseconds is done in 64-bit unsigned
    // arithmetic.
    tazu_date_time_init_epoch_millis(&dt, static_cast<uint64_t>(kJan15) * 1000);
    EXPECT_EQ("Mon, 15 Jan 2024 11:20:30 CET", print(dt, TAZU_DATE_FORMAT_RFC822, tazu_date_time_to_local_time_str));
    // The ISO form ends in Z even when it shows local time, so parsing this text back would give
    // an instant one hour later.
    EXPECT_EQ("2024-01-15T11:20:30Z", print(dt, TAZU_DATE_FORMAT_ISO_8601, tazu_date_time_to_local_time_str));
    EXPECT_EQ("20240115", print(dt, TAZU_DATE_FORMAT_ISO_8601_BASIC, tazu_date_time_to_local_time_short_str));
    EXPECT_EQ(11, tazu_date_time_hour(&dt, true));
    EXPECT_EQ(10, tazu_date_time_hour(&dt, false));
}

TEST(DateTimePrint, NoRoomOrUnknownFormatLeavesTheBufferUnchanged) {
    tazu_date_time dt;
    tazu_date_time_init_epoch_millis(&dt, 0);
    uint8_t storage[20];
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    // "1970-01-01T00:00:00Z" is 20 bytes: it needs 21 with the NUL.
    EXPECT_EQ(-1, tazu_date_time_to_utc_time_str(&dt, TAZU_DATE_FORMAT_ISO_8601, &buf));
    EXPECT_EQ(TAZU_ERROR_SHORT_BUFFER, tazu_last_error());
    // A failed print must not leave a partial text: the length stays 0 and the same buffer is used
    // again below.
    EXPECT_EQ(0u, buf.len);
    // Auto-detect has a meaning only for parsing, so printing refuses it.
    EXPECT_EQ(-1, tazu_date_time_to_utc_time_str(&dt, TAZU_DATE_FORMAT_AUTO_DETECT, &buf));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
    EXPECT_EQ(0u, buf.len);
    // The compact form has 16 characters and needs 17 bytes with the NUL, so it fits in the same
    // 20.
    EXPECT_EQ(0, tazu_date_time_to_utc_time_str(&dt, TAZU_DATE_FORMAT_ISO_8601_BASIC, &buf));
    EXPECT_EQ(16u, buf.len);
}

TEST(DateTimeEpoch, SecondsAndMillisecondsSplit) {
    struct Case {
        double secs;
        int64_t want_ts;
        uint16_t want_ms;
    };
    // Milliseconds are never negative: -1.25 is stored as -2 seconds plus 750 ms. Rounding can
    // carry into the seconds: 1.9995 becomes 2 seconds and 0 ms, not 1 second and 1000 ms.
    const Case cases[] = {{1.5, 1, 500}, {0.0, 0, 0}, {1.9995, 2, 0}, {-1.25, -2, 750}, {1705314030.123, kJan15, 123}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.secs);
        tazu_date_time dt;
        tazu_date_time_init_epoch_secs(&dt, c.secs);
        EXPECT_EQ(c.want_ts, dt.timestamp);
        EXPECT_EQ(c.want_ms, dt.milliseconds);
    }
    tazu_date_time dt;
    tazu_date_time_init_epoch_millis(&dt, 1705314030123ull);
    EXPECT_EQ(1705314030123ull, tazu_date_time_as_millis(&dt));
    // Nanoseconds are derived from the stored milliseconds, so the last six digits are zero.
    EXPECT_EQ(1705314030123000000ull, tazu_date_time_as_nanos(&dt));
    EXPECT_DOUBLE_EQ(1705314030.123, tazu_date_time_as_epoch_secs(&dt));
    EXPECT_EQ(2024, tazu_date_time_year(&dt, false));
    EXPECT_EQ(TAZU_DATE_MONTH_JANUARY, tazu_date_time_month(&dt, false));
    EXPECT_EQ(15, tazu_date_time_month_day(&dt, false));
    EXPECT_EQ(TAZU_DATE_DAY_OF_WEEK_MONDAY, tazu_date_time_day_of_week(&dt, false));
    tazu_date_time later;
    tazu_date_time_init_epoch_millis(&later, 1705314090000ull);
    // The result is later minus earlier in whole seconds: 1705314090 - 1705314030 = 60. The 123 ms
    // of the earlier instant do not reduce it, although the exact distance is 59.877 seconds.
    EXPECT_EQ(60, tazu_date_time_diff(&later, &dt));
}

TEST(DateTimeNow, IsCloseToTheSystemTime) {
    tazu_date_time dt;
    // time() reads a coarse clock that may lag the precise one by a tick: compare with the precise clock.
    timespec before{};
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &before);
    tazu_date_time_init_now(&dt);
    clock_gettime(CLOCK_REALTIME, &after);
    // Only seconds are compared, and both bounds are inclusive because all three readings can fall
    // in the same second.
    EXPECT_GE(dt.timestamp, before.tv_sec);
    EXPECT_LE(dt.timestamp, after.tv_sec);
}

// Runs a script with the configured Python interpreter and returns what it prints on standard
// output. A failure to start or a non-zero exit status is recorded as a test failure, but the text
// read so far is still returned.
std::string runPython(const std::string &script) {
    // The script goes through a file: no quoting of its text into a shell line.
    char path[] = "/tmp/tazu-date-oracle-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE *f = fdopen(fd, "w");
    fputs(script.c_str(), f);
    // Closing flushes the script to disk, which must happen before the interpreter opens the file.
    fclose(f);
    // The macro must expand to a string literal, since it is joined with the blank at compile
    // time.
    std::string command = std::string(QUORVEL_PYTHON " ") + path;
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    char chunk[4096];
    size_t got = 0;
    // Reads to the end of the output before pclose; a child blocked on a full pipe would otherwise
    // never exit.
    while (pipe && (got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        out.append(chunk, got);
    }
    int status = pipe ? pclose(pipe) : -1;
    unlink(path);
    EXPECT_EQ(0, status) << "python oracle failed";
    return out;
}

// Python's email.utils and datetime as the oracle for a few hundred random instants: printing each form, and
// parsing texts with random numeric offsets.
TEST(DateTimeOracle, AgreesWithPythonOnRandomInstants) {
    // A fixed seed gives the same instants on each run, so a failure can be repeated.
    std::mt19937_64 rng(42);
    std::vector<int64_t> instants;
    for (int i = 0; i < 300; ++i) {
        instants.push_back(static_cast<int64_t>(rng() % 6000000000ull) - 1500000000); // 1922 .. 2112
    }
    std::vector<int> offsets;
    for (size_t i = 0; i < instants.size(); ++i) {
        // The remainder runs from 0 to 96: 0 gives -720 minutes, 48 gives 0 and 96 gives +720.
        offsets.push_back(static_cast<int>(rng() % 97) * 15 - 720); // -12:00 .. +12:00 in quarter hours
    }
    std::ostringstream script;
    script << "import datetime, email.utils\n"
              "utc = datetime.timezone.utc\n"
              "data = [";
    for (size_t i = 0; i < instants.size(); ++i) {
        script << "(" << instants[i] << "," << offsets[i] << "),";
    }
    // Prints one line of eight fields per instant. Python's %z gives an offset such as +0130, so
    // the script inserts a colon to get +01:30 for the ISO text. Fields 5 and 7 are the timestamps
    // Python gets by parsing its own offset texts back. The separator is '|' because the RFC 822
    // texts contain commas, blanks and colons.
    script << "]\n"
              "for t, off in data:\n"
              "    d = datetime.datetime(1970, 1, 1, tzinfo=utc) + datetime.timedelta(seconds=t)\n"
              "    z = datetime.timezone(datetime.timedelta(minutes=off))\n"
              "    w = d.astimezone(z)\n"
              "    iso_off = w.strftime('%Y-%m-%dT%H:%M:%S') + w.strftime('%z')[:3] + ':' + w.strftime('%z')[3:]\n"
              "    rfc_off = email.utils.format_datetime(w)\n"
              "    back = int(email.utils.parsedate_to_datetime(rfc_off).timestamp())\n"
              "    back_iso = int(datetime.datetime.fromisoformat(iso_off).timestamp())\n"
              "    print('|'.join([email.utils.format_datetime(d, usegmt=True), d.strftime('%Y-%m-%dT%H:%M:%SZ'),\n"
              "        d.strftime('%Y%m%dT%H%M%SZ'), d.strftime('%Y-%m-%d'), iso_off, str(back_iso), rfc_off, "
              "str(back)]))\n";
    std::istringstream lines(runPython(script.str()));
    std::string line;
    size_t index = 0;
    while (std::getline(lines, line)) {
        // Stops before the instant is looked up if the script prints more lines than expected.
        ASSERT_LT(index, instants.size());
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '|')) {
            f.push_back(field);
        }
        ASSERT_EQ(8u, f.size()) << line;
        int64_t t = instants[index];
        SCOPED_TRACE(line);

        tazu_date_time dt;
        // The conversion to double is exact, as these values are far below 2^53.
        tazu_date_time_init_epoch_secs(&dt, static_cast<double>(t));
        EXPECT_EQ(f[0], print(dt, TAZU_DATE_FORMAT_RFC822));
        EXPECT_EQ(f[1], print(dt, TAZU_DATE_FORMAT_ISO_8601));
        EXPECT_EQ(f[2], print(dt, TAZU_DATE_FORMAT_ISO_8601_BASIC));
        EXPECT_EQ(f[3], print(dt, TAZU_DATE_FORMAT_ISO_8601, tazu_date_time_to_utc_time_short_str));

        struct Parse {
            // A reference is enough: the list of fields outlives this table within the loop body.
            const std::string &text;
            tazu_date_format fmt;
            int64_t want;
        };
        // The UTC texts must give back the instant itself. The texts with an offset are expected
        // to give the value Python parsed from them.
        const Parse parses[] = {
            {f[0], TAZU_DATE_FORMAT_RFC822, t},
            {f[0], TAZU_DATE_FORMAT_AUTO_DETECT, t},
            {f[1], TAZU_DATE_FORMAT_ISO_8601, t},
            {f[2], TAZU_DATE_FORMAT_ISO_8601_BASIC, t},
            {f[4], TAZU_DATE_FORMAT_ISO_8601, std::stoll(f[5])},
            {f[6], TAZU_DATE_FORMAT_RFC822, std::stoll(f[7])},
        };
        for (const auto &p : parses) {
            SCOPED_TRACE(p.text);
            tazu_date_time parsed;
            ASSERT_EQ(0, parse(p.text, p.fmt, &parsed));
            EXPECT_EQ(p.want, parsed.timestamp);
            // Checks the oracle as well: Python's own round trip must return to the starting
            // instant.
            EXPECT_EQ(t, p.want);
        }
        ++index;
    }
    // Without this, a script that printed nothing or stopped early would pass, since the loop
    // would simply run fewer times.
    EXPECT_EQ(instants.size(), index);
}

} // namespace
