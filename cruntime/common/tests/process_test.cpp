/*
 * Runs shell commands through tazu_run_command and checks the collected output and exit status,
 * then reads, sets and unsets an environment variable. Command results follow a fixed order: init,
 * run, read, cleanup. Absent output and absent variables are both reported as a null string with a
 * return of 0, while -1 is kept for calls that fail. The tests touch process-wide state, the
 * descriptor limit and the environment, and put it back before they end.
 */
#include <tazu/common/allocator.h>
#include <tazu/common/environment.h>
#include <tazu/common/error.h>
#include <tazu/common/process.h>
#include <tazu/common/string.h>

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <string>

namespace {

struct CommandCase {
    const char *name;
    const char *command;
    const char *want_out; // nullptr: no output
    int want_exit;
};

TEST(RunCommand, CollectsTrimmedOutputAndExitStatus) {
    const CommandCase cases[] = {
        {"blanks around a word", "printf '  value\\n'", "value", 0},
        {"only white space", "printf ' \\t\\n  '", nullptr, 0},
        {"no output", "true", nullptr, 0},
        {"inner lines kept", "printf 'a\\n b\\n\\n'", "a\n b", 0},
        {"exit status", "echo out; exit 3", "out", 3},
        {"standard error not collected", "echo err 1>&2; echo ok", "ok", 0},
        {"long output", "head -c 10000 /dev/zero | tr '\\0' z", nullptr, 0},
        {"command not found is the shell's 127", "/nonexistent/quorvel-tool 2>/dev/null", nullptr, 127},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_run_command_result result;
        ASSERT_EQ(0, tazu_run_command_result_init(tazu_default_allocator(), &result));
        tazu_run_command_options options{c.command};
        ASSERT_EQ(0, tazu_run_command(tazu_default_allocator(), &options, &result));
        // ret_code is a wait status, not the bare exit code, so it has to be decoded: for "exit 3"
        // only WEXITSTATUS yields 3.
        ASSERT_TRUE(WIFEXITED(result.ret_code));
        EXPECT_EQ(c.want_exit, WEXITSTATUS(result.ret_code));
        EXPECT_EQ(nullptr, result.std_err);
        // This case must be tested before want_out, which is null in its row because the 10000
        // expected characters are built here instead of being written in the table.
        if (std::string(c.name) == "long output") {
            ASSERT_NE(nullptr, result.std_out);
            EXPECT_EQ(std::string(10000, 'z'), tazu_string_c_str(result.std_out));
        } else if (c.want_out) {
            ASSERT_NE(nullptr, result.std_out);
            EXPECT_STREQ(c.want_out, tazu_string_c_str(result.std_out));
        } else {
            EXPECT_EQ(nullptr, result.std_out);
        }
        tazu_run_command_result_cleanup(&result);
        // A second cleanup of the same result must be harmless, so cleanup has to leave the result
        // in a state it can accept again.
        tazu_run_command_result_cleanup(&result);
    }
    EXPECT_EQ(-1, tazu_run_command_result_init(tazu_default_allocator(), nullptr));
    EXPECT_EQ(TAZU_ERROR_INVALID_ARGUMENT, tazu_last_error());
}

// A command that cannot be started (here: no descriptors left for its pipe) is a failure with an error, not an
// empty success.
TEST(RunCommand, ACommandThatCannotStartFails) {
    rlimit saved{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    rlimit tight = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the saved value can be
    // restored without privileges.
    tight.rlim_cur = 3; // only the standard streams
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &tight));
    tazu_run_command_result result;
    tazu_run_command_result_init(tazu_default_allocator(), &result);
    // A marker value: finding it unchanged at the end shows that a failed start does not write an
    // exit status.
    result.ret_code = 12345;
    tazu_run_command_options options{"echo never"};
    int rc = tazu_run_command(tazu_default_allocator(), &options, &result);
    // The error is saved before any other call can replace it, and the limit is restored before
    // the checks, so that they run with descriptors available again.
    int error = tazu_last_error();
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
    EXPECT_EQ(-1, rc);
    EXPECT_EQ(TAZU_ERROR_MAX_FDS_EXCEEDED, error);
    EXPECT_EQ(nullptr, result.std_out);
    EXPECT_EQ(12345, result.ret_code);
}

TEST(Environment, GetSetUnset) {
    auto *alloc = tazu_default_allocator();
    tazu_string *name = tazu_string_new_from_c_str(alloc, "QUORVEL_TEST_VARIABLE");
    tazu_string *value = tazu_string_new_from_c_str(alloc, "some value");
    tazu_string *empty = tazu_string_new_from_c_str(alloc, "");

    ASSERT_EQ(0, tazu_unset_environment_value(name));
    // A non-null starting value proves that the lookup itself writes null for an unset variable.
    // It is never dereferenced.
    tazu_string *out = reinterpret_cast<tazu_string *>(0x1);
    ASSERT_EQ(0, tazu_get_environment_value(alloc, name, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(nullptr, tazu_get_env(alloc, "QUORVEL_TEST_VARIABLE"));

    ASSERT_EQ(0, tazu_set_environment_value(name, value));
    ASSERT_EQ(0, tazu_get_environment_value(alloc, name, &out));
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ("some value", tazu_string_c_str(out));
    tazu_string_destroy(out);

    // Set but empty differs from unset: tazu_get_env returns a string of length 0, while
    // tazu_get_env_nonempty treats it like a missing variable and returns null.
    ASSERT_EQ(0, tazu_set_environment_value(name, empty));
    tazu_string *got = tazu_get_env(alloc, "QUORVEL_TEST_VARIABLE");
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(0u, got->len);
    tazu_string_destroy(got);
    EXPECT_EQ(nullptr, tazu_get_env_nonempty(alloc, "QUORVEL_TEST_VARIABLE"));

    // An environment name cannot contain '=', because that character separates name from value, so
    // both set and unset must refuse it.
    tazu_string *bad = tazu_string_new_from_c_str(alloc, "BAD=NAME");
    EXPECT_EQ(-1, tazu_set_environment_value(bad, value));
    EXPECT_EQ(TAZU_ERROR_ENVIRONMENT_SET, tazu_last_error());
    EXPECT_EQ(-1, tazu_unset_environment_value(bad));
    EXPECT_EQ(TAZU_ERROR_ENVIRONMENT_UNSET, tazu_last_error());

    // Removes the variable so that it does not remain in the environment of later tests in this
    // process.
    tazu_unset_environment_value(name);
    for (tazu_string *s : {name, value, empty, bad}) {
        tazu_string_destroy(s);
    }
}

} // namespace
