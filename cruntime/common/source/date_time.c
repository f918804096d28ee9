/*
 * Converts between instants, calendar fields and date text. An instant is kept as whole seconds
 * plus milliseconds, and the initializers finish by deriving the UTC and local calendars from the
 * seconds, so the accessors and printers only read stored fields. Parsing runs a reader over the
 * text into s_fields, checks the ranges and only then computes the timestamp. Printing formats
 * into a local array first and appends to the caller's buffer only if the whole text fits.
 */
#define _GNU_SOURCE /* timegm, tm_zone */

#include <tazu/common/date_time.h>

#include <tazu/common/byte_buf.h>
#include <tazu/common/clock.h>
#include <tazu/common/error.h>

#include <stdio.h>
#include <string.h>

enum { S_MAX_DATE_TEXT = 100 };

static const char *const s_weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char *const s_months[] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/* Reads the fields as UTC, whatever the process time zone is. The argument is not const because
   timegm normalizes it in place. */
time_t tazu_timegm(struct tm *const t) {
    return timegm(t);
}

void tazu_localtime(time_t time, struct tm *t) {
    localtime_r(&time, t);
}

void tazu_gmtime(time_t time, struct tm *t) {
    gmtime_r(&time, t);
}

/* Both calendars are derived from timestamp, so this must run after timestamp is set; otherwise
   the accessors would describe another instant. */
static void s_fill_calendar(struct tazu_date_time *dt) {
    tazu_gmtime((time_t)dt->timestamp, &dt->gmt_time);
    tazu_localtime((time_t)dt->timestamp, &dt->local_time);
}

void tazu_date_time_init_now(struct tazu_date_time *dt) {
    /* Starting from 0 means that a failed clock read yields the epoch rather than an indeterminate
       time. */
    uint64_t now_ns = 0;
    tazu_sys_clock_get_ticks(&now_ns);
    tazu_date_time_init_epoch_millis(dt, now_ns / 1000000ULL);
}

void tazu_date_time_init_epoch_millis(struct tazu_date_time *dt, uint64_t ms_since_epoch) {
    memset(dt, 0, sizeof(*dt));
    /* 1500 ms becomes 1 s and 500 ms. */
    dt->timestamp = (int64_t)(ms_since_epoch / 1000ULL);
    dt->milliseconds = (uint16_t)(ms_since_epoch % 1000ULL);
    s_fill_calendar(dt);
}

void tazu_date_time_init_epoch_secs(struct tazu_date_time *dt, double sec_ms) {
    memset(dt, 0, sizeof(*dt));
    /* Floor, so that the fraction is never negative: -1.25 s is -2 s and 750 ms. */
    double whole = (double)(int64_t)sec_ms;
    /* The cast drops the fraction toward zero, so -1.25 gives -1, which lies above the input and
       needs one step down. Positive values are already floored. */
    if (whole > sec_ms) {
        whole -= 1.0;
    }
    long ms = (long)((sec_ms - whole) * 1000.0 + 0.5);
    /* Rounding can reach a full second: 1.9996 leaves 0.9996, which rounds to 1000 ms and is
       carried to give 2 s and 0 ms. */
    if (ms >= 1000) {
        whole += 1.0;
        ms -= 1000;
    }
    dt->timestamp = (int64_t)whole;
    dt->milliseconds = (uint16_t)ms;
    s_fill_calendar(dt);
}

/* ---- parsing ---- */

struct s_fields {
    int year;
    int month; /* 1..12 */
    int day;
    int hour;
    int minute;
    int second;
    /* Positive east of UTC; it is subtracted from the written time to reach UTC. */
    int64_t offset_seconds;
    /* True when the text fixes its relation to UTC, by name, by offset or by an ISO form. False
       sends the fields through mktime as local time. */
    bool utc;
    /* Zone text as written, at most five characters and the terminator. Only the RFC 822 parser
       fills it. */
    char tz[6];
};

/* Position in text that need not be NUL-terminated; len is the sole bound. */
struct s_reader {
    const uint8_t *p;
    size_t len;
    size_t pos;
};

static bool s_at_end(const struct s_reader *r) {
    return r->pos >= r->len;
}

/* Returns -1 at the end, which fails the digit, letter, space and literal tests alike, so the
   parsers need no separate bounds check before them. */
static int s_peek(const struct s_reader *r) {
    return s_at_end(r) ? -1 : r->p[r->pos];
}

static bool s_is_digit(int c) {
    return c >= '0' && c <= '9';
}

static bool s_is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static bool s_is_space(int c) {
    return (c >= 9 && c <= 13) || c == ' ';
}

static int s_lower(int c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

static bool s_accept(struct s_reader *r, char c) {
    if (s_peek(r) == c) {
        r->pos++;
        return true;
    }
    return false;
}

/* Exactly |count| digits. */
static bool s_digits(struct s_reader *r, int count, int *out) {
    /* On failure pos may already have moved past some digits while *out is unchanged, so callers
       give up instead of trying another form from there. */
    int value = 0;
    for (int i = 0; i < count; ++i) {
        int c = s_peek(r);
        if (!s_is_digit(c)) {
            return false;
        }
        value = value * 10 + (c - '0');
        r->pos++;
    }
    *out = value;
    return true;
}

static bool s_is_leap(int year) {
    /* 2024 and 2000 are leap years, 1900 is not. */
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

static bool s_fields_in_range(const struct s_fields *f) {
    static const int days_in_month[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (f->month < 1 || f->month > 12 || f->day < 1) {
        return false;
    }
    /* February 2024 gives 28 + 1 = 29 days. The month was checked first because it indexes the
       table. */
    int days = days_in_month[f->month - 1] + (f->month == 2 && s_is_leap(f->year) ? 1 : 0);
    /* A second of 60 is a leap second; the conversion carries it into the next minute. */
    return f->day <= days && f->hour <= 23 && f->minute <= 59 && f->second <= 60;
}

static bool s_parse_iso(struct s_reader *r, struct s_fields *f) {
    if (!s_digits(r, 4, &f->year)) {
        return false;
    }
    /* The dash after the year settles the style: "2024-03-05" and "20240305" pass, but "2024-0305"
       fails for lack of the second dash. */
    bool dashes = s_accept(r, '-');
    if (!s_digits(r, 2, &f->month)) {
        return false;
    }
    if (dashes && !s_accept(r, '-')) {
        return false;
    }
    if (!s_digits(r, 2, &f->day)) {
        return false;
    }
    /* Set before the time is read, so a date alone means midnight UTC; the caller zeroed the time
       fields. */
    f->utc = true;
    if (s_at_end(r)) {
        return true;
    }
    int sep = s_peek(r);
    if (sep != 'T' && sep != 't' && sep != ' ') {
        return false;
    }
    r->pos++;
    if (!s_digits(r, 2, &f->hour)) {
        return false;
    }
    if (s_accept(r, ':')) {
        if (!s_digits(r, 2, &f->minute) || !s_accept(r, ':')) {
            return false;
        }
    } else if (!s_digits(r, 2, &f->minute)) {
        return false;
    }
    if (!s_digits(r, 2, &f->second)) {
        return false;
    }
    /* A fraction needs at least one digit and is then skipped. Its value is not kept, and parsed
       dates carry 0 milliseconds. */
    if (s_peek(r) == '.' || s_peek(r) == ',') {
        r->pos++;
        if (!s_is_digit(s_peek(r))) {
            return false;
        }
        while (s_is_digit(s_peek(r))) {
            r->pos++;
        }
    }
    int zone = s_peek(r);
    if (zone == 'Z' || zone == 'z') {
        r->pos++;
        return true;
    }
    /* Once a time is given a zone is required; "2024-03-05T10:00:00" alone is refused. */
    if (zone != '+' && zone != '-') {
        return false;
    }
    r->pos++;
    int hours = 0;
    int minutes = 0;
    if (!s_digits(r, 2, &hours)) {
        return false;
    }
    /* The colon is optional, so +05:30 and +0530 both give 5 * 3600 + 30 * 60 = 19800 seconds. */
    s_accept(r, ':');
    if (!s_digits(r, 2, &minutes) || hours > 23 || minutes > 59) {
        return false;
    }
    f->offset_seconds = (int64_t)hours * 3600 + (int64_t)minutes * 60;
    if (zone == '-') {
        f->offset_seconds = -f->offset_seconds;
    }
    return true;
}

/* One separating white-space character. */
static bool s_one_space(struct s_reader *r) {
    if (!s_is_space(s_peek(r))) {
        return false;
    }
    r->pos++;
    return true;
}

static bool s_parse_rfc822(struct s_reader *r, struct s_fields *f) {
    /* Optional weekday: letters up to a comma, then one blank. */
    if (s_is_alpha(s_peek(r))) {
        while (s_is_alpha(s_peek(r))) {
            r->pos++;
        }
        if (!s_accept(r, ',') || !s_one_space(r)) {
            return false;
        }
    }
    if (!s_is_digit(s_peek(r))) {
        return false;
    }
    f->day = 0;
    while (s_is_digit(s_peek(r))) {
        f->day = f->day * 10 + (s_peek(r) - '0');
        /* Checking inside the loop stops a long run of digits before the value can overflow. */
        if (f->day > 31) {
            return false;
        }
        r->pos++;
    }
    if (!s_one_space(r)) {
        return false;
    }
    size_t month_start = r->pos;
    while (s_is_alpha(s_peek(r))) {
        r->pos++;
    }
    /* Three letters are needed because the comparison below reads exactly three. Longer names pass
       on their first three, so "March" counts as "Mar". */
    if (r->pos - month_start < 3) {
        return false;
    }
    f->month = 0;
    for (int m = 0; m < 12; ++m) {
        if (s_lower(r->p[month_start]) == s_lower(s_months[m][0]) &&
            s_lower(r->p[month_start + 1]) == s_lower(s_months[m][1]) &&
            s_lower(r->p[month_start + 2]) == s_lower(s_months[m][2])) {
            f->month = m + 1;
            break;
        }
    }
    if (f->month == 0 || !s_one_space(r)) {
        return false;
    }
    size_t year_start = r->pos;
    int year = 0;
    /* At most four digits are taken; a fifth is left in place and fails the blank expected after
       the year. */
    while (s_is_digit(s_peek(r)) && r->pos - year_start < 4) {
        year = year * 10 + (s_peek(r) - '0');
        r->pos++;
    }
    size_t year_digits = r->pos - year_start;
    /* Two digits always mean this century: "24" becomes 2024. One or three digits are refused. */
    if (year_digits == 2) {
        year += 2000;
    } else if (year_digits != 4) {
        return false;
    }
    f->year = year;
    if (!s_one_space(r)) {
        return false;
    }
    /* The blank after the seconds is required even when no zone follows it. */
    if (!s_digits(r, 2, &f->hour) || !s_accept(r, ':') || !s_digits(r, 2, &f->minute) || !s_accept(r, ':') ||
        !s_digits(r, 2, &f->second) || !s_one_space(r)) {
        return false;
    }
    size_t zone_len = 0;
    while (!s_at_end(r)) {
        int c = s_peek(r);
        /* Stopping at five characters keeps the last byte of tz free for the terminator. */
        if (zone_len == 5 || !(s_is_alpha(c) || s_is_digit(c) || c == '+' || c == '-')) {
            return false;
        }
        f->tz[zone_len++] = (char)c;
        r->pos++;
    }
    f->tz[zone_len] = '\0';

    const char *tz = f->tz;
    /* utc stays false and the offset 0, which is how the caller recognizes local time. */
    if (zone_len == 0) {
        return true; /* local time */
    }
    if (tz[0] == 'Z' || tz[0] == 'z') {
        f->utc = true;
        return true;
    }
    if (zone_len == 2) {
        f->utc = s_lower(tz[0]) == 'u' && s_lower(tz[1]) == 't';
        return f->utc;
    }
    if (zone_len == 5 && (tz[0] == '+' || tz[0] == '-')) {
        for (int i = 1; i < 5; ++i) {
            if (!s_is_digit(tz[i])) {
                return false;
            }
        }
        int hours = (tz[1] - '0') * 10 + (tz[2] - '0');
        int minutes = (tz[3] - '0') * 10 + (tz[4] - '0');
        if (hours > 23 || minutes > 59) {
            return false;
        }
        /* "-0730" gives 7 * 3600 + 30 * 60 = 27000, negated below to -27000. */
        f->offset_seconds = (int64_t)hours * 3600 + (int64_t)minutes * 60;
        if (tz[0] == '-') {
            f->offset_seconds = -f->offset_seconds;
        }
        /* Needed for "+0000": its offset is 0, so without the flag it would be taken for local
           time. */
        f->utc = true;
        return true;
    }
    if (zone_len >= 3) {
        char a = (char)s_lower(tz[0]);
        char b = (char)s_lower(tz[1]);
        char c = (char)s_lower(tz[2]);
        /* Case does not matter, so "gmt" passes; other names such as "EST" are refused. */
        f->utc = (a == 'u' && b == 't' && c == 'c') || (a == 'g' && b == 'm' && c == 't');
        return f->utc;
    }
    return false;
}

int tazu_date_time_init_from_str_cursor(
    struct tazu_date_time *dt, const struct tazu_byte_cursor *date_str_cursor, enum tazu_date_format fmt) {
    /* Cleared first, so a refused input leaves a zeroed object and not an old date. */
    memset(dt, 0, sizeof(*dt));
    if (date_str_cursor->len > S_MAX_DATE_TEXT) {
        return tazu_raise_error(TAZU_ERROR_OVERFLOW_DETECTED);
    }
    /* This range check relies on RFC822 being the lowest format value and AUTO_DETECT the highest. */
    if (fmt < TAZU_DATE_FORMAT_RFC822 || fmt > TAZU_DATE_FORMAT_AUTO_DETECT) {
        return tazu_raise_error(TAZU_ERROR_INVALID_DATE_STR);
    }
    struct s_fields fields;
    bool parsed = false;
    /* Both ISO formats use the same parser, which accepts either style. Auto-detection tries ISO
       first and RFC 822 only if that fails. */
    if (fmt != TAZU_DATE_FORMAT_RFC822) {
        memset(&fields, 0, sizeof(fields));
        struct s_reader reader = {date_str_cursor->ptr, date_str_cursor->len, 0};
        parsed = s_parse_iso(&reader, &fields);
    }
    if (!parsed && (fmt == TAZU_DATE_FORMAT_RFC822 || fmt == TAZU_DATE_FORMAT_AUTO_DETECT)) {
        /* The failed ISO attempt may have filled some fields and moved its reader, so this attempt
           starts with both fresh. */
        memset(&fields, 0, sizeof(fields));
        struct s_reader reader = {date_str_cursor->ptr, date_str_cursor->len, 0};
        parsed = s_parse_rfc822(&reader, &fields);
    }
    /* Out-of-range fields (2024-02-31, 24:00) are refused rather than rolled into another date. */
    if (!parsed || !s_fields_in_range(&fields)) {
        memset(dt, 0, sizeof(*dt));
        return tazu_raise_error(TAZU_ERROR_INVALID_DATE_STR);
    }

    struct tm parsed_tm;
    memset(&parsed_tm, 0, sizeof(parsed_tm));
    /* struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. */
    parsed_tm.tm_year = fields.year - 1900;
    parsed_tm.tm_mon = fields.month - 1;
    parsed_tm.tm_mday = fields.day;
    parsed_tm.tm_hour = fields.hour;
    parsed_tm.tm_min = fields.minute;
    parsed_tm.tm_sec = fields.second;
    if (fields.utc || fields.offset_seconds != 0) {
        /* 12:00 at +05:30 is 06:30 UTC, hence the subtraction. */
        dt->timestamp = (int64_t)tazu_timegm(&parsed_tm) - fields.offset_seconds;
        dt->utc_assumed = true;
    } else {
        /* A negative value lets mktime work out whether daylight saving applies on that date. */
        parsed_tm.tm_isdst = -1;
        dt->timestamp = (int64_t)mktime(&parsed_tm);
    }
    memcpy(dt->tz, fields.tz, sizeof(dt->tz));
    dt->milliseconds = 0;
    s_fill_calendar(dt);
    return 0;
}

int tazu_date_time_init_from_str(
    struct tazu_date_time *dt, const struct tazu_byte_buf *date_str, enum tazu_date_format fmt) {
    struct tazu_byte_cursor cursor = tazu_byte_cursor_from_buf(date_str);
    return tazu_date_time_init_from_str_cursor(dt, &cursor, fmt);
}

/* ---- printing ---- */

static int s_append(struct tazu_byte_buf *output_buf, const char *text, int len) {
    if (len < 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    size_t free_space = output_buf->capacity - output_buf->len;
    /* The extra byte is for the terminator, which len does not count: the ten characters of
       "2024-03-05" need eleven free bytes. On a short buffer nothing is written. */
    if (free_space < (size_t)len + 1) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    memcpy(output_buf->buffer + output_buf->len, text, (size_t)len);
    output_buf->buffer[output_buf->len + (size_t)len] = '\0';
    output_buf->len += (size_t)len;
    return 0;
}

static const char *s_weekday(const struct tm *t) {
    return (t->tm_wday >= 0 && t->tm_wday < 7) ? s_weekdays[t->tm_wday] : "???";
}

static const char *s_month(const struct tm *t) {
    return (t->tm_mon >= 0 && t->tm_mon < 12) ? s_months[t->tm_mon] : "???";
}

/* English names regardless of the process locale. */
static int s_format(
    const struct tm *t,
    enum tazu_date_format fmt,
    bool short_form,
    const char *rfc822_zone,
    struct tazu_byte_buf *output_buf) {
    char text[128];
    int len = -1;
    long year = (long)t->tm_year + 1900;
    switch (fmt) {
        case TAZU_DATE_FORMAT_RFC822:
            if (short_form) {
                len = snprintf(text, sizeof(text), "%s, %02d %s %04ld", s_weekday(t), t->tm_mday, s_month(t), year);
            } else {
                len = snprintf(
                    text,
                    sizeof(text),
                    "%s, %02d %s %04ld %02d:%02d:%02d %s",
                    s_weekday(t),
                    t->tm_mday,
                    s_month(t),
                    year,
                    t->tm_hour,
                    t->tm_min,
                    t->tm_sec,
                    rfc822_zone);
            }
            break;
        case TAZU_DATE_FORMAT_ISO_8601:
            if (short_form) {
                len = snprintf(text, sizeof(text), "%04ld-%02d-%02d", year, t->tm_mon + 1, t->tm_mday);
            } else {
                len = snprintf(
                    text,
                    sizeof(text),
                    "%04ld-%02d-%02dT%02d:%02d:%02dZ",
                    year,
                    t->tm_mon + 1,
                    t->tm_mday,
                    t->tm_hour,
                    t->tm_min,
                    t->tm_sec);
            }
            break;
        case TAZU_DATE_FORMAT_ISO_8601_BASIC:
            if (short_form) {
                len = snprintf(text, sizeof(text), "%04ld%02d%02d", year, t->tm_mon + 1, t->tm_mday);
            } else {
                len = snprintf(
                    text,
                    sizeof(text),
                    "%04ld%02d%02dT%02d%02d%02dZ",
                    year,
                    t->tm_mon + 1,
                    t->tm_mday,
                    t->tm_hour,
                    t->tm_min,
                    t->tm_sec);
            }
            break;
        /* TAZU_DATE_FORMAT_AUTO_DETECT ends here too, as it names no output layout. */
        default:
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* snprintf returns the length it wanted to write, so a value of 128 or more means the text was
       cut; it is refused rather than appended. */
    if (len < 0 || (size_t)len >= sizeof(text)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    return s_append(output_buf, text, len);
}

static const char *s_local_zone(const struct tm *t, char *zone, size_t zone_size) {
    /* On a zero return the array contents are unspecified, so it is terminated by hand before
       being used as a string. */
    if (strftime(zone, zone_size, "%Z", t) == 0) {
        zone[0] = '\0';
    }
    return zone;
}

int tazu_date_time_to_local_time_str(
    const struct tazu_date_time *dt, enum tazu_date_format fmt, struct tazu_byte_buf *output_buf) {
    char zone[64];
    return s_format(&dt->local_time, fmt, false, s_local_zone(&dt->local_time, zone, sizeof(zone)), output_buf);
}

int tazu_date_time_to_utc_time_str(
    const struct tazu_date_time *dt, enum tazu_date_format fmt, struct tazu_byte_buf *output_buf) {
    return s_format(&dt->gmt_time, fmt, false, "GMT", output_buf);
}

int tazu_date_time_to_local_time_short_str(
    const struct tazu_date_time *dt, enum tazu_date_format fmt, struct tazu_byte_buf *output_buf) {
    /* The short forms print no zone, so an empty one is passed. */
    return s_format(&dt->local_time, fmt, true, "", output_buf);
}

int tazu_date_time_to_utc_time_short_str(
    const struct tazu_date_time *dt, enum tazu_date_format fmt, struct tazu_byte_buf *output_buf) {
    return s_format(&dt->gmt_time, fmt, true, "", output_buf);
}

/* ---- accessors ---- */

double tazu_date_time_as_epoch_secs(const struct tazu_date_time *dt) {
    return (double)dt->timestamp + (double)dt->milliseconds / 1000.0;
}

static uint64_t s_scaled(int64_t timestamp, uint64_t factor, uint64_t extra) {
    if (timestamp < 0) {
        return 0; /* instants before the epoch do not fit the unsigned count */
    }
    uint64_t scaled = 0;
    /* Saturates instead of wrapping: in nanoseconds, 18446744073 s still fits while 18446744074 s
       gives UINT64_MAX. */
    if (__builtin_mul_overflow((uint64_t)timestamp, factor, &scaled) ||
        __builtin_add_overflow(scaled, extra, &scaled)) {
        return UINT64_MAX;
    }
    return scaled;
}

uint64_t tazu_date_time_as_nanos(const struct tazu_date_time *dt) {
    return s_scaled(dt->timestamp, 1000000000ULL, (uint64_t)dt->milliseconds * 1000000ULL);
}

uint64_t tazu_date_time_as_millis(const struct tazu_date_time *dt) {
    /* 2 s and 250 ms give 2 * 1000 + 250 = 2250. */
    return s_scaled(dt->timestamp, 1000ULL, dt->milliseconds);
}

static const struct tm *s_tm(const struct tazu_date_time *dt, bool local_time) {
    /* The result points into dt and is valid only as long as dt is. */
    return local_time ? &dt->local_time : &dt->gmt_time;
}

uint16_t tazu_date_time_year(const struct tazu_date_time *dt, bool local_time) {
    return (uint16_t)(s_tm(dt, local_time)->tm_year + 1900);
}

enum tazu_date_month tazu_date_time_month(const struct tazu_date_time *dt, bool local_time) {
    /* tm_mon is carried over unchanged, so January is 0, unlike the printed month numbers. */
    return (enum tazu_date_month)s_tm(dt, local_time)->tm_mon;
}

uint8_t tazu_date_time_month_day(const struct tazu_date_time *dt, bool local_time) {
    return (uint8_t)s_tm(dt, local_time)->tm_mday;
}

enum tazu_date_day_of_week tazu_date_time_day_of_week(const struct tazu_date_time *dt, bool local_time) {
    /* Sunday is 0, as in struct tm. */
    return (enum tazu_date_day_of_week)s_tm(dt, local_time)->tm_wday;
}

uint8_t tazu_date_time_hour(const struct tazu_date_time *dt, bool local_time) {
    return (uint8_t)s_tm(dt, local_time)->tm_hour;
}

uint8_t tazu_date_time_minute(const struct tazu_date_time *dt, bool local_time) {
    return (uint8_t)s_tm(dt, local_time)->tm_min;
}

uint8_t tazu_date_time_second(const struct tazu_date_time *dt, bool local_time) {
    return (uint8_t)s_tm(dt, local_time)->tm_sec;
}

bool tazu_date_time_dst(const struct tazu_date_time *dt, bool local_time) {
    /* tm_isdst is negative when the state is unknown; that counts as no daylight saving. */
    return s_tm(dt, local_time)->tm_isdst > 0;
}

time_t tazu_date_time_diff(const struct tazu_date_time *a, const struct tazu_date_time *b) {
    /* Whole seconds only, milliseconds are ignored; the result is negative when a is earlier than
       b. */
    return (time_t)(a->timestamp - b->timestamp);
}
