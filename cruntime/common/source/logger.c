/*
 * Holds the process-wide root logger and the level and line-formatting helpers behind logging.
 * Callers ask tazu_logger_get_conditional for a logger; it consults the root logger's vtable and
 * returns NULL when the message is too detailed. The root pointer starts at, and falls back to, a
 * static logger that discards everything, so it is not null. Logger implementations turn a message
 * into one finished text line with tazu_private_format_log_line, which caches the thread id text
 * per thread.
 */
#include <tazu/common/logging.h>

#include <tazu/common/byte_buf.h>
#include <tazu/common/date_time.h>
#include <tazu/common/error.h>

#include "private/log_line.h"

#include <stdio.h>
#include <string.h>

/* Indexed directly by level value, so the order must match the enum; both level conversions depend
   on it. */
static const char *const s_level_strings[TAZU_LL_COUNT] = {"NONE", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};

static int s_null_logger_log(
    struct tazu_logger *logger, enum tazu_log_level log_level, tazu_log_subject_t subject, const char *format, ...) {
    (void)logger;
    (void)log_level;
    (void)subject;
    (void)format;
    return 0;
}

static enum tazu_log_level s_null_logger_get_log_level(struct tazu_logger *logger, tazu_log_subject_t subject) {
    (void)logger;
    (void)subject;
    return TAZU_LL_NONE;
}

static void s_null_logger_clean_up(struct tazu_logger *logger) {
    (void)logger;
}

/* With set_log_level left NULL, tazu_logger_set_log_level raises TAZU_ERROR_UNIMPLEMENTED for this
   logger. */
static struct tazu_logger_vtable s_null_vtable = {
    .log = s_null_logger_log,
    .get_log_level = s_null_logger_get_log_level,
    .clean_up = s_null_logger_clean_up,
    .set_log_level = NULL,
};

static struct tazu_logger s_null_logger = {.vtable = &s_null_vtable, .allocator = NULL, .p_impl = NULL};

static struct tazu_logger *s_root_logger_ptr = &s_null_logger;

void tazu_logger_set(struct tazu_logger *logger) {
    /* Only the pointer is stored: the previous logger is not cleaned up, and the new one must stay
       alive while it is the root. */
    s_root_logger_ptr = logger ? logger : &s_null_logger;
}

struct tazu_logger *tazu_logger_get(void) {
    return s_root_logger_ptr;
}

struct tazu_logger *tazu_logger_get_conditional(tazu_log_subject_t subject, enum tazu_log_level level) {
    struct tazu_logger *logger = tazu_logger_get();
    /* Higher levels are more detailed: a logger set to WARN (3) rejects INFO (4) but accepts ERROR
       (2). */
    if (logger == NULL || logger->vtable->get_log_level(logger, subject) < level) {
        return NULL;
    }
    return logger;
}

void tazu_logger_clean_up(struct tazu_logger *logger) {
    if (logger == NULL || logger->vtable == NULL) {
        return; /* zeroed or already cleaned up */
    }
    logger->vtable->clean_up(logger);
}

int tazu_logger_set_log_level(struct tazu_logger *logger, enum tazu_log_level level) {
    if (logger == NULL || logger->vtable == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (logger->vtable->set_log_level == NULL) {
        return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
    }
    return logger->vtable->set_log_level(logger, level);
}

int tazu_log_level_to_string(enum tazu_log_level log_level, const char **level_string) {
    /* The unsigned cast turns a negative value into a huge one, so one comparison rejects both
       ends. */
    if ((unsigned)log_level >= TAZU_LL_COUNT) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* A null level_string is allowed and makes the call a pure range check. */
    if (level_string) {
        *level_string = s_level_strings[log_level];
    }
    return 0;
}

static bool s_eq_ignore_case(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? (char)(*a + 32) : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? (char)(*b + 32) : *b;
        if (ca != cb) {
            return false;
        }
    }
    /* Equal only if both strings ended together: "warn" against "WARNING" leaves the loop at NUL
       and 'I' and is a mismatch. */
    return *a == *b;
}

int tazu_string_to_log_level(const char *level_string, enum tazu_log_level *log_level) {
    if (level_string == NULL || log_level == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    for (int i = 0; i < TAZU_LL_COUNT; ++i) {
        if (s_eq_ignore_case(level_string, s_level_strings[i])) {
            *log_level = (enum tazu_log_level)i;
            return 0;
        }
    }
    return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
}

int tazu_thread_id_t_to_string(tazu_thread_id_t thread_id, char *buffer, size_t bufsz) {
    if (bufsz != 17 || buffer == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* Zeroed first because a thread id narrower than 8 bytes fills only part of it. */
    uint64_t value = 0;
    _Static_assert(sizeof(thread_id) <= sizeof(value), "thread id wider than 8 bytes");
    memcpy(&value, &thread_id, sizeof(thread_id));
    snprintf(buffer, bufsz, "%016llx", (unsigned long long)value);
    return 0;
}

static _Thread_local char tl_thread_id[17];
static _Thread_local bool tl_thread_id_set = false;

/* Writes prefix, message, line feed and NUL, cutting whatever does not fit, and returns the length
   without the NUL. A capacity of 2 gives just the line feed and returns 1. */
int tazu_private_format_log_line(
    char *dst,
    size_t capacity,
    enum tazu_date_format date_format,
    enum tazu_log_level level,
    tazu_log_subject_t subject,
    const char *format,
    va_list args) {
    const char *level_text = NULL;
    if (capacity < 2 || tazu_log_level_to_string(level, &level_text)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    char date_storage[64];
    struct tazu_byte_buf date_buf = tazu_byte_buf_from_empty_array(date_storage, sizeof(date_storage));
    struct tazu_date_time now;
    tazu_date_time_init_now(&now);
    if (tazu_date_time_to_utc_time_str(&now, date_format, &date_buf)) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (!tl_thread_id_set) {
        tazu_thread_id_t_to_string(tazu_thread_current_thread_id(), tl_thread_id, sizeof(tl_thread_id));
        tl_thread_id_set = true;
    }
    /* One byte is kept back for the line feed. */
    size_t room = capacity - 1;
    int prefix = snprintf(
        dst,
        room,
        "[%s] [%.*s] [%s] [%s] - ",
        level_text,
        (int)date_buf.len,
        date_storage,
        tl_thread_id,
        tazu_log_subject_name(subject));
    if (prefix < 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    /* snprintf reports the untruncated length, so it is clamped to what was stored. With capacity
       8192, room is 8191 and used stops at 8190, leaving the last two bytes for line feed and NUL. */
    size_t used = (size_t)prefix < room - 1 ? (size_t)prefix : room - 1;
    if (used < room - 1) {
        int message = vsnprintf(dst + used, room - used, format, args);
        if (message < 0) {
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        }
        used += (size_t)message < room - used - 1 ? (size_t)message : room - used - 1;
    }
    dst[used] = '\n';
    dst[used + 1] = '\0';
    return (int)(used + 1);
}
