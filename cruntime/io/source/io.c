#include <tazu/io/io.h>

#include <tazu/common/common.h>
#include <tazu/common/logging.h>
#include <tazu/common/thread.h>

#include <signal.h>
#include <stdbool.h>

#define S_ROW(code, message) TAZU_ERROR_ROW(code, message, "tazu-c-io")

static const struct tazu_error_info s_io_errors[] = {TAZU_IO_ERRORS(S_ROW, TAZU_IO_PKCS11_CKR_ERROR)};
TAZU_TABLE_IS_DENSE(s_io_errors, TAZU_IO_CHANNEL_ERROR_ERROR_CANT_ACCEPT_INPUT, TAZU_ERROR_PEM_MALFORMED);

static const struct tazu_error_info_list s_io_error_list = {
    .error_list = s_io_errors,
    .count = TAZU_ARRAY_SIZE(s_io_errors),
};

static const struct tazu_log_subject_info s_io_log_subjects[] = {TAZU_IO_LOG_SUBJECTS(TAZU_LOG_SUBJECT_ROW)};
TAZU_TABLE_IS_DENSE(s_io_log_subjects, TAZU_LS_IO_GENERAL, TAZU_LS_IO_PEM);

static const struct tazu_log_subject_info_list s_io_log_subject_list = {
    .subject_list = s_io_log_subjects,
    .count = TAZU_ARRAY_SIZE(s_io_log_subjects),
};

static bool s_io_library_initialized = false;

/* Handles of a tracing back end; none exists here, so they only start cleared. */
static void *s_trace_handles[5];

void tazu_io_tracing_init(void) {
    for (size_t i = 0; i < TAZU_ARRAY_SIZE(s_trace_handles); ++i) {
        s_trace_handles[i] = NULL;
    }
}

void tazu_io_library_init(struct tazu_allocator *allocator) {
    if (s_io_library_initialized) {
        return;
    }
    s_io_library_initialized = true;
    tazu_common_library_init(allocator);
    tazu_register_error_info(&s_io_error_list);
    tazu_register_log_subject_info_list(&s_io_log_subject_list);
    /* Sockets send with MSG_NOSIGNAL; pipes have no such flag, so a write to a closed pipe must not kill us. */
    signal(SIGPIPE, SIG_IGN);
    tazu_io_tracing_init();
}

void tazu_io_library_clean_up(void) {
    if (!s_io_library_initialized) {
        return;
    }
    s_io_library_initialized = false;
    tazu_thread_join_all_managed();
    tazu_unregister_error_info(&s_io_error_list);
    tazu_unregister_log_subject_info_list(&s_io_log_subject_list);
    tazu_common_library_clean_up();
}

void tazu_io_fatal_assert_library_initialized(void) {
    if (!s_io_library_initialized) {
        TAZU_LOGF_FATAL(
            TAZU_LS_IO_GENERAL, "tazu_io_library_init() must be called before using any functionality in tazu-c-io.");
        TAZU_FATAL_ASSERT(s_io_library_initialized);
    }
}
