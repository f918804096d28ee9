/*
 * Exercises the error and log subject registries, the raising of errors with its handlers, the
 * translation of errno values and the fatal assertion, all through the library's public functions.
 * Lookups answer with real text only while a table is registered, so tests that need the common
 * tables hold a CommonTables object for exactly that scope. The raise tests share the thread's
 * last error and the installed handlers, which outlive a single test, so a test that installs a
 * handler also removes it. Tests of fatal paths use death assertions, which run the statement in a
 * child process and match what it prints to stderr.
 */
#include <tazu/common/error.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using commontest::CommonTables;

// One fallback text serves all four lookups: message, name, library name and debug string.
constexpr const char *kUnknown = "Unknown Error Code";

// Holds only what cannot be derived: the library name is the same for the whole table, and the
// debug text is put together from name and message in the test.
struct ErrorRow {
    int code;
    const char *name;
    const char *message;
};

// The whole common table, written out independently of the source so that a shifted or misspelt row shows up.
const ErrorRow kCommonRows[] = {
    {0, "TAZU_ERROR_SUCCESS", "Success."},
    {1, "TAZU_ERROR_OOM", "Out of memory."},
    {2, "TAZU_ERROR_NO_SPACE", "Out of space on disk."},
    {3, "TAZU_ERROR_UNKNOWN", "Unknown error."},
    {4, "TAZU_ERROR_SHORT_BUFFER", "Buffer is not large enough to hold result."},
    {5, "TAZU_ERROR_OVERFLOW_DETECTED", "Fixed size value overflow was detected."},
    {6, "TAZU_ERROR_UNSUPPORTED_OPERATION", "Unsupported operation."},
    {7, "TAZU_ERROR_INVALID_BUFFER_SIZE", "Invalid buffer size."},
    {8, "TAZU_ERROR_INVALID_HEX_STR", "Invalid hex string."},
    {9, "TAZU_ERROR_INVALID_BASE64_STR", "Invalid base64 string."},
    {10, "TAZU_ERROR_INVALID_INDEX", "Invalid index for list access."},
    {11, "TAZU_ERROR_THREAD_INVALID_SETTINGS", "Invalid thread settings."},
    {12, "TAZU_ERROR_THREAD_INSUFFICIENT_RESOURCE", "Insufficent resources for thread."},
    {13, "TAZU_ERROR_THREAD_NO_PERMISSIONS", "Insufficient permissions for thread operation."},
    {14, "TAZU_ERROR_THREAD_NOT_JOINABLE", "Thread not joinable."},
    {15, "TAZU_ERROR_THREAD_NO_SUCH_THREAD_ID", "No such thread ID."},
    {16, "TAZU_ERROR_THREAD_DEADLOCK_DETECTED", "Deadlock detected in thread."},
    {17, "TAZU_ERROR_MUTEX_NOT_INIT", "Mutex not initialized."},
    {18, "TAZU_ERROR_MUTEX_TIMEOUT", "Mutex operation timed out."},
    {19, "TAZU_ERROR_MUTEX_CALLER_NOT_OWNER", "The caller of a mutex operation was not the owner."},
    {20, "TAZU_ERROR_MUTEX_FAILED", "Mutex operation failed."},
    {21, "TAZU_ERROR_COND_VARIABLE_INIT_FAILED", "Condition variable initialization failed."},
    {22, "TAZU_ERROR_COND_VARIABLE_TIMED_OUT", "Condition variable wait timed out."},
    {23, "TAZU_ERROR_COND_VARIABLE_ERROR_UNKNOWN", "Condition variable unknown error."},
    {24, "TAZU_ERROR_CLOCK_FAILURE", "Clock operation failed."},
    {25, "TAZU_ERROR_LIST_EMPTY", "Empty list."},
    {26, "TAZU_ERROR_DEST_COPY_TOO_SMALL", "Destination of copy is too small."},
    {27, "TAZU_ERROR_LIST_EXCEEDS_MAX_SIZE", "A requested operation on a list would exceed it's max size."},
    {28, "TAZU_ERROR_LIST_STATIC_MODE_CANT_SHRINK", "Attempt to shrink a list in static mode."},
    {29, "TAZU_ERROR_PRIORITY_QUEUE_FULL", "Attempt to add items to a full preallocated queue in static mode."},
    {30, "TAZU_ERROR_PRIORITY_QUEUE_EMPTY", "Attempt to pop an item from an empty queue."},
    {31, "TAZU_ERROR_PRIORITY_QUEUE_BAD_NODE", "Bad node handle passed to remove."},
    {32, "TAZU_ERROR_HASHTBL_ITEM_NOT_FOUND", "Item not found in hash table."},
    {33, "TAZU_ERROR_INVALID_DATE_STR", "Date string is invalid and cannot be parsed."},
    {34, "TAZU_ERROR_INVALID_ARGUMENT", "An invalid argument was passed to a function."},
    {35, "TAZU_ERROR_RANDOM_GEN_FAILED", "A call to the random number generator failed. Retry later."},
    {36,
     "TAZU_ERROR_MALFORMED_INPUT_STRING",
     "An input string was passed to a parser and the string was incorrectly formatted."},
    {37, "TAZU_ERROR_UNIMPLEMENTED", "A function was called, but is not implemented."},
    {38, "TAZU_ERROR_INVALID_STATE", "An invalid state was encountered."},
    {39, "TAZU_ERROR_ENVIRONMENT_GET", "System call failure when getting an environment variable."},
    {40, "TAZU_ERROR_ENVIRONMENT_SET", "System call failure when setting an environment variable."},
    {41, "TAZU_ERROR_ENVIRONMENT_UNSET", "System call failure when unsetting an environment variable."},
    {42, "TAZU_ERROR_STREAM_UNSEEKABLE", "Stream does not support seek operations."},
    {43, "TAZU_ERROR_NO_PERMISSION", "User does not have permission to perform the requested action."},
    {44, "TAZU_ERROR_FILE_INVALID_PATH", "Invalid file path."},
    {45, "TAZU_ERROR_MAX_FDS_EXCEEDED", "The maximum number of fds has been exceeded."},
    {46, "TAZU_ERROR_SYS_CALL_FAILURE", "System call failure."},
    {47,
     "TAZU_ERROR_C_STRING_BUFFER_NOT_NULL_TERMINATED",
     "A c-string like buffer was passed but a null terminator was not found within the bounds of the buffer."},
    {48, "TAZU_ERROR_STRING_MATCH_NOT_FOUND", "The specified substring was not present in the input string."},
    {49, "TAZU_ERROR_DIVIDE_BY_ZERO", "Attempt to divide a number by zero."},
    {50, "TAZU_ERROR_INVALID_FILE_HANDLE", "Invalid file handle."},
    {51, "TAZU_ERROR_OPERATION_INTERUPTED", "The operation was interrupted."},
    {52,
     "TAZU_ERROR_DIRECTORY_NOT_EMPTY",
     "An operation on a directory was attempted which is not allowed when the directory is not empty."},
    {53, "TAZU_ERROR_PLATFORM_NOT_SUPPORTED", "Feature not supported on this platform."},
    {54, "TAZU_ERROR_INVALID_UTF8", "Invalid UTF-8."},
    {55, "TAZU_ERROR_GET_HOME_DIRECTORY_FAILED", "Failed to get home directory."},
    {56, "TAZU_ERROR_INVALID_XML", "Invalid XML document."},
    {57, "TAZU_ERROR_FILE_OPEN_FAILURE", "Failed opening file."},
    {58, "TAZU_ERROR_FILE_READ_FAILURE", "Failed reading from file."},
    {59, "TAZU_ERROR_FILE_WRITE_FAILURE", "Failed writing to file."},
    {60, "TAZU_ERROR_INVALID_CBOR", "Malformed cbor data."},
    {61, "TAZU_ERROR_CBOR_UNEXPECTED_TYPE", "Unexpected cbor type encountered."},
};

// Looks up each row by its literal number, so a row that has moved by one place in the library's
// table answers with its neighbour's name and fails under the trace of the expected name.
TEST(ErrorTable, EveryCommonCodeAnswersItsNameMessageAndDebugText) {
    CommonTables tables;
    // The loop below walks only the rows written here, so a row added to the library alone would
    // go unnoticed without this count. Codes 0 to 61 make 62 rows.
    ASSERT_EQ(tazu_common_error_info_list()->count, std::size(kCommonRows));
    for (const ErrorRow &row : kCommonRows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(tazu_error_name(row.code), row.name);
        EXPECT_STREQ(tazu_error_str(row.code), row.message);
        EXPECT_STREQ(tazu_error_lib_name(row.code), "tazu-c-common");
        // The debug form is library, colon, name, comma, message; code 1 gives "tazu-c-common:
        // TAZU_ERROR_OOM, Out of memory."
        const std::string debug = std::string("tazu-c-common: ") + row.name + ", " + row.message;
        EXPECT_EQ(tazu_error_debug_str(row.code), debug);
    }
    // The rows use plain numbers, so this line ties the enum to them: an enumerator added or
    // dropped before the last one would shift its value away from 61.
    EXPECT_EQ(TAZU_ERROR_CBOR_UNEXPECTED_TYPE, 61);
}

// Every way of missing a row has to end in the fallback text rather than in a read outside a
// table: a gap within a registered block, a block with no table, and a code outside the range of
// blocks.
TEST(ErrorTable, UnknownCodesAnswerTheFallbackText) {
    CommonTables tables;
    struct Case {
        const char *name;
        int code;
    };
    // Each block spans 1024 codes, so block 0 ends at 1023 and 32 blocks end at 32767. That makes
    // 32768 the first code past them all, while 40000 would fall in block 39.
    const Case cases[] = {
        {"first code past the common table", 62},
        {"last row of the common block", 1023},
        {"block of a library that is not registered", TAZU_ERROR_ENUM_BEGIN_RANGE(TAZU_C_IO_PACKAGE_ID)},
        {"beyond the 32 blocks", 40000},
        {"exactly 32768", TAZU_MAX_ERROR_CODE},
        {"negative", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(tazu_error_str(c.code), kUnknown);
        EXPECT_STREQ(tazu_error_name(c.code), kUnknown);
        EXPECT_STREQ(tazu_error_lib_name(c.code), kUnknown);
        EXPECT_STREQ(tazu_error_debug_str(c.code), kUnknown);
    }
}

// Shows both edges of the registration: the same code is unknown before the scope, known inside it
// and unknown again once the CommonTables object is gone. The first check also depends on no
// earlier test in the process leaving the common table registered.
TEST(ErrorTable, UnregisteredCommonTableAnswersUnknown) {
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_OOM), kUnknown);
    {
        CommonTables tables;
        EXPECT_STREQ(tazu_error_str(TAZU_ERROR_OOM), "Out of memory.");
    }
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_OOM), kUnknown);
}

// A table of another library, laid out the way each library defines its own.
enum TestLibError {
    // The block begins at 0x1C00, which is 7 * 1024, so the second enumerator is 0x1C01. The test
    // below uses these literal numbers.
    TEST_LIB_ERROR_FIRST = TAZU_ERROR_ENUM_BEGIN_RANGE(TAZU_C_CAL_PACKAGE_ID),
    TEST_LIB_ERROR_SECOND,
};

// Rows stand in enum order from the first code of the block. The macro also supplies the name and
// the debug text, since only the code, message and library are given here.
const tazu_error_info kTestLibRows[] = {
    TAZU_DEFINE_ERROR_INFO(TEST_LIB_ERROR_FIRST, "First.", "test-lib"),
    TAZU_DEFINE_ERROR_INFO(TEST_LIB_ERROR_SECOND, "Second.", "test-lib"),
};
const tazu_error_info_list kTestLibList = {kTestLibRows, std::size(kTestLibRows)};

// Registers a second table beside the common one and checks that neither disturbs the other, both
// while it is registered and after it has been removed.
TEST(ErrorTable, OtherLibraryTableRegistersInItsOwnBlock) {
    CommonTables tables;
    tazu_register_error_info(&kTestLibList);
    EXPECT_STREQ(tazu_error_name(0x1C01), "TEST_LIB_ERROR_SECOND");
    EXPECT_STREQ(tazu_error_debug_str(0x1C00), "test-lib: TEST_LIB_ERROR_FIRST, First.");
    // The block has a table now, but with two rows the offset 2 is already past its end, so a
    // registered block must still check the row count.
    EXPECT_STREQ(tazu_error_str(0x1C02), kUnknown);
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_OOM), "Out of memory.");
    // Removing this table has to clear its own block only, which is why an already known common
    // code is looked up once more afterwards.
    tazu_unregister_error_info(&kTestLibList);
    EXPECT_STREQ(tazu_error_str(0x1C00), kUnknown);
    EXPECT_STREQ(tazu_error_str(TAZU_ERROR_OOM), "Out of memory.");
}

TEST(ErrorRegistryDeathTest, BadSlotStopsTheProcess) {
    // 32 << 10 is 32768, and dividing by the block size of 1024 gives slot 32, one past the last
    // valid slot 31. The row is written by hand, debug text included, instead of through the
    // macro.
    static const tazu_error_info rows[] = {{32 << 10, "X", "x", "lib", "lib: X, x"}};
    static const tazu_error_info_list list = {rows, 1};
    EXPECT_DEATH(tazu_register_error_info(&list), "Bad error slot index 32\n");
}

TEST(ErrorRegistryDeathTest, EmptyTableIsAPreconditionFailure) {
    // The rows pointer is valid and only the count is zero, so nothing but the empty count can
    // trigger the failure.
    static const tazu_error_info_list list = {kTestLibRows, 0};
    // The path prefix and line number are matched loosely, so edits to the library source do not
    // break the test.
    EXPECT_DEATH(tazu_register_error_info(&list), "Fatal error condition occurred in .*error\\.c:[0-9]+: ");
}

// Subjects follow the same scheme as errors: unknown until their table is registered, then found
// by id, with a fallback name for ids that have no row.
TEST(LogSubjects, CommonSubjectsAreNamedOnceRegistered) {
    struct Case {
        tazu_log_subject_t id;
        const char *name;
    };
    const Case cases[] = {
        {0, "tazu-c-common"},
        {1, "task-scheduler"},
        {2, "thread"},
        {3, "memtrace"},
        {4, "xml-parser"},
        {5, "common-io"},
        {6, "bus"},
        {7, "test"},
        {8, "json-parser"},
        {9, "cbor"},
    };
    // Has to run before the tables object is created on the next line, as it checks the
    // unregistered state.
    EXPECT_STREQ(tazu_log_subject_name(TAZU_LS_COMMON_CBOR), "Unknown");
    CommonTables tables;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(tazu_log_subject_name(c.id), c.name);
    }
    // Ten is the first id past the ten rows, 0x400 is 1024 and so the first id of the next block,
    // and 40000 lies beyond the range of blocks.
    EXPECT_STREQ(tazu_log_subject_name(10), "Unknown");
    EXPECT_STREQ(tazu_log_subject_name(0x400), "Unknown");
    EXPECT_STREQ(tazu_log_subject_name(40000), "Unknown");
    EXPECT_STREQ(
        tazu_common_log_subject_info_list()->subject_list[0].subject_description,
        "Subject for tazu-c-common logging that doesn't belong to any particular category");
}

TEST(LogSubjectsDeathTest, BadSlotStopsTheProcess) {
    // 40000 / 1024 is 39, or 0x27, which is the slot in the expected message. This registry prints
    // the slot as sixteen hex digits, whereas the error registry prints it in decimal.
    static const tazu_log_subject_info subjects[] = {{40000, "x", "x"}};
    static const tazu_log_subject_info_list list = {subjects, 1};
    EXPECT_DEATH(tazu_register_log_subject_info_list(&list), "Bad log subject slot index 0x0000000000000027\n");
}

// Collects the codes a handler is called with. The callback is static because the library takes a
// plain function pointer, and it finds its object through the context pointer, so a Recorder must
// outlive its installation.
struct Recorder {
    std::vector<int> codes;
    static void record(int err, void *ctx) { static_cast<Recorder *>(ctx)->codes.push_back(err); }
};

// The constant -1 result lets a caller raise and return failure in one statement; the code itself
// is read back through the last error until it is reset.
TEST(RaiseError, StoresTheCodeAndReturnsMinusOne) {
    tazu_reset_error();
    EXPECT_EQ(tazu_last_error(), 0);
    EXPECT_EQ(tazu_raise_error(TAZU_ERROR_SHORT_BUFFER), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SHORT_BUFFER);
    tazu_reset_error();
    EXPECT_EQ(tazu_last_error(), 0);
}

TEST(RaiseError, ThreadLocalHandlerTakesPrecedenceOverGlobal) {
    Recorder global;
    Recorder local;
    // Setting a handler returns the one it replaces. A null result here means that nothing was
    // installed before, which holds only if earlier tests removed theirs.
    EXPECT_EQ(tazu_set_global_error_handler_fn(&Recorder::record, &global), nullptr);
    EXPECT_EQ(tazu_set_thread_local_error_handler_fn(&Recorder::record, &local), nullptr);
    tazu_raise_error(TAZU_ERROR_OOM);
    EXPECT_EQ(local.codes, std::vector<int>{TAZU_ERROR_OOM});
    EXPECT_TRUE(global.codes.empty());

    // Clearing the thread's handler returns the recorder's function, and from then on the next
    // raise reaches the global handler.
    EXPECT_EQ(tazu_set_thread_local_error_handler_fn(nullptr, nullptr), &Recorder::record);
    tazu_raise_error(TAZU_ERROR_UNKNOWN);
    EXPECT_EQ(global.codes, std::vector<int>{TAZU_ERROR_UNKNOWN});

    // Restoring never notifies.
    tazu_restore_error(TAZU_ERROR_INVALID_STATE);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    // Still one entry: the restore above changed the last error without calling the global handler
    // that is installed at this point.
    EXPECT_EQ(global.codes.size(), 1u);

    // The handler's context is a local variable of this test, so it must be removed before the
    // test returns. The raise that follows shows that a code is stored even with no handler at
    // all.
    EXPECT_EQ(tazu_set_global_error_handler_fn(nullptr, nullptr), &Recorder::record);
    tazu_raise_error(TAZU_ERROR_UNKNOWN);
    EXPECT_EQ(global.codes.size(), 1u);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_UNKNOWN);
}

TEST(RaiseError, LastErrorAndHandlerArePerThread) {
    Recorder local;
    tazu_set_thread_local_error_handler_fn(&Recorder::record, &local);
    tazu_raise_error(TAZU_ERROR_OOM);
    // Starts at -1 so that the 0 expected below can only have been written by the other thread.
    int other_thread_error = -1;
    // The new thread should see no error although this one has just raised one, and its own raise
    // should reach neither this thread's last error nor its handler.
    std::thread other([&] {
        other_thread_error = tazu_last_error();
        tazu_raise_error(TAZU_ERROR_INVALID_INDEX);
    });
    // Joining first makes the read of other_thread_error below free of a data race.
    other.join();
    EXPECT_EQ(other_thread_error, 0);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_OOM);
    EXPECT_EQ(local.codes, std::vector<int>{TAZU_ERROR_OOM});
    // The test thread goes on to run other tests, so the handler must not keep pointing at this
    // test's recorder.
    tazu_set_thread_local_error_handler_fn(nullptr, nullptr);
}

TEST(TranslateIoError, MapsErrnoToCommonCodes) {
    struct Case {
        int error_no;
        int fallback;
        int want;
    };
    // In the rows with TAZU_ERROR_UNKNOWN the fallback differs from the wanted code, so the
    // mapping has to win. EINVAL depends on the fallback: with TAZU_ERROR_SYS_CALL_FAILURE it
    // becomes an invalid argument, but with the more specific read failure that fallback is kept.
    // EIO has no mapping of its own and gives the fallback.
    const Case cases[] = {
        {EPERM, TAZU_ERROR_UNKNOWN, TAZU_ERROR_NO_PERMISSION},
        {EACCES, TAZU_ERROR_UNKNOWN, TAZU_ERROR_NO_PERMISSION},
        {ENOENT, TAZU_ERROR_UNKNOWN, TAZU_ERROR_FILE_INVALID_PATH},
        {ENOTDIR, TAZU_ERROR_UNKNOWN, TAZU_ERROR_FILE_INVALID_PATH},
        {EISDIR, TAZU_ERROR_UNKNOWN, TAZU_ERROR_FILE_INVALID_PATH},
        {ENAMETOOLONG, TAZU_ERROR_UNKNOWN, TAZU_ERROR_FILE_INVALID_PATH},
        {ENOMEM, TAZU_ERROR_UNKNOWN, TAZU_ERROR_OOM},
        {ENOSPC, TAZU_ERROR_UNKNOWN, TAZU_ERROR_NO_SPACE},
        {ENFILE, TAZU_ERROR_UNKNOWN, TAZU_ERROR_MAX_FDS_EXCEEDED},
        {EMFILE, TAZU_ERROR_UNKNOWN, TAZU_ERROR_MAX_FDS_EXCEEDED},
        {ENOTEMPTY, TAZU_ERROR_UNKNOWN, TAZU_ERROR_DIRECTORY_NOT_EMPTY},
        {EINVAL, TAZU_ERROR_SYS_CALL_FAILURE, TAZU_ERROR_INVALID_ARGUMENT},
        {EINVAL, TAZU_ERROR_FILE_READ_FAILURE, TAZU_ERROR_FILE_READ_FAILURE},
        {EIO, TAZU_ERROR_FILE_WRITE_FAILURE, TAZU_ERROR_FILE_WRITE_FAILURE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error_no);
        // Without the reset, a call that raised nothing could pass on the code left by the
        // previous case, since several neighbours want the same one.
        tazu_reset_error();
        EXPECT_EQ(tazu_translate_and_raise_io_error_or(c.error_no, c.fallback), -1);
        EXPECT_EQ(tazu_last_error(), c.want);
    }
    // The form without a fallback acts like the other one given TAZU_ERROR_SYS_CALL_FAILURE:
    // EINVAL maps to an invalid argument and EIO to the system call failure.
    EXPECT_EQ(tazu_translate_and_raise_io_error(EINVAL), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(tazu_translate_and_raise_io_error(EIO), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_SYS_CALL_FAILURE);
}

// Fixes the order of the report: condition with file and line, the exit notice, a rule of eighty
// hash signs, then the heading of the stack trace. The frames themselves differ between builds and
// are not matched.
TEST(FatalAssertDeathTest, PrintsConditionFileLineAndBacktrace) {
    EXPECT_DEATH(
        tazu_fatal_assert("x != NULL", "some_file.c", 42),
        "Fatal error condition occurred in some_file\\.c:42: x != NULL\nExiting Application\n#{80}\nStack trace:\n");
}

TEST(FatalAssertDeathTest, PreconditionMacroReportsTheConditionText) {
    // The macro's failure has to quote the condition as it is written in the source and name this
    // test file, that is, the place where the macro is used. The variable's name is therefore part
    // of the expected text.
    int *nothing = nullptr;
    EXPECT_DEATH(TAZU_PRECONDITION(nothing != nullptr), "error_test\\.cpp:[0-9]+: nothing != nullptr\n");
}

} // namespace
