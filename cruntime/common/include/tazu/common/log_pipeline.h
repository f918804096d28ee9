#ifndef TAZU_COMMON_LOG_PIPELINE_H
#define TAZU_COMMON_LOG_PIPELINE_H

#include <stdarg.h>
#include <stdio.h>

#include <tazu/common/date_time.h>
#include <tazu/common/logging.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_string;

/* Formatter: one log call in, one line (a tazu_string the channel destroys) out. */
struct tazu_log_formatter_vtable {
    int (*format)(
        struct tazu_log_formatter *formatter,
        struct tazu_string **formatted_output,
        enum tazu_log_level level,
        tazu_log_subject_t subject,
        const char *format,
        va_list args);
    void (*clean_up)(struct tazu_log_formatter *formatter);
};

struct tazu_log_formatter {
    struct tazu_log_formatter_vtable *vtable;
    struct tazu_allocator *allocator;
    void *impl;
};

struct tazu_log_formatter_standard_options {
    enum tazu_date_format date_format;
};

/* Channel: delivers lines to its writer and destroys them. */
struct tazu_log_channel_vtable {
    int (*send)(struct tazu_log_channel *channel, struct tazu_string *output);
    void (*clean_up)(struct tazu_log_channel *channel);
};

struct tazu_log_channel {
    struct tazu_log_channel_vtable *vtable;
    struct tazu_allocator *allocator;
    struct tazu_log_writer *writer;
    void *impl;
};

/* Writer: appends a line to its file. */
struct tazu_log_writer_vtable {
    int (*write)(struct tazu_log_writer *writer, const struct tazu_string *output);
    void (*clean_up)(struct tazu_log_writer *writer);
};

struct tazu_log_writer {
    struct tazu_log_writer_vtable *vtable;
    struct tazu_allocator *allocator;
    void *impl;
};

/* Exactly one of |filename| (opened with "a+", closed by clean-up) and |file| (never closed). */
struct tazu_log_writer_file_options {
    const char *filename;
    FILE *file;
};

int tazu_log_formatter_init_default(
    struct tazu_log_formatter *formatter,
    struct tazu_allocator *allocator,
    const struct tazu_log_formatter_standard_options *options);
void tazu_log_formatter_clean_up(struct tazu_log_formatter *formatter);

/* Writers on the process's standard streams, never closed. */
int tazu_log_writer_init_stdout(struct tazu_log_writer *writer, struct tazu_allocator *allocator);
int tazu_log_writer_init_stderr(struct tazu_log_writer *writer, struct tazu_allocator *allocator);
/* Both or neither of name and file: -1 with TAZU_ERROR_INVALID_ARGUMENT. */
int tazu_log_writer_init_file(
    struct tazu_log_writer *writer,
    struct tazu_allocator *allocator,
    const struct tazu_log_writer_file_options *options);
void tazu_log_writer_clean_up(struct tazu_log_writer *writer);

/* Writes on the sending thread under a lock. */
int tazu_log_channel_init_foreground(
    struct tazu_log_channel *channel, struct tazu_allocator *allocator, struct tazu_log_writer *writer);
/* Writes on a thread of its own ("TazuLogger"); clean-up drains every line sent before it. */
int tazu_log_channel_init_background(
    struct tazu_log_channel *channel, struct tazu_allocator *allocator, struct tazu_log_writer *writer);
void tazu_log_channel_clean_up(struct tazu_log_channel *channel);

#ifdef __cplusplus
}
#endif

#endif
