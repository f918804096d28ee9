#include <tazu/common/error.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#define S_UNKNOWN_ERROR "Unknown Error Code"
#define S_UNKNOWN_SUBJECT "Unknown"
#define S_LIB_NAME "tazu-c-common"

/* Written only from library initialisation and clean-up, before and after other threads run. */
static const struct tazu_error_info_list *s_error_slots[TAZU_PACKAGE_SLOTS];
static const struct tazu_log_subject_info_list *s_log_subject_slots[TAZU_PACKAGE_SLOTS];

static tazu_error_handler_fn *s_global_handler = NULL;
static void *s_global_handler_context = NULL;

static _Thread_local int tl_last_error = 0;
static _Thread_local tazu_error_handler_fn *tl_thread_handler = NULL;
static _Thread_local void *tl_thread_handler_context = NULL;

int tazu_last_error(void) {
    return tl_last_error;
}

static const struct tazu_error_info *s_get_error_by_code(int err) {
    if (err < 0 || err >= TAZU_MAX_ERROR_CODE) {
        return NULL;
    }
    const struct tazu_error_info_list *list = s_error_slots[err >> TAZU_ERROR_ENUM_STRIDE_BITS];
    if (list == NULL || list->error_list == NULL) {
        return NULL;
    }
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

void tazu_raise_error_private(int err) {
    tl_last_error = err;
    if (tl_thread_handler != NULL) {
        tl_thread_handler(err, tl_thread_handler_context);
    } else if (s_global_handler != NULL) {
        s_global_handler(err, s_global_handler_context);
    }
}

int tazu_raise_error(int err) {
    tazu_raise_error_private(err);
    return TAZU_OP_ERR;
}

void tazu_reset_error(void) {
    tl_last_error = 0;
}

void tazu_restore_error(int err) {
    tl_last_error = err;
}

tazu_error_handler_fn *tazu_set_global_error_handler_fn(tazu_error_handler_fn *handler, void *ctx) {
    tazu_error_handler_fn *previous = s_global_handler;
    s_global_handler = handler;
    s_global_handler_context = ctx;
    return previous;
}

tazu_error_handler_fn *tazu_set_thread_local_error_handler_fn(tazu_error_handler_fn *handler, void *ctx) {
    tazu_error_handler_fn *previous = tl_thread_handler;
    tl_thread_handler = handler;
    tl_thread_handler_context = ctx;
    return previous;
}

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

void tazu_register_error_info(const struct tazu_error_info_list *error_info) {
    s_error_slots[s_error_slot(error_info)] = error_info;
}

void tazu_unregister_error_info(const struct tazu_error_info_list *error_info) {
    s_error_slots[s_error_slot(error_info)] = NULL;
}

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

#define S_ERR(code, message) TAZU_DEFINE_ERROR_INFO(code, message, S_LIB_NAME)

static const struct tazu_error_info s_common_errors[] = {
    S_ERR(TAZU_ERROR_SUCCESS, "Success."),
    S_ERR(TAZU_ERROR_OOM, "Out of memory."),
    S_ERR(TAZU_ERROR_NO_SPACE, "Out of space on disk."),
    S_ERR(TAZU_ERROR_UNKNOWN, "Unknown error."),
    S_ERR(TAZU_ERROR_SHORT_BUFFER, "Buffer is not large enough to hold result."),
    S_ERR(TAZU_ERROR_OVERFLOW_DETECTED, "Fixed size value overflow was detected."),
    S_ERR(TAZU_ERROR_UNSUPPORTED_OPERATION, "Unsupported operation."),
    S_ERR(TAZU_ERROR_INVALID_BUFFER_SIZE, "Invalid buffer size."),
    S_ERR(TAZU_ERROR_INVALID_HEX_STR, "Invalid hex string."),
    S_ERR(TAZU_ERROR_INVALID_BASE64_STR, "Invalid base64 string."),
    S_ERR(TAZU_ERROR_INVALID_INDEX, "Invalid index for list access."),
    S_ERR(TAZU_ERROR_THREAD_INVALID_SETTINGS, "Invalid thread settings."),
    S_ERR(TAZU_ERROR_THREAD_INSUFFICIENT_RESOURCE, "Insufficent resources for thread."),
    S_ERR(TAZU_ERROR_THREAD_NO_PERMISSIONS, "Insufficient permissions for thread operation."),
    S_ERR(TAZU_ERROR_THREAD_NOT_JOINABLE, "Thread not joinable."),
    S_ERR(TAZU_ERROR_THREAD_NO_SUCH_THREAD_ID, "No such thread ID."),
    S_ERR(TAZU_ERROR_THREAD_DEADLOCK_DETECTED, "Deadlock detected in thread."),
    S_ERR(TAZU_ERROR_MUTEX_NOT_INIT, "Mutex not initialized."),
    S_ERR(TAZU_ERROR_MUTEX_TIMEOUT, "Mutex operation timed out."),
    S_ERR(TAZU_ERROR_MUTEX_CALLER_NOT_OWNER, "The caller of a mutex operation was not the owner."),
    S_ERR(TAZU_ERROR_MUTEX_FAILED, "Mutex operation failed."),
    S_ERR(TAZU_ERROR_COND_VARIABLE_INIT_FAILED, "Condition variable initialization failed."),
    S_ERR(TAZU_ERROR_COND_VARIABLE_TIMED_OUT, "Condition variable wait timed out."),
    S_ERR(TAZU_ERROR_COND_VARIABLE_ERROR_UNKNOWN, "Condition variable unknown error."),
    S_ERR(TAZU_ERROR_CLOCK_FAILURE, "Clock operation failed."),
    S_ERR(TAZU_ERROR_LIST_EMPTY, "Empty list."),
    S_ERR(TAZU_ERROR_DEST_COPY_TOO_SMALL, "Destination of copy is too small."),
    S_ERR(TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE, "A requested operation on a list would exceed it's max size."),
    S_ERR(TAZU_ERROR_LIST_STATIC_MODE_CANT_SHRINK, "Attempt to shrink a list in static mode."),
    S_ERR(TAZU_ERROR_PRIORITY_QUEUE_FULL, "Attempt to add items to a full preallocated queue in static mode."),
    S_ERR(TAZU_ERROR_PRIORITY_QUEUE_EMPTY, "Attempt to pop an item from an empty queue."),
    S_ERR(TAZU_ERROR_PRIORITY_QUEUE_BAD_NODE, "Bad node handle passed to remove."),
    S_ERR(TAZU_ERROR_HASHTBL_ITEM_NOT_FOUND, "Item not found in hash table."),
    S_ERR(TAZU_ERROR_INVALID_DATE_STR, "Date string is invalid and cannot be parsed."),
    S_ERR(TAZU_ERROR_INVALID_ARGUMENT, "An invalid argument was passed to a function."),
    S_ERR(TAZU_ERROR_RANDOM_GEN_FAILED, "A call to the random number generator failed. Retry later."),
    S_ERR(
        TAZU_ERROR_MALFORMED_INPUT_STRING,
        "An input string was passed to a parser and the string was incorrectly formatted."),
    S_ERR(TAZU_ERROR_UNIMPLEMENTED, "A function was called, but is not implemented."),
    S_ERR(TAZU_ERROR_INVALID_STATE, "An invalid state was encountered."),
    S_ERR(TAZU_ERROR_ENVIRONMENT_GET, "System call failure when getting an environment variable."),
    S_ERR(TAZU_ERROR_ENVIRONMENT_SET, "System call failure when setting an environment variable."),
    S_ERR(TAZU_ERROR_ENVIRONMENT_UNSET, "System call failure when unsetting an environment variable."),
    S_ERR(TAZU_ERROR_STREAM_UNSEEKABLE, "Stream does not support seek operations."),
    S_ERR(TAZU_ERROR_NO_PERMISSION, "User does not have permission to perform the requested action."),
    S_ERR(TAZU_ERROR_FILE_INVALID_PATH, "Invalid file path."),
    S_ERR(TAZU_ERROR_MAX_FDS_EXCEEDED, "The maximum number of fds has been exceeded."),
    S_ERR(TAZU_ERROR_SYS_CALL_FAILURE, "System call failure."),
    S_ERR(
        TAZU_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED,
        "A c-string like buffer was passed but a null terminator was not found within the bounds of the buffer."),
    S_ERR(TAZU_ERROR_STRING_MATCH_NOT_FOUND, "The specified substring was not present in the input string."),
    S_ERR(TAZU_ERROR_DIVIDE_BY_ZERO, "Attempt to divide a number by zero."),
    S_ERR(TAZU_ERROR_INVALID_FILE_HANDLE, "Invalid file handle."),
    S_ERR(TAZU_ERROR_OPERATION_INTERUPTED, "The operation was interrupted."),
    S_ERR(
        TAZU_ERROR_DIRECTORY_NOT_EMPTY,
        "An operation on a directory was attempted which is not allowed when the directory is not empty."),
    S_ERR(TAZU_ERROR_PLATFORM_NOT_SUPPORTED, "Feature not supported on this platform."),
    S_ERR(TAZU_ERROR_INVALID_UTF8, "Invalid UTF-8."),
    S_ERR(TAZU_ERROR_GET_HOME_DIRECTORY_FAILED, "Failed to get home directory."),
    S_ERR(TAZU_ERROR_INVALID_XML, "Invalid XML document."),
    S_ERR(TAZU_ERROR_FILE_OPEN_FAILURE, "Failed opening file."),
    S_ERR(TAZU_ERROR_FILE_READ_FAILURE, "Failed reading from file."),
    S_ERR(TAZU_ERROR_FILE_WRITE_FAILURE, "Failed writing to file."),
    S_ERR(TAZU_ERROR_INVALID_CBOR, "Malformed cbor data."),
    S_ERR(TAZU_ERROR_CBOR_UNEXPECTED_TYPE, "Unexpected cbor type encountered."),
};

/* Lookups index the table by code, so it must stay dense and in order. */
TAZU_STATIC_ASSERT(TAZU_ARRAY_SIZE(s_common_errors) == TAZU_ERROR_CBOR_UNEXPECTED_TYPE + 1);

static const struct tazu_error_info_list s_common_error_list = {
    .error_list = s_common_errors,
    .count = TAZU_ARRAY_SIZE(s_common_errors),
};

static const struct tazu_log_subject_info s_common_log_subjects[] = {
    TAZU_DEFINE_LOG_SUBJECT_INFO(
        TAZU_LS_COMMON_GENERAL,
        "tazu-c-common",
        "Subject for tazu-c-common logging that doesn't belong to any particular category"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(
        TAZU_LS_COMMON_TASK_SCHEDULER, "task-scheduler", "Subject for task scheduler or task specific logging."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_COMMON_THREAD, "thread", "Subject for logging thread related functions."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_COMMON_MEMTRACE, "memtrace", "Output from the tazu_mem_trace_dump function"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_COMMON_XML_PARSER, "xml-parser", "Subject for xml parser specific logging."),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_COMMON_IO, "common-io", "Common IO utilities"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_COMMON_BUS, "bus", "Message bus"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_COMMON_TEST, "test", "Unit/integration testing"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_COMMON_JSON_PARSER, "json-parser", "Subject for json parser specific logging"),
    TAZU_DEFINE_LOG_SUBJECT_INFO(TAZU_LS_COMMON_CBOR, "cbor", "Subject for CBOR encode and decode"),
};

TAZU_STATIC_ASSERT(TAZU_ARRAY_SIZE(s_common_log_subjects) == TAZU_LS_COMMON_CBOR + 1);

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

void tazu_common_register_errors(void) {
    tazu_register_error_info(&s_common_error_list);
    tazu_register_log_subject_info_list(&s_common_log_subject_list);
}

void tazu_common_unregister_errors(void) {
    tazu_unregister_error_info(&s_common_error_list);
    tazu_unregister_log_subject_info_list(&s_common_log_subject_list);
}
