#define _POSIX_C_SOURCE 200809L /* getpid */

#include <tazu/io/io.h>

#include <tazu/common/common.h>
#include <tazu/common/logging.h>
#include <tazu/common/thread.h>
#include <tazu/io/host_resolver.h>

#include <signal.h>
#include <stdbool.h>
#include <stdlib.h>
#include <unistd.h>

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

/* How long the exit waits for host threads still inside a lookup; past it they are left to the process's end. On a
 * slow name server a lookup can take the resolver's whole time-out and retries, many seconds. */
#define S_EXIT_JOIN_TIMEOUT_NS (1000ULL * 1000000ULL)

/* The process that registered the exit step; 0 until then. */
static pid_t s_exit_pid = 0;

/* A library that is never cleaned up (resolvers kept for the whole process) still has its host threads ended and
 * joined at exit, so none runs on into the exit inside the system's resolver. */
static void s_end_host_threads_at_exit(void) {
    /* A forked child that calls exit has none of the parent's threads, and their locks may have been held at the
     * fork. */
    if (getpid() != s_exit_pid || !s_io_library_initialized) {
        return;
    }
    (void)tazu_host_resolver_end_all_threads(S_EXIT_JOIN_TIMEOUT_NS);
}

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
    if (s_exit_pid == 0) {
        s_exit_pid = getpid();
        atexit(s_end_host_threads_at_exit);
    }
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
