#ifndef TAZU_COMMON_ERROR_H
#define TAZU_COMMON_ERROR_H

/* Error codes, the per-thread last error, error and log-subject registries, errno translation.
 *
 * A fallible call returns 0 (TAZU_OP_SUCCESS) or -1 and leaves a code in the calling thread's last error.
 * Codes come in blocks of 1024 per library (block = code >> 10); each library registers one table of rows
 * at its initialisation so that any code can be named without knowing its library. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <tazu/common/assert.h>
#include <tazu/common/macros.h>

#define TAZU_ERROR_ENUM_STRIDE_BITS 10
#define TAZU_ERROR_ENUM_STRIDE (1U << TAZU_ERROR_ENUM_STRIDE_BITS)
#define TAZU_ERROR_ENUM_BEGIN_RANGE(package_id) ((package_id)*TAZU_ERROR_ENUM_STRIDE)
#define TAZU_ERROR_ENUM_END_RANGE(package_id) (((package_id) + 1) * TAZU_ERROR_ENUM_STRIDE - 1)
#define TAZU_LOG_SUBJECT_STRIDE_BITS 10
#define TAZU_LOG_SUBJECT_STRIDE (1U << TAZU_LOG_SUBJECT_STRIDE_BITS)
#define TAZU_LOG_SUBJECT_BEGIN_RANGE(package_id) ((package_id)*TAZU_LOG_SUBJECT_STRIDE)
#define TAZU_LOG_SUBJECT_END_RANGE(package_id) (((package_id) + 1) * TAZU_LOG_SUBJECT_STRIDE - 1)
/* Codes and subject ids are below this bound; 32 blocks. */
#define TAZU_MAX_ERROR_CODE 32768
#define TAZU_PACKAGE_SLOTS 32

/* Block numbers of the runtime's libraries. */
#define TAZU_C_COMMON_PACKAGE_ID 0
#define TAZU_C_IO_PACKAGE_ID 1
#define TAZU_C_HTTP_PACKAGE_ID 2
#define TAZU_C_COMPRESSION_PACKAGE_ID 3
#define TAZU_C_EVENT_STREAM_PACKAGE_ID 4
#define TAZU_C_AUTH_PACKAGE_ID 6
#define TAZU_C_CAL_PACKAGE_ID 7
#define TAZU_C_SDKUTILS_PACKAGE_ID 15

/* One row of an error table. Row i of a registered list carries code base + i. */
struct tazu_error_info {
    int error_code;
    const char *literal_name;   /* "TAZU_ERROR_OOM" */
    const char *error_str;      /* "Out of memory." */
    const char *lib_name;       /* "tazu-c-common" */
    const char *formatted_name; /* "tazu-c-common: TAZU_ERROR_OOM, Out of memory." */
};

struct tazu_error_info_list {
    const struct tazu_error_info *error_list;
    size_t count;
};

/* A constant row; the debug text is assembled at compile time. |code| must be an enumerator (its name is used). */
#define TAZU_DEFINE_ERROR_INFO(code, message, lib)                                                                     \
    { (code), #code, (message), (lib), lib ": " #code ", " message }

typedef uint32_t tazu_log_subject_t;

struct tazu_log_subject_info {
    tazu_log_subject_t subject_id;
    const char *subject_name;
    const char *subject_description;
};

struct tazu_log_subject_info_list {
    const struct tazu_log_subject_info *subject_list;
    size_t count;
};

#define TAZU_DEFINE_LOG_SUBJECT_INFO(id, name, description)                                                            \
    { (id), (name), (description) }

/* A library lists its codes once, as X(code, message), and its log subjects, as X(id, name, description):
 *   #define TAZU_FOO_ERRORS(X) X(TAZU_ERROR_FOO_BAD, "Bad foo.") X(TAZU_ERROR_FOO_LOST, "Lost foo.")
 *   enum tazu_foo_error { TAZU_ERROR_ENUM_START(TAZU_C_FOO_PACKAGE_ID) TAZU_FOO_ERRORS(TAZU_ENUM_ITEM), ... };
 * and its source expands the same list into rows, then checks them:
 *   #define S_ROW(code, message) TAZU_ERROR_ROW(code, message, "tazu-c-foo")
 *   static const struct tazu_error_info s_rows[] = {TAZU_FOO_ERRORS(S_ROW)};
 *   TAZU_TABLE_IS_DENSE(s_rows, TAZU_ERROR_ENUM_BEGIN_RANGE(TAZU_C_FOO_PACKAGE_ID), TAZU_ERROR_FOO_LOST); */
#define TAZU_ERROR_ENUM_START(package_id)                                                                              \
    TAZU_ERROR_BEFORE_##package_id = (int)TAZU_ERROR_ENUM_BEGIN_RANGE(package_id) - 1
#define TAZU_LOG_SUBJECT_ENUM_START(package_id)                                                                        \
    TAZU_LOG_SUBJECT_BEFORE_##package_id = (int)TAZU_LOG_SUBJECT_BEGIN_RANGE(package_id) - 1
#define TAZU_ENUM_ITEM(name, ...) , name
#define TAZU_ERROR_ROW(code, message, lib) TAZU_DEFINE_ERROR_INFO(code, message, lib),
#define TAZU_LOG_SUBJECT_ROW(id, name, description) TAZU_DEFINE_LOG_SUBJECT_INFO(id, name, description),
/* Lookups index a table by id - |first|, so it holds one row per id from |first| to |last|, all in one block. */
#define TAZU_TABLE_IS_DENSE(rows, first, last)                                                                         \
    TAZU_STATIC_ASSERT(                                                                                                \
        TAZU_ARRAY_SIZE(rows) == (size_t)(last) - (size_t)(first) + 1 &&                                               \
        (size_t)(last) - (size_t)(first) < TAZU_ERROR_ENUM_STRIDE)

/* The common library's codes, 0 to 61. */
#define TAZU_COMMON_ERRORS(X)                                                                                          \
    X(TAZU_ERROR_SUCCESS, "Success.")                                                                                  \
    X(TAZU_ERROR_OOM, "Out of memory.")                                                                                \
    X(TAZU_ERROR_NO_SPACE, "Out of space on disk.")                                                                    \
    X(TAZU_ERROR_UNKNOWN, "Unknown error.")                                                                            \
    X(TAZU_ERROR_SHORT_BUFFER, "Buffer is not large enough to hold result.")                                           \
    X(TAZU_ERROR_OVERFLOW_DETECTED, "Fixed size value overflow was detected.")                                         \
    X(TAZU_ERROR_UNSUPPORTED_OPERATION, "Unsupported operation.")                                                      \
    X(TAZU_ERROR_INVALID_BUFFER_SIZE, "Invalid buffer size.")                                                          \
    X(TAZU_ERROR_INVALID_HEX_STR, "Invalid hex string.")                                                               \
    X(TAZU_ERROR_INVALID_BASE64_STR, "Invalid base64 string.")                                                         \
    X(TAZU_ERROR_INVALID_INDEX, "Invalid index for list access.")                                                      \
    X(TAZU_ERROR_THREAD_INVALID_SETTINGS, "Invalid thread settings.")                                                  \
    X(TAZU_ERROR_THREAD_INSUFFICIENT_RESOURCE, "Insufficent resources for thread.")                                    \
    X(TAZU_ERROR_THREAD_NO_PERMISSIONS, "Insufficient permissions for thread operation.")                              \
    X(TAZU_ERROR_THREAD_NOT_JOINABLE, "Thread not joinable.")                                                          \
    X(TAZU_ERROR_THREAD_NO_SUCH_THREAD_ID, "No such thread ID.")                                                       \
    X(TAZU_ERROR_THREAD_DEADLOCK_DETECTED, "Deadlock detected in thread.")                                             \
    X(TAZU_ERROR_MUTEX_NOT_INIT, "Mutex not initialized.")                                                             \
    X(TAZU_ERROR_MUTEX_TIMEOUT, "Mutex operation timed out.")                                                          \
    X(TAZU_ERROR_MUTEX_CALLER_NOT_OWNER, "The caller of a mutex operation was not the owner.")                         \
    X(TAZU_ERROR_MUTEX_FAILED, "Mutex operation failed.")                                                              \
    X(TAZU_ERROR_COND_VARIABLE_INIT_FAILED, "Condition variable initialization failed.")                               \
    X(TAZU_ERROR_COND_VARIABLE_TIMED_OUT, "Condition variable wait timed out.")                                        \
    X(TAZU_ERROR_COND_VARIABLE_ERROR_UNKNOWN, "Condition variable unknown error.")                                     \
    X(TAZU_ERROR_CLOCK_FAILURE, "Clock operation failed.")                                                             \
    X(TAZU_ERROR_LIST_EMPTY, "Empty list.")                                                                            \
    X(TAZU_ERROR_DEST_COPY_TOO_SMALL, "Destination of copy is too small.")                                             \
    X(TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE, "A requested operation on a list would exceed it's max size.")                 \
    X(TAZU_ERROR_LIST_STATIC_MODE_CANT_SHRINK, "Attempt to shrink a list in static mode.")                             \
    X(TAZU_ERROR_PRIORITY_QUEUE_FULL, "Attempt to add items to a full preallocated queue in static mode.")             \
    X(TAZU_ERROR_PRIORITY_QUEUE_EMPTY, "Attempt to pop an item from an empty queue.")                                  \
    X(TAZU_ERROR_PRIORITY_QUEUE_BAD_NODE, "Bad node handle passed to remove.")                                         \
    X(TAZU_ERROR_HASHTBL_ITEM_NOT_FOUND, "Item not found in hash table.")                                              \
    X(TAZU_ERROR_INVALID_DATE_STR, "Date string is invalid and cannot be parsed.")                                     \
    X(TAZU_ERROR_INVALID_ARGUMENT, "An invalid argument was passed to a function.")                                    \
    X(TAZU_ERROR_RANDOM_GEN_FAILED, "A call to the random number generator failed. Retry later.")                      \
    X(TAZU_ERROR_MALFORMED_INPUT_STRING,                                                                               \
      "An input string was passed to a parser and the string was incorrectly formatted.")                              \
    X(TAZU_ERROR_UNIMPLEMENTED, "A function was called, but is not implemented.")                                      \
    X(TAZU_ERROR_INVALID_STATE, "An invalid state was encountered.")                                                   \
    X(TAZU_ERROR_ENVIRONMENT_GET, "System call failure when getting an environment variable.")                         \
    X(TAZU_ERROR_ENVIRONMENT_SET, "System call failure when setting an environment variable.")                         \
    X(TAZU_ERROR_ENVIRONMENT_UNSET, "System call failure when unsetting an environment variable.")                     \
    X(TAZU_ERROR_STREAM_UNSEEKABLE, "Stream does not support seek operations.")                                        \
    X(TAZU_ERROR_NO_PERMISSION, "User does not have permission to perform the requested action.")                      \
    X(TAZU_ERROR_FILE_INVALID_PATH, "Invalid file path.")                                                              \
    X(TAZU_ERROR_MAX_FDS_EXCEEDED, "The maximum number of fds has been exceeded.")                                     \
    X(TAZU_ERROR_SYS_CALL_FAILURE, "System call failure.")                                                             \
    X(TAZU_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED,                                                                  \
      "A c-string like buffer was passed but a null terminator was not found within the bounds of the buffer.")        \
    X(TAZU_ERROR_STRING_MATCH_NOT_FOUND, "The specified substring was not present in the input string.")               \
    X(TAZU_ERROR_DIVIDE_BY_ZERO, "Attempt to divide a number by zero.")                                                \
    X(TAZU_ERROR_INVALID_FILE_HANDLE, "Invalid file handle.")                                                          \
    X(TAZU_ERROR_OPERATION_INTERUPTED, "The operation was interrupted.")                                               \
    X(TAZU_ERROR_DIRECTORY_NOT_EMPTY,                                                                                  \
      "An operation on a directory was attempted which is not allowed when the directory is not empty.")               \
    X(TAZU_ERROR_PLATFORM_NOT_SUPPORTED, "Feature not supported on this platform.")                                    \
    X(TAZU_ERROR_INVALID_UTF8, "Invalid UTF-8.")                                                                       \
    X(TAZU_ERROR_GET_HOME_DIRECTORY_FAILED, "Failed to get home directory.")                                           \
    X(TAZU_ERROR_INVALID_XML, "Invalid XML document.")                                                                 \
    X(TAZU_ERROR_FILE_OPEN_FAILURE, "Failed opening file.")                                                            \
    X(TAZU_ERROR_FILE_READ_FAILURE, "Failed reading from file.")                                                       \
    X(TAZU_ERROR_FILE_WRITE_FAILURE, "Failed writing to file.")                                                        \
    X(TAZU_ERROR_INVALID_CBOR, "Malformed cbor data.")                                                                 \
    X(TAZU_ERROR_CBOR_UNEXPECTED_TYPE, "Unexpected cbor type encountered.")

enum tazu_common_error {
    TAZU_ERROR_ENUM_START(TAZU_C_COMMON_PACKAGE_ID) TAZU_COMMON_ERRORS(TAZU_ENUM_ITEM),
    TAZU_ERROR_END_COMMON_RANGE = TAZU_ERROR_ENUM_END_RANGE(TAZU_C_COMMON_PACKAGE_ID),
};

/* The common library's log subjects, 0 to 9. */
#define TAZU_COMMON_LOG_SUBJECTS(X)                                                                                    \
    X(TAZU_LS_COMMON_GENERAL,                                                                                          \
      "tazu-c-common",                                                                                                 \
      "Subject for tazu-c-common logging that doesn't belong to any particular category")                              \
    X(TAZU_LS_COMMON_TASK_SCHEDULER, "task-scheduler", "Subject for task scheduler or task specific logging.")         \
    X(TAZU_LS_COMMON_THREAD, "thread", "Subject for logging thread related functions.")                                \
    X(TAZU_LS_COMMON_MEMTRACE, "memtrace", "Output from the tazu_mem_trace_dump function")                             \
    X(TAZU_LS_COMMON_XML_PARSER, "xml-parser", "Subject for xml parser specific logging.")                             \
    X(TAZU_LS_COMMON_IO, "common-io", "Common IO utilities")                                                           \
    X(TAZU_LS_COMMON_BUS, "bus", "Message bus")                                                                        \
    X(TAZU_LS_COMMON_TEST, "test", "Unit/integration testing")                                                         \
    X(TAZU_LS_COMMON_JSON_PARSER, "json-parser", "Subject for json parser specific logging")                           \
    X(TAZU_LS_COMMON_CBOR, "cbor", "Subject for CBOR encode and decode")

enum tazu_common_log_subject {
    TAZU_LOG_SUBJECT_ENUM_START(TAZU_C_COMMON_PACKAGE_ID) TAZU_COMMON_LOG_SUBJECTS(TAZU_ENUM_ITEM),
    TAZU_LS_COMMON_LAST = TAZU_LOG_SUBJECT_END_RANGE(TAZU_C_COMMON_PACKAGE_ID),
};

/* Notification hook called on every raise; it cannot change the code. */
typedef void(tazu_error_handler_fn)(int err, void *ctx);

TAZU_EXTERN_C_BEGIN

/* The calling thread's last error (0 when nothing was raised). */
int tazu_last_error(void);

/* Message, symbolic name, library name or debug text of |err|; "Unknown Error Code" when the code is out of range
 * or its library's table is not registered. Never NULL; the texts are static. */
const char *tazu_error_str(int err);
const char *tazu_error_name(int err);
const char *tazu_error_lib_name(int err);
const char *tazu_error_debug_str(int err);

/* Stores |err| as the thread's last error, then calls the thread-local handler if set, else the global one. */
void tazu_raise_error_private(int err);

/* Raises |err| and returns -1 (TAZU_OP_ERR), so that a failing call can `return tazu_raise_error(...)`. */
int tazu_raise_error(int err);

/* Last error := 0, without calling a handler. */
void tazu_reset_error(void);

/* Last error := |err|, without calling a handler. */
void tazu_restore_error(int err);

/* Install a handler and its context (NULL uninstalls); return the previously installed handler. */
tazu_error_handler_fn *tazu_set_global_error_handler_fn(tazu_error_handler_fn *handler, void *ctx);
tazu_error_handler_fn *tazu_set_thread_local_error_handler_fn(tazu_error_handler_fn *handler, void *ctx);

/* Store or clear a library's table in the slot of its first row's block. Only from library initialisation and
 * clean-up (the registry is read without locks). A NULL list, no rows or a block of 32 or more is fatal. */
void tazu_register_error_info(const struct tazu_error_info_list *error_info);
void tazu_unregister_error_info(const struct tazu_error_info_list *error_info);

/* The same for log-subject tables; an id of 32768 or more is fatal. */
void tazu_register_log_subject_info_list(const struct tazu_log_subject_info_list *log_subject_list);
void tazu_unregister_log_subject_info_list(const struct tazu_log_subject_info_list *log_subject_list);

/* The subject's name, or "Unknown" when its library's table is not registered or the id is out of range. */
const char *tazu_log_subject_name(tazu_log_subject_t subject);

/* Raises a common code chosen from |error_no| (EPERM -> TAZU_ERROR_NO_PERMISSION, ENOENT -> FILE_INVALID_PATH, ...),
 * |fallback_error_code| for anything unmapped. Returns -1. */
int tazu_translate_and_raise_io_error_or(int error_no, int fallback_error_code);

/* tazu_translate_and_raise_io_error_or(error_no, TAZU_ERROR_SYS_CALL_FAILURE). Returns -1. */
int tazu_translate_and_raise_io_error(int error_no);

/* The common library's own tables (codes 0 to 61, subjects 0 to 9); static, valid for the life of the process. */
const struct tazu_error_info_list *tazu_common_error_info_list(void);
const struct tazu_log_subject_info_list *tazu_common_log_subject_info_list(void);

/* Register or unregister both common tables; called by the common library's initialisation and clean-up. */
void tazu_common_register_errors(void);
void tazu_common_unregister_errors(void);

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_ERROR_H */
