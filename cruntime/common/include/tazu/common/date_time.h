#ifndef TAZU_COMMON_DATE_TIME_H
#define TAZU_COMMON_DATE_TIME_H

#include <stdbool.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_byte_buf;
struct tazu_byte_cursor;

enum tazu_date_format {
    TAZU_DATE_FORMAT_RFC822 = 0,
    TAZU_DATE_FORMAT_ISO_8601 = 1,
    TAZU_DATE_FORMAT_ISO_8601_BASIC = 2,
    TAZU_DATE_FORMAT_AUTO_DETECT = 3,
};

enum tazu_date_month {
    TAZU_DATE_MONTH_JANUARY = 0,
    TAZU_DATE_MONTH_FEBRUARY,
    TAZU_DATE_MONTH_MARCH,
    TAZU_DATE_MONTH_APRIL,
    TAZU_DATE_MONTH_MAY,
    TAZU_DATE_MONTH_JUNE,
    TAZU_DATE_MONTH_JULY,
    TAZU_DATE_MONTH_AUGUST,
    TAZU_DATE_MONTH_SEPTEMBER,
    TAZU_DATE_MONTH_OCTOBER,
    TAZU_DATE_MONTH_NOVEMBER,
    TAZU_DATE_MONTH_DECEMBER,
};

enum tazu_date_day_of_week {
    TAZU_DATE_DAY_OF_WEEK_SUNDAY = 0,
    TAZU_DATE_DAY_OF_WEEK_MONDAY,
    TAZU_DATE_DAY_OF_WEEK_TUESDAY,
    TAZU_DATE_DAY_OF_WEEK_WEDNESDAY,
    TAZU_DATE_DAY_OF_WEEK_THURSDAY,
    TAZU_DATE_DAY_OF_WEEK_FRIDAY,
    TAZU_DATE_DAY_OF_WEEK_SATURDAY,
};

/* One instant with its calendar form in UTC and in local time. */
struct tazu_date_time {
    int64_t timestamp;     /* seconds since 1970-01-01T00:00:00Z */
    uint16_t milliseconds; /* within the second; 0 after parsing */
    char tz[6];            /* zone text of an RFC 822 string, as written */
    struct tm gmt_time;
    struct tm local_time;
    bool utc_assumed; /* the parsed text fixed the zone */
};

void tazu_date_time_init_now(struct tazu_date_time *dt);
void tazu_date_time_init_epoch_millis(struct tazu_date_time *dt, uint64_t ms_since_epoch);
/* A negative fraction borrows from the seconds: -1.25 is timestamp -2 and 750 ms. */
void tazu_date_time_init_epoch_secs(struct tazu_date_time *dt, double sec_ms);

/* Parses RFC 822 or ISO 8601 text (AUTO_DETECT tries ISO, then RFC 822). Text of 101 bytes or more: -1 with
 * TAZU_ERROR_OVERFLOW_DETECTED; unparsable text or fields out of range (2024-02-31, 25:00): -1 with
 * TAZU_ERROR_INVALID_DATE_STR, the structure cleared. */
int tazu_date_time_init_from_str(
    struct tazu_date_time *dt, const struct tazu_byte_buf *date_str, enum tazu_date_format fmt);
int tazu_date_time_init_from_str_cursor(
    struct tazu_date_time *dt, const struct tazu_byte_cursor *date_str_cursor, enum tazu_date_format fmt);

/* Each appends within |output_buf|'s free capacity (one byte more for a NUL that is not counted): no room is
 * TAZU_ERROR_SHORT_BUFFER, an unknown format TAZU_ERROR_INVALID_ARGUMENT; the buffer is then unchanged. */
int tazu_date_time_to_local_time_str(
    const struct tazu_date_time *dt, enum tazu_date_format fmt, struct tazu_byte_buf *output_buf);
int tazu_date_time_to_utc_time_str(
    const struct tazu_date_time *dt, enum tazu_date_format fmt, struct tazu_byte_buf *output_buf);
int tazu_date_time_to_local_time_short_str(
    const struct tazu_date_time *dt, enum tazu_date_format fmt, struct tazu_byte_buf *output_buf);
int tazu_date_time_to_utc_time_short_str(
    const struct tazu_date_time *dt, enum tazu_date_format fmt, struct tazu_byte_buf *output_buf);

double tazu_date_time_as_epoch_secs(const struct tazu_date_time *dt);
uint64_t tazu_date_time_as_nanos(const struct tazu_date_time *dt);
uint64_t tazu_date_time_as_millis(const struct tazu_date_time *dt);
uint16_t tazu_date_time_year(const struct tazu_date_time *dt, bool local_time);
enum tazu_date_month tazu_date_time_month(const struct tazu_date_time *dt, bool local_time);
uint8_t tazu_date_time_month_day(const struct tazu_date_time *dt, bool local_time);
enum tazu_date_day_of_week tazu_date_time_day_of_week(const struct tazu_date_time *dt, bool local_time);
uint8_t tazu_date_time_hour(const struct tazu_date_time *dt, bool local_time);
uint8_t tazu_date_time_minute(const struct tazu_date_time *dt, bool local_time);
uint8_t tazu_date_time_second(const struct tazu_date_time *dt, bool local_time);
bool tazu_date_time_dst(const struct tazu_date_time *dt, bool local_time);

/* a - b in seconds. */
time_t tazu_date_time_diff(const struct tazu_date_time *a, const struct tazu_date_time *b);

time_t tazu_timegm(struct tm *const t);
void tazu_localtime(time_t time, struct tm *t);
void tazu_gmtime(time_t time, struct tm *t);

#ifdef __cplusplus
}
#endif

#endif
