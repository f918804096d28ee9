/*
 * Builds a logger out of three stages: a formatter turns a call into one string, a channel carries
 * that string, and a writer puts it into a stdio file. s_standard_log drives them, and ownership
 * of the string passes along: the formatter allocates it, and once a channel's send succeeds the
 * channel destroys it. A foreground channel writes on the calling thread under a mutex, while a
 * background channel queues lines for its own thread. A channel uses its writer until it is
 * cleaned up, so the channel has to go first.
 */
#include <tazu/common/log_pipeline.h>

#include <tazu/common/allocator.h>
#include <tazu/common/array_list.h>
#include <tazu/common/condition_variable.h>
#include <tazu/common/error.h>
#include <tazu/common/file.h>
#include <tazu/common/mutex.h>
#include <tazu/common/string.h>
#include <tazu/common/thread.h>

#include "private/log_line.h"

#include <errno.h>
#include <stdatomic.h>
#include <string.h>

/* ---- formatter ---- */

struct s_default_formatter {
    enum tazu_date_format date_format;
};

/* Works in two passes: a dry vsnprintf run gives the message length, which helps size a temporary
   buffer for the full line, and the finished line is then copied into a new string that the caller
   owns. */
static int s_default_format(
    struct tazu_log_formatter *formatter,
    struct tazu_string **formatted_output,
    enum tazu_log_level level,
    tazu_log_subject_t subject,
    const char *format,
    va_list args) {
    struct s_default_formatter *impl = formatter->impl;
    *formatted_output = NULL;
    /* Formatting uses up a va_list, so the dry run works on a copy and args stays fresh for the
       real pass. */
    va_list measure;
    va_copy(measure, args);
    int message_len = vsnprintf(NULL, 0, format, measure);
    va_end(measure);
    if (message_len < 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    size_t capacity = (size_t)message_len + strlen(tazu_log_subject_name(subject)) + TAZU_LOG_LINE_FIXED_ROOM;
    char *line = tazu_mem_acquire(formatter->allocator, capacity);
    int len = tazu_private_format_log_line(line, capacity, impl->date_format, level, subject, format, args);
    if (len > 0) {
        *formatted_output = tazu_string_new_from_array(formatter->allocator, (const uint8_t *)line, (size_t)len);
    }
    tazu_mem_release(formatter->allocator, line);
    if (len < 0) {
        return -1;
    }
    /* A line of length zero makes no string and so also counts as failure. */
    return *formatted_output ? 0 : -1;
}

static void s_default_formatter_clean_up(struct tazu_log_formatter *formatter) {
    tazu_mem_release(formatter->allocator, formatter->impl);
    formatter->impl = NULL;
}

static struct tazu_log_formatter_vtable s_default_formatter_vtable = {
    .format = s_default_format,
    .clean_up = s_default_formatter_clean_up,
};

int tazu_log_formatter_init_default(
    struct tazu_log_formatter *formatter,
    struct tazu_allocator *allocator,
    const struct tazu_log_formatter_standard_options *options) {
    struct s_default_formatter *impl = tazu_mem_calloc(allocator, 1, sizeof(*impl));
    impl->date_format = options->date_format;
    formatter->vtable = &s_default_formatter_vtable;
    formatter->allocator = allocator;
    formatter->impl = impl;
    return 0;
}

/* A zero-filled formatter that was never initialised has no vtable and is skipped. The struct
   itself is not released. */
void tazu_log_formatter_clean_up(struct tazu_log_formatter *formatter) {
    if (formatter == NULL || formatter->vtable == NULL) {
        return;
    }
    formatter->vtable->clean_up(formatter);
}

/* ---- writers ---- */

struct s_file_writer {
    FILE *file;
    /* True when the file was opened here by name; stdout, stderr and a FILE passed in by the
       caller stay open. */
    bool close_file_on_cleanup;
};

static int s_file_writer_write(struct tazu_log_writer *writer, const struct tazu_string *output) {
    struct s_file_writer *impl = writer->impl;
    size_t len = output->len;
    /* Flushed per line so that a crash loses nothing already logged. */
    if (fwrite(tazu_string_bytes(output), 1, len, impl->file) < len || fflush(impl->file) != 0) {
        return tazu_translate_and_raise_io_error_or(errno, TAZU_ERROR_FILE_WRITE_FAILURE);
    }
    return 0;
}

static void s_file_writer_clean_up(struct tazu_log_writer *writer) {
    struct s_file_writer *impl = writer->impl;
    if (impl == NULL) {
        return;
    }
    if (impl->close_file_on_cleanup) {
        fclose(impl->file);
    }
    tazu_mem_release(writer->allocator, impl);
    writer->impl = NULL;
}

static struct tazu_log_writer_vtable s_file_writer_vtable = {
    .write = s_file_writer_write,
    .clean_up = s_file_writer_clean_up,
};

static int s_writer_init_on(struct tazu_log_writer *writer, struct tazu_allocator *allocator, FILE *file, bool own) {
    struct s_file_writer *impl = tazu_mem_calloc(allocator, 1, sizeof(*impl));
    impl->file = file;
    impl->close_file_on_cleanup = own;
    writer->vtable = &s_file_writer_vtable;
    writer->allocator = allocator;
    writer->impl = impl;
    return 0;
}

int tazu_log_writer_init_stdout(struct tazu_log_writer *writer, struct tazu_allocator *allocator) {
    return s_writer_init_on(writer, allocator, stdout, false);
}

int tazu_log_writer_init_stderr(struct tazu_log_writer *writer, struct tazu_allocator *allocator) {
    return s_writer_init_on(writer, allocator, stderr, false);
}

int tazu_log_writer_init_file(
    struct tazu_log_writer *writer,
    struct tazu_allocator *allocator,
    const struct tazu_log_writer_file_options *options) {
    bool has_name = options->filename != NULL;
    bool has_file = options->file != NULL;
    /* Equal flags mean that both or neither were given; exactly one source is required. */
    if (has_name == has_file) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    if (has_file) {
        return s_writer_init_on(writer, allocator, options->file, false);
    }
    /* Append mode keeps what an existing file already holds. */
    FILE *file = tazu_fopen(options->filename, "a+");
    if (file == NULL) {
        return -1;
    }
    return s_writer_init_on(writer, allocator, file, true);
}

void tazu_log_writer_clean_up(struct tazu_log_writer *writer) {
    if (writer == NULL || writer->vtable == NULL) {
        return;
    }
    writer->vtable->clean_up(writer);
}

/* ---- foreground channel ---- */

struct s_foreground_channel {
    /* Keeps lines sent from different threads from mixing, as it is held for the whole write. */
    struct tazu_mutex sync;
};

/* Takes over the line and destroys it after writing. It returns 0 even when the write fails,
   because a failure would tell s_standard_log to destroy the line a second time. */
static int s_foreground_send(struct tazu_log_channel *channel, struct tazu_string *line) {
    struct s_foreground_channel *impl = channel->impl;
    tazu_mutex_lock(&impl->sync);
    (void)channel->writer->vtable->write(channel->writer, line);
    tazu_mutex_unlock(&impl->sync);
    tazu_string_destroy(line);
    return 0;
}

static void s_foreground_clean_up(struct tazu_log_channel *channel) {
    struct s_foreground_channel *impl = channel->impl;
    if (impl == NULL) {
        return;
    }
    tazu_mutex_clean_up(&impl->sync);
    tazu_mem_release(channel->allocator, impl);
    channel->impl = NULL;
}

static struct tazu_log_channel_vtable s_foreground_vtable = {
    .send = s_foreground_send,
    .clean_up = s_foreground_clean_up,
};

int tazu_log_channel_init_foreground(
    struct tazu_log_channel *channel, struct tazu_allocator *allocator, struct tazu_log_writer *writer) {
    struct s_foreground_channel *impl = tazu_mem_calloc(allocator, 1, sizeof(*impl));
    if (tazu_mutex_init(&impl->sync)) {
        tazu_mem_release(allocator, impl);
        return -1;
    }
    channel->vtable = &s_foreground_vtable;
    channel->allocator = allocator;
    channel->writer = writer;
    channel->impl = impl;
    return 0;
}

/* ---- background channel ---- */

struct s_background_channel {
    /* Guards pending_log_lines and finished, which the senders and the background thread share. */
    struct tazu_mutex sync;
    struct tazu_condition_variable pending_line_signal;
    /* Holds pointers to lines that are queued but not yet taken; the strings belong to the
       channel. */
    struct tazu_array_list pending_log_lines;
    /* Set once, by clean-up, to tell the thread to exit when the queue is empty. */
    bool finished;
    struct tazu_thread background_thread;
};

struct s_background_ctx {
    struct tazu_log_channel *channel;
};

/* The condition the thread waits for. It reads shared fields, so it has to be evaluated with sync
   held. */
static bool s_background_wake(void *context) {
    struct s_background_channel *impl = context;
    return impl->finished || tazu_array_list_length(&impl->pending_log_lines) > 0;
}

/* Takes the whole queue in one swap and writes it with the mutex free, so slow file output does
   not hold up senders. With three lines pending, the swap leaves the queue empty and three lines
   in taken. */
static void s_background_thread_writer(void *thread_data) {
    struct tazu_log_channel *channel = thread_data;
    struct s_background_channel *impl = channel->impl;
    struct tazu_array_list taken;
    /* Initial capacity 0 allocates nothing, so this cannot fail. */
    tazu_array_list_init_dynamic(&taken, channel->allocator, 0, sizeof(struct tazu_string *));
    for (;;) {
        tazu_mutex_lock(&impl->sync);
        tazu_condition_variable_wait_pred(&impl->pending_line_signal, &impl->sync, s_background_wake, impl);
        size_t pending = tazu_array_list_length(&impl->pending_log_lines);
        /* Copied under the lock, because the decision below is made after unlocking. */
        bool finished = impl->finished;
        if (pending > 0) {
            tazu_array_list_swap_contents(&impl->pending_log_lines, &taken);
        }
        tazu_mutex_unlock(&impl->sync);
        /* The flag alone is not enough: if clean-up sets it with two lines queued, this round
           writes them, and the next finds pending at 0 and leaves. */
        if (pending == 0 && finished) {
            break;
        }
        for (size_t i = 0; i < tazu_array_list_length(&taken); ++i) {
            struct tazu_string *line = NULL;
            tazu_array_list_get_at(&taken, &line, i);
            (void)channel->writer->vtable->write(channel->writer, line);
            tazu_string_destroy(line);
        }
        /* Removes the pointers to destroyed lines before the next swap would put them back in the
           shared queue. */
        tazu_array_list_clear(&taken);
    }
    tazu_array_list_clean_up(&taken);
}

/* After a successful push the line belongs to the background thread, which may destroy it at once,
   so the caller must not touch it. If the push fails, the caller still owns it. */
static int s_background_send(struct tazu_log_channel *channel, struct tazu_string *line) {
    struct s_background_channel *impl = channel->impl;
    tazu_mutex_lock(&impl->sync);
    int result = tazu_array_list_push_back(&impl->pending_log_lines, &line);
    tazu_condition_variable_notify_one(&impl->pending_line_signal);
    tazu_mutex_unlock(&impl->sync);
    return result;
}

/* No other thread may be sending when this starts, since the mutex and the queue are torn down
   here. */
static void s_background_clean_up(struct tazu_log_channel *channel) {
    struct s_background_channel *impl = channel->impl;
    if (impl == NULL) {
        return;
    }
    tazu_mutex_lock(&impl->sync);
    impl->finished = true;
    tazu_condition_variable_notify_one(&impl->pending_line_signal);
    tazu_mutex_unlock(&impl->sync);
    /* Waits until the queued lines are written. The thread uses the signal, the list and the
       mutex, so none of them can be cleaned up earlier. */
    tazu_thread_join(&impl->background_thread);
    tazu_thread_clean_up(&impl->background_thread);
    tazu_condition_variable_clean_up(&impl->pending_line_signal);
    tazu_array_list_clean_up(&impl->pending_log_lines);
    tazu_mutex_clean_up(&impl->sync);
    tazu_mem_release(channel->allocator, impl);
    channel->impl = NULL;
}

static struct tazu_log_channel_vtable s_background_vtable = {
    .send = s_background_send,
    .clean_up = s_background_clean_up,
};

int tazu_log_channel_init_background(
    struct tazu_log_channel *channel, struct tazu_allocator *allocator, struct tazu_log_writer *writer) {
    struct s_background_channel *impl = tazu_mem_calloc(allocator, 1, sizeof(*impl));
    /* Set before the launch, since the new thread reads impl, writer and allocator through the
       channel. */
    channel->vtable = &s_background_vtable;
    channel->allocator = allocator;
    channel->writer = writer;
    channel->impl = impl;

    if (tazu_mutex_init(&impl->sync)) {
        goto on_mutex_error;
    }
    if (tazu_condition_variable_init(&impl->pending_line_signal)) {
        goto on_condition_error;
    }
    if (tazu_array_list_init_dynamic(&impl->pending_log_lines, allocator, 10, sizeof(struct tazu_string *))) {
        goto on_list_error;
    }
    tazu_thread_init(&impl->background_thread, allocator);
    /* A copy, so that setting the name does not alter the defaults. */
    struct tazu_thread_options options = *tazu_default_thread_options();
    options.name = tazu_byte_cursor_from_c_str("TazuLogger");
    /* Comes last, as the thread may run at once and needs the mutex, signal and list ready. */
    if (tazu_thread_launch(&impl->background_thread, s_background_thread_writer, channel, &options)) {
        goto on_thread_error;
    }
    return 0;

/* The labels fall through and undo the steps in reverse: a failed list init enters at
   on_list_error and cleans up the signal, then the mutex, then impl. */
on_thread_error:
    tazu_array_list_clean_up(&impl->pending_log_lines);
on_list_error:
    tazu_condition_variable_clean_up(&impl->pending_line_signal);
on_condition_error:
    tazu_mutex_clean_up(&impl->sync);
on_mutex_error:
    tazu_mem_release(allocator, impl);
    /* The vtable stays set, so a NULL impl is what makes a later clean-up return early. */
    channel->impl = NULL;
    return -1;
}

void tazu_log_channel_clean_up(struct tazu_log_channel *channel) {
    if (channel == NULL || channel->vtable == NULL) {
        return;
    }
    channel->vtable->clean_up(channel);
}

/* ---- standard logger ---- */

struct s_standard_logger {
    struct tazu_log_formatter *formatter;
    struct tazu_log_channel *channel;
    struct tazu_log_writer *writer;
    struct tazu_allocator *allocator;
    /* Atomic, so one thread can change the level while others read it without a lock. */
    atomic_int level;
    /* Decides whether clean-up also destroys the three stages or leaves them to the caller. */
    bool owns_stages;
};

/* Does not consult the stored level: a message that gets here is formatted and sent whatever its
   level. */
static int s_standard_log(
    struct tazu_logger *logger, enum tazu_log_level log_level, tazu_log_subject_t subject, const char *format, ...) {
    struct s_standard_logger *impl = logger->p_impl;
    struct tazu_string *line = NULL;
    va_list args;
    va_start(args, format);
    int result = impl->formatter->vtable->format(impl->formatter, &line, log_level, subject, format, args);
    va_end(args);
    if (result != 0 || line == NULL) {
        return -1;
    }
    if (impl->channel->vtable->send(impl->channel, line)) {
        tazu_string_destroy(line);
        return -1;
    }
    return 0;
}

static enum tazu_log_level s_standard_get_log_level(struct tazu_logger *logger, tazu_log_subject_t subject) {
    (void)subject;
    struct s_standard_logger *impl = logger->p_impl;
    return (enum tazu_log_level)atomic_load(&impl->level);
}

static int s_standard_set_log_level(struct tazu_logger *logger, enum tazu_log_level level) {
    struct s_standard_logger *impl = logger->p_impl;
    atomic_store(&impl->level, (int)level);
    return 0;
}

static void s_standard_clean_up(struct tazu_logger *logger) {
    struct s_standard_logger *impl = logger->p_impl;
    if (impl == NULL) {
        return;
    }
    struct tazu_allocator *allocator = impl->allocator;
    if (impl->owns_stages) {
        /* The channel first: it drains and joins its writer thread while the writer is still there. */
        tazu_log_channel_clean_up(impl->channel);
        /* A stage's clean-up frees what the struct holds but not the struct, so the release
           follows separately. */
        tazu_mem_release(allocator, impl->channel);
        tazu_log_formatter_clean_up(impl->formatter);
        tazu_mem_release(allocator, impl->formatter);
        tazu_log_writer_clean_up(impl->writer);
        tazu_mem_release(allocator, impl->writer);
    }
    tazu_mem_release(allocator, impl);
    memset(logger, 0, sizeof(*logger));
}

static struct tazu_logger_vtable s_standard_vtable = {
    .log = s_standard_log,
    .get_log_level = s_standard_get_log_level,
    .clean_up = s_standard_clean_up,
    .set_log_level = s_standard_set_log_level,
};

/* Builds a logger that owns a file writer, a default formatter and a background channel. The
   writer comes before the channel because the channel's thread uses it. The logger struct is
   filled in only on success. */
int tazu_logger_init_standard(
    struct tazu_logger *logger, struct tazu_allocator *allocator, const struct tazu_logger_standard_options *options) {
    struct s_standard_logger *impl = tazu_mem_calloc(allocator, 1, sizeof(*impl));
    impl->allocator = allocator;
    impl->owns_stages = true;
    atomic_init(&impl->level, (int)options->level);

    impl->writer = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_log_writer));
    struct tazu_log_writer_file_options writer_options = {.filename = options->filename, .file = options->file};
    if (tazu_log_writer_init_file(impl->writer, allocator, &writer_options)) {
        goto on_writer_error;
    }
    impl->formatter = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_log_formatter));
    struct tazu_log_formatter_standard_options formatter_options = {.date_format = TAZU_DATE_FORMAT_ISO_8601};
    if (tazu_log_formatter_init_default(impl->formatter, allocator, &formatter_options)) {
        goto on_formatter_error;
    }
    impl->channel = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_log_channel));
    if (tazu_log_channel_init_background(impl->channel, allocator, impl->writer)) {
        goto on_channel_error;
    }
    logger->vtable = &s_standard_vtable;
    logger->allocator = allocator;
    logger->p_impl = impl;
    return 0;

on_channel_error:
    /* The channel's init has already released its own parts, so just the struct remains. */
    tazu_mem_release(allocator, impl->channel);
    tazu_log_formatter_clean_up(impl->formatter);
on_formatter_error:
    tazu_mem_release(allocator, impl->formatter);
    tazu_log_writer_clean_up(impl->writer);
on_writer_error:
    tazu_mem_release(allocator, impl->writer);
    tazu_mem_release(allocator, impl);
    return -1;
}

/* Borrows the three stages: they must outlive the logger, whose clean-up releases just impl. The
   caller then cleans up the channel before the writer. */
int tazu_logger_init_from_external(
    struct tazu_logger *logger,
    struct tazu_allocator *allocator,
    struct tazu_log_formatter *formatter,
    struct tazu_log_channel *channel,
    struct tazu_log_writer *writer,
    enum tazu_log_level level) {
    struct s_standard_logger *impl = tazu_mem_calloc(allocator, 1, sizeof(*impl));
    impl->formatter = formatter;
    impl->channel = channel;
    impl->writer = writer;
    impl->allocator = allocator;
    impl->owns_stages = false;
    atomic_init(&impl->level, (int)level);
    logger->vtable = &s_standard_vtable;
    logger->allocator = allocator;
    logger->p_impl = impl;
    return 0;
}
