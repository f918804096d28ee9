/*
 * Keeps the last error of each thread, calls the installed error handlers, and turns error codes
 * and log subject ids into text. Each package registers a table in a slot chosen by the high bits
 * of its codes, and the low bits then index into that table. Registration must come before lookup,
 * otherwise a code reads as unknown. The tables of the common library itself stand at the end,
 * with the functions that register and unregister them.
 */
#include <tazu/common/error.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#define S_UNKNOWN_ERROR "Unknown Error Code"
#define S_UNKNOWN_SUBJECT "Unknown"
#define S_LIB_NAME "tazu-c-common"

/* Written only from library initialisation and clean-up, before and after other threads run. */
static const struct tazu_error_info_list *s_error_slots[TAZU_PACKAGE_SLOTS];
/* Kept apart from the error slots, so one package can use the same slot number in both. */
static const struct tazu_log_subject_info_list *s_log_subject_slots[TAZU_PACKAGE_SLOTS];

/* Fallback for threads that have set no handler of their own. */
static tazu_error_handler_fn *s_global_handler = NULL;
static void *s_global_handler_context = NULL;

/* Each thread sees only its own last error, so a failure elsewhere cannot overwrite it. 0 means
   none. */
static _Thread_local int tl_last_error = 0;
static _Thread_local tazu_error_handler_fn *tl_thread_handler = NULL;
static _Thread_local void *tl_thread_handler_context = NULL;

int tazu_last_error(void) {
    return tl_last_error;
}

/* Splits the code into a slot (high bits) and an index (low bits). Returns NULL for a code out of
   range, an unregistered slot or an index past the table, which the public functions below turn
   into a fixed text, so their result can be printed without a check for an unknown code. */
static const struct tazu_error_info *s_get_error_by_code(int err) {
    if (err < 0 || err >= TAZU_MAX_ERROR_CODE) {
        return NULL;
    }
    const struct tazu_error_info_list *list = s_error_slots[err >> TAZU_ERROR_ENUM_STRIDE_BITS];
    if (list == NULL || list->error_list == NULL) {
        return NULL;
    }
    /* Works as a remainder only because the stride is a power of two. */
    size_t index = (size_t)err & (TAZU_ERROR_ENUM_STRIDE - 1);
    if (index >= list->count) {
        return NULL;
    }
    return &list->error_list[index];
}

const char *tazu_error_str(int err) {
    const struct tazu_error_info *info = s_get_error_by_code(err);
    return info != NULL ? info->error_str : S_UNKNOWN_ERROR;
}

const char *tazu_error_name(int err) {
    const struct tazu_error_info *info = s_get_error_by_code(err);
    return info != NULL ? info->literal_name : S_UNKNOWN_ERROR;
}

const char *tazu_error_lib_name(int err) {
    const struct tazu_error_info *info = s_get_error_by_code(err);
    return info != NULL ? info->lib_name : S_UNKNOWN_ERROR;
}

const char *tazu_error_debug_str(int err) {
    const struct tazu_error_info *info = s_get_error_by_code(err);
    return info != NULL ? info->formatted_name : S_UNKNOWN_ERROR;
}

/* The error is stored before a handler runs, so the handler can already read it with
   tazu_last_error. A thread's own handler replaces the global one; the two are never both called. */
void tazu_raise_error_private(int err) {
    tl_last_error = err;
    if (tl_thread_handler != NULL) {
        tl_thread_handler(err, tl_thread_handler_context);
    } else if (s_global_handler != NULL) {
        s_global_handler(err, s_global_handler_context);
    }
}

/* The result is constant, so that a failing function can raise and return in one statement. */
int tazu_raise_error(int err) {
    tazu_raise_error_private(err);
    return TAZU_OP_ERR;
}

/* Clears the error without calling a handler. */
void tazu_reset_error(void) {
    tl_last_error = 0;
}

/* Puts back a code saved earlier, for instance around clean-up that may raise errors itself.
   Handlers are not called, as the error was already reported when raised. */
void tazu_restore_error(int err) {
    tl_last_error = err;
}

/* Returns the previous handler but not its context, so a caller who wants to reinstate it must
   keep the context itself. Passing NULL switches the global handler off. */
tazu_error_handler_fn *tazu_set_global_error_handler_fn(tazu_error_handler_fn *handler, void *ctx) {
    tazu_error_handler_fn *previous = s_global_handler;
    s_global_handler = handler;
    s_global_handler_context = ctx;
    return previous;
}

/* Affects the calling thread only; with NULL the thread falls back to the global handler. */
tazu_error_handler_fn *tazu_set_thread_local_error_handler_fn(tazu_error_handler_fn *handler, void *ctx) {
    tazu_error_handler_fn *previous = tl_thread_handler;
    tl_thread_handler = handler;
    tl_thread_handler_context = ctx;
    return previous;
}

/* The first row alone decides the slot, so all rows of a list must belong to the same package
   range. An empty list is refused before that row is read. */
static int s_error_slot(const struct tazu_error_info_list *error_info) {
    TAZU_FATAL_PRECONDITION(error_info);
    TAZU_FATAL_PRECONDITION(error_info->error_list);
    TAZU_FATAL_PRECONDITION(error_info->count);
    const int slot = error_info->error_list[0].error_code >> TAZU_ERROR_ENUM_STRIDE_BITS;
    if (slot < 0 || slot >= TAZU_PACKAGE_SLOTS) {
        fprintf(stderr, "Bad error slot index %d\n", slot);
        TAZU_FATAL_ASSERT(false);
    }
    return slot;
}

/* Stores the pointer, not a copy: the list and its rows must stay valid until unregistered. A list
   already in the slot is replaced. */
void tazu_register_error_info(const struct tazu_error_info_list *error_info) {
    s_error_slots[s_error_slot(error_info)] = error_info;
}

/* Clears the slot computed from the list, without comparing it with the list held there. */
void tazu_unregister_error_info(const struct tazu_error_info_list *error_info) {
    s_error_slots[s_error_slot(error_info)] = NULL;
}

/* Same scheme as s_error_slot; ids are unsigned here, so only the upper bound needs a check. */
static uint32_t s_log_subject_slot(const struct tazu_log_subject_info_list *log_subject_list) {
    TAZU_FATAL_PRECONDITION(log_subject_list);
    TAZU_FATAL_PRECONDITION(log_subject_list->subject_list);
    TAZU_FATAL_PRECONDITION(log_subject_list->count);
    const uint32_t slot = log_subject_list->subject_list[0].subject_id >> TAZU_LOG_SUBJECT_STRIDE_BITS;
    if (slot >= TAZU_PACKAGE_SLOTS) {
        fprintf(stderr, "Bad log subject slot index 0x%016x\n", (unsigned)slot);
        abort();
    }
    return slot;
}

void tazu_register_log_subject_info_list(const struct tazu_log_subject_info_list *log_subject_list) {
    s_log_subject_slots[s_log_subject_slot(log_subject_list)] = log_subject_list;
}

void tazu_unregister_log_subject_info_list(const struct tazu_log_subject_info_list *log_subject_list) {
    s_log_subject_slots[s_log_subject_slot(log_subject_list)] = NULL;
}

/* Follows the same steps as s_get_error_by_code, with a fixed name for subjects that are not
   registered. */
const char *tazu_log_subject_name(tazu_log_subject_t subject) {
    if (subject >= TAZU_MAX_ERROR_CODE) {
        return S_UNKNOWN_SUBJECT;
    }
    const struct tazu_log_subject_info_list *list = s_log_subject_slots[subject >> TAZU_LOG_SUBJECT_STRIDE_BITS];
    if (list == NULL || list->subject_list == NULL) {
        return S_UNKNOWN_SUBJECT;
    }
    const size_t index = subject & (TAZU_LOG_SUBJECT_STRIDE - 1);
    if (index >= list->count) {
        return S_UNKNOWN_SUBJECT;
    }
    return list->subject_list[index].subject_name;
}

/* Maps an errno value to a library error, raises it and returns the failure result. Values without
   a case of their own, 0 included, raise the caller's fallback, which should name the operation
   that failed. */
int tazu_translate_and_raise_io_error_or(int error_no, int fallback_error_code) {
    switch (error_no) {
        case EPERM:
        case EACCES:
            return tazu_raise_error(TAZU_ERROR_NO_PERMISSION);
        case ENOENT:
        case ENOTDIR:
        case EISDIR:
        case ENAMETOOLONG:
            return tazu_raise_error(TAZU_ERROR_FILE_INVALID_PATH);
        case ENOMEM:
            return tazu_raise_error(TAZU_ERROR_OOM);
        case ENOSPC:
            return tazu_raise_error(TAZU_ERROR_NO_SPACE);
        case ENFILE:
        case EMFILE:
            return tazu_raise_error(TAZU_ERROR_MAX_FDS_EXCEEDED);
        case ENOTEMPTY:
            return tazu_raise_error(TAZU_ERROR_DIRECTORY_NOT_EMPTY);
        case EINVAL:
            /* EINVAL says little by itself: a specific fallback is kept, and only the generic
               system call failure is turned into an invalid argument error. */
            if (fallback_error_code == TAZU_ERROR_SYS_CALL_FAILURE) {
                return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
            }
            return tazu_raise_error(fallback_error_code);
        default:
            return tazu_raise_error(fallback_error_code);
    }
}

int tazu_translate_and_raise_io_error(int error_no) {
    return tazu_translate_and_raise_io_error_or(error_no, TAZU_ERROR_SYS_CALL_FAILURE);
}

/* ---- the common library's own tables ---- */

#define S_ROW(code, message) TAZU_ERROR_ROW(code, message, S_LIB_NAME)

/* Lookup goes by position, not by comparing codes, so rows must follow the order of the codes
   without gaps. */
static const struct tazu_error_info s_common_errors[] = {TAZU_COMMON_ERRORS(S_ROW)};
TAZU_TABLE_IS_DENSE(s_common_errors, TAZU_ERROR_SUCCESS, TAZU_ERROR_CBOR_UNEXPECTED_TYPE);

static const struct tazu_error_info_list s_common_error_list = {
    .error_list = s_common_errors,
    .count = TAZU_ARRAY_SIZE(s_common_errors),
};

/* Ordered by subject id for the same reason, as tazu_log_subject_name also indexes by position. */
static const struct tazu_log_subject_info s_common_log_subjects[] = {TAZU_COMMON_LOG_SUBJECTS(TAZU_LOG_SUBJECT_ROW)};
TAZU_TABLE_IS_DENSE(s_common_log_subjects, TAZU_LS_COMMON_GENERAL, TAZU_LS_COMMON_CBOR);

static const struct tazu_log_subject_info_list s_common_log_subject_list = {
    .subject_list = s_common_log_subjects,
    .count = TAZU_ARRAY_SIZE(s_common_log_subjects),
};

const struct tazu_error_info_list *tazu_common_error_info_list(void) {
    return &s_common_error_list;
}

const struct tazu_log_subject_info_list *tazu_common_log_subject_info_list(void) {
    return &s_common_log_subject_list;
}

/* Has to run before codes and subjects of this library can be turned into text. */
void tazu_common_register_errors(void) {
    tazu_register_error_info(&s_common_error_list);
    tazu_register_log_subject_info_list(&s_common_log_subject_list);
}

void tazu_common_unregister_errors(void) {
    tazu_unregister_error_info(&s_common_error_list);
    tazu_unregister_log_subject_info_list(&s_common_log_subject_list);
}
