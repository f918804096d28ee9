#ifndef TAZU_COMMON_LOGGING_H
#define TAZU_COMMON_LOGGING_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <tazu/common/error.h>
#include <tazu/common/thread.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;

enum tazu_log_level {
    TAZU_LL_NONE = 0,
    TAZU_LL_FATAL = 1,
    TAZU_LL_ERROR = 2,
    TAZU_LL_WARN = 3,
    TAZU_LL_INFO = 4,
    TAZU_LL_DEBUG = 5,
    TAZU_LL_TRACE = 6,
    TAZU_LL_COUNT
};

struct tazu_logger;

struct tazu_logger_vtable {
    int (*const log)(
        struct tazu_logger *logger, enum tazu_log_level log_level, tazu_log_subject_t subject, const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 4, 5)))
#endif
        ;
    enum tazu_log_level (*const get_log_level)(struct tazu_logger *logger, tazu_log_subject_t subject);
    void (*const clean_up)(struct tazu_logger *logger);
    int (*set_log_level)(struct tazu_logger *logger, enum tazu_log_level level);
};

struct tazu_logger {
    struct tazu_logger_vtable *vtable;
    struct tazu_allocator *allocator;
    void *p_impl;
};

/* Options of the standard and the allocation-free loggers: give a file name, an open file, or (allocation-free
 * logger only) neither for standard error. */
struct tazu_logger_standard_options {
    enum tazu_log_level level;
    const char *filename;
    FILE *file;
};

/* Installs |logger| as the process logger (NULL: the null logger). The caller keeps ownership of both. */
void tazu_logger_set(struct tazu_logger *logger);

/* The process logger, never NULL. */
struct tazu_logger *tazu_logger_get(void);

/* The process logger when it admits |level| for |subject|, else NULL. */
struct tazu_logger *tazu_logger_get_conditional(tazu_log_subject_t subject, enum tazu_log_level level);

void tazu_logger_clean_up(struct tazu_logger *logger);

/* -1 with TAZU_ERROR_INVALID_ARGUMENT for a NULL logger, TAZU_ERROR_UNIMPLEMENTED without a level setter. */
int tazu_logger_set_log_level(struct tazu_logger *logger, enum tazu_log_level level);

/* "NONE" .. "TRACE"; a level of 7 or more: -1 with TAZU_ERROR_INVALID_ARGUMENT. |out| may be NULL. */
int tazu_log_level_to_string(enum tazu_log_level log_level, const char **level_string);

/* Case-insensitive; no match or NULL: -1 with TAZU_ERROR_INVALID_ARGUMENT. */
int tazu_string_to_log_level(const char *level_string, enum tazu_log_level *log_level);

/* |size| must be exactly 17: 16 lowercase hex digits, most significant byte first, and a NUL. */
int tazu_thread_id_t_to_string(tazu_thread_id_t thread_id, char *buffer, size_t bufsz);

/* Allocation-free logger: formats on the stack, writes under a mutex. A file name is opened with "w". */
int tazu_logger_init_noalloc(
    struct tazu_logger *logger, struct tazu_allocator *allocator, const struct tazu_logger_standard_options *options);

/* Standard pipeline: ISO 8601 dates, background channel, file writer (name opened with "a+", or the given file). */
int tazu_logger_init_standard(
    struct tazu_logger *logger, struct tazu_allocator *allocator, const struct tazu_logger_standard_options *options);

struct tazu_log_formatter;
struct tazu_log_channel;
struct tazu_log_writer;

/* Wraps caller-built stages; clean-up releases only the logger's own state. */
int tazu_logger_init_from_external(
    struct tazu_logger *logger,
    struct tazu_allocator *allocator,
    struct tazu_log_formatter *formatter,
    struct tazu_log_channel *channel,
    struct tazu_log_writer *writer,
    enum tazu_log_level level);

#define TAZU_LOGF(log_level, subject, ...)                                                                             \
    do {                                                                                                               \
        struct tazu_logger *tazu_logf_logger_ = tazu_logger_get();                                                     \
        if (tazu_logf_logger_ != NULL &&                                                                               \
            tazu_logf_logger_->vtable->get_log_level(tazu_logf_logger_, (subject)) >= (log_level)) {                   \
            (void)tazu_logf_logger_->vtable->log(tazu_logf_logger_, (log_level), (subject), __VA_ARGS__);              \
        }                                                                                                              \
    } while (0)

#define TAZU_LOGF_FATAL(subject, ...) TAZU_LOGF(TAZU_LL_FATAL, subject, __VA_ARGS__)
#define TAZU_LOGF_ERROR(subject, ...) TAZU_LOGF(TAZU_LL_ERROR, subject, __VA_ARGS__)
#define TAZU_LOGF_WARN(subject, ...) TAZU_LOGF(TAZU_LL_WARN, subject, __VA_ARGS__)
#define TAZU_LOGF_INFO(subject, ...) TAZU_LOGF(TAZU_LL_INFO, subject, __VA_ARGS__)
#define TAZU_LOGF_DEBUG(subject, ...) TAZU_LOGF(TAZU_LL_DEBUG, subject, __VA_ARGS__)
#define TAZU_LOGF_TRACE(subject, ...) TAZU_LOGF(TAZU_LL_TRACE, subject, __VA_ARGS__)

#ifdef __cplusplus
}
#endif

#endif
