#ifndef TAZU_COMMON_PRIVATE_LOG_LINE_H
#define TAZU_COMMON_PRIVATE_LOG_LINE_H

#include <stdarg.h>
#include <stddef.h>

#include <tazu/common/date_time.h>
#include <tazu/common/logging.h>

/* Room the fixed parts of a log line need besides the message and the subject name. */
enum { TAZU_LOG_LINE_FIXED_ROOM = 145 };

/* Writes "[LEVEL] [date] [thread] [subject] - message\n" into |dst| (|capacity| bytes, NUL included). A line that
 * does not fit is cut and keeps its final line feed. Returns the line length, or -1 with TAZU_ERROR_INVALID_ARGUMENT
 * for a bad level, date or message format. */
int tazu_private_format_log_line(
    char *dst,
    size_t capacity,
    enum tazu_date_format date_format,
    enum tazu_log_level level,
    tazu_log_subject_t subject,
    const char *format,
    va_list args);

#endif
