/*
 * Holds the library's error and log-subject tables and the init and clean-up calls that register
 * them. Each table is expanded from one X-macro list and checked for size at compile time, and a
 * single flag decides whether init or clean-up has work to do.
 */
#include <tazu/event-stream/event_stream.h>

#include <tazu/io/io.h>

#define S_LIB_NAME "libtazu-c-event-stream"

#define S_ERROR_ROW(name, message) TAZU_DEFINE_ERROR_INFO(name, message, S_LIB_NAME),

static const struct tazu_error_info s_errors[] = {TAZU_EVENT_STREAM_ERRORS(S_ERROR_ROW)};

/* Row i carries code block + i: the rows and the enumerators come from the one list, so they line up as long as the
 * list stays inside its block. */
TAZU_STATIC_ASSERT(
    TAZU_ARRAY_SIZE(s_errors) ==
    (size_t)(TAZU_ERROR_EVENT_STREAM_AFTER_LAST - TAZU_ERROR_ENUM_BEGIN_RANGE(TAZU_C_EVENT_STREAM_PACKAGE_ID)));
TAZU_STATIC_ASSERT(TAZU_ERROR_EVENT_STREAM_AFTER_LAST <= TAZU_ERROR_EVENT_STREAM_END_RANGE);

static const struct tazu_error_info_list s_error_list = {
    .error_list = s_errors,
    .count = TAZU_ARRAY_SIZE(s_errors),
};

#define S_LOG_SUBJECT_ROW(id, name, description) TAZU_DEFINE_LOG_SUBJECT_INFO(id, name, description),

static const struct tazu_log_subject_info s_log_subjects[] = {TAZU_EVENT_STREAM_LOG_SUBJECTS(S_LOG_SUBJECT_ROW)};

/* The same check as for the errors: a jump in the subject enumerators would make the counts differ
   and stop the build. */
TAZU_STATIC_ASSERT(
    TAZU_ARRAY_SIZE(s_log_subjects) ==
    (size_t)(TAZU_LS_EVENT_STREAM_AFTER_LAST - TAZU_LOG_SUBJECT_BEGIN_RANGE(TAZU_C_EVENT_STREAM_PACKAGE_ID)));

static const struct tazu_log_subject_info_list s_log_subject_list = {
    .subject_list = s_log_subjects,
    .count = TAZU_ARRAY_SIZE(s_log_subjects),
};

static bool s_library_initialized = false;

void tazu_event_stream_library_init(struct tazu_allocator *allocator) {
    /* The flag is no counter: after two inits the first clean-up already tears down, and a later
       init starts afresh. */
    if (s_library_initialized) {
        return;
    }
    s_library_initialized = true;
    tazu_io_library_init(allocator);
    tazu_register_error_info(&s_error_list);
    tazu_register_log_subject_info_list(&s_log_subject_list);
}

void tazu_event_stream_library_clean_up(void) {
    if (!s_library_initialized) {
        return;
    }
    s_library_initialized = false;
    /* Reverse order of init: our table goes while the io library is still up. */
    tazu_unregister_error_info(&s_error_list);
    tazu_io_library_clean_up();
}
