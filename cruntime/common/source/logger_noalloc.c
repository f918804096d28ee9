/*
 * Implements a logger that writes each message straight to a FILE, building the line in a fixed
 * stack buffer instead of on the heap. tazu_logger_init_noalloc allocates the one state block and
 * picks the output; after that s_noalloc_log formats, then writes under the mutex. The level is
 * atomic, so it can be read and changed without that mutex.
 */
#include <tazu/common/logging.h>

#include <tazu/common/allocator.h>
#include <tazu/common/error.h>
#include <tazu/common/file.h>
#include <tazu/common/mutex.h>

#include "private/log_line.h"

#include <errno.h>
#include <stdatomic.h>
#include <string.h>

/* Size of the stack buffer for one line; longer messages are cut by the formatter and still end in
   a line feed. */
enum { S_NOALLOC_LINE_MAX = 8192 };

struct tazu_logger_noalloc {
    atomic_int level;
    FILE *file;
    /* True only for a file opened here by name; a caller's FILE or stderr is left open on
       clean-up. */
    bool should_close;
    struct tazu_mutex lock;
};

static int s_noalloc_log(
    struct tazu_logger *logger, enum tazu_log_level log_level, tazu_log_subject_t subject, const char *format, ...) {
    struct tazu_logger_noalloc *impl = logger->p_impl;
    char line[S_NOALLOC_LINE_MAX];
    va_list args;
    va_start(args, format);
    /* Formatting uses only locals and per-thread data, so it runs before the lock and threads wait
       only for the write itself. */
    int len =
        tazu_private_format_log_line(line, sizeof(line), TAZU_DATE_FORMAT_ISO_8601, log_level, subject, format, args);
    va_end(args);
    if (len < 0) {
        return -1;
    }
    tazu_mutex_lock(&impl->lock);
    int result = 0;
    /* The flush stays under the lock and makes each line leave the stdio buffer before the call
       returns. */
    if (fwrite(line, 1, (size_t)len, impl->file) < (size_t)len || fflush(impl->file) != 0) {
        result = tazu_translate_and_raise_io_error_or(errno, TAZU_ERROR_FILE_WRITE_FAILURE);
    }
    tazu_mutex_unlock(&impl->lock);
    return result;
}

static enum tazu_log_level s_noalloc_get_log_level(struct tazu_logger *logger, tazu_log_subject_t subject) {
    (void)subject;
    struct tazu_logger_noalloc *impl = logger->p_impl;
    return (enum tazu_log_level)atomic_load(&impl->level);
}

static int s_noalloc_set_log_level(struct tazu_logger *logger, enum tazu_log_level level) {
    struct tazu_logger_noalloc *impl = logger->p_impl;
    atomic_store(&impl->level, (int)level);
    return 0;
}

static void s_noalloc_clean_up(struct tazu_logger *logger) {
    struct tazu_logger_noalloc *impl = logger->p_impl;
    if (impl == NULL) {
        return;
    }
    if (impl->should_close) {
        fclose(impl->file);
    }
    tazu_mutex_clean_up(&impl->lock);
    tazu_mem_release(logger->allocator, impl);
    /* Zeroing clears the vtable, which makes a second tazu_logger_clean_up a no-op. It must follow
       the release, which still reads logger->allocator. */
    memset(logger, 0, sizeof(*logger));
}

static struct tazu_logger_vtable s_noalloc_vtable = {
    .log = s_noalloc_log,
    .get_log_level = s_noalloc_get_log_level,
    .clean_up = s_noalloc_clean_up,
    .set_log_level = s_noalloc_set_log_level,
};

int tazu_logger_init_noalloc(
    struct tazu_logger *logger, struct tazu_allocator *allocator, const struct tazu_logger_standard_options *options) {
    struct tazu_logger_noalloc *impl = tazu_mem_calloc(allocator, 1, sizeof(*impl));
    atomic_init(&impl->level, (int)options->level);
    /* An open file wins over a filename, and stderr is used when neither is given. Opening by name
       with "w" truncates an existing file. */
    if (options->file) {
        impl->file = options->file;
    } else if (options->filename) {
        impl->file = tazu_fopen(options->filename, "w");
        if (impl->file == NULL) {
            tazu_mem_release(allocator, impl);
            return -1;
        }
        impl->should_close = true;
    } else {
        impl->file = stderr;
    }
    if (tazu_mutex_init(&impl->lock)) {
        if (impl->should_close) {
            fclose(impl->file);
        }
        tazu_mem_release(allocator, impl);
        return -1;
    }
    /* The logger is filled in only once nothing more can fail, so a failed init leaves it
       unchanged. */
    logger->vtable = &s_noalloc_vtable;
    logger->allocator = allocator;
    logger->p_impl = impl;
    return 0;
}
