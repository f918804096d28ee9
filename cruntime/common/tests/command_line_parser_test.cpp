/*
 * Exercises a getopt-style option parser and a subcommand dispatcher. The parser hands back its
 * results through globals and keeps state between calls, so the fixture resets it around each
 * test. The run helper calls the parser until it returns -1, gathering the return codes and saving
 * option arguments and positionals in a side list, and the tests compare both. The dispatch test
 * passes a log structure through the opaque user pointer to see what the callback received.
 */
#include <tazu/common/command_line_parser.h>
#include <tazu/common/error.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { tazu_cli_reset_state(); }
    void TearDown() override { tazu_cli_reset_state(); }

    // The entry with a null name ends the table: no element count is passed to the parser.
    const tazu_cli_option options[3] = {
        {"alpha", TAZU_CLI_OPTIONS_REQUIRED_ARGUMENT, nullptr, 'a'},
        {"beta", TAZU_CLI_OPTIONS_NO_ARGUMENT, nullptr, 'b'},
        {nullptr, TAZU_CLI_OPTIONS_NO_ARGUMENT, nullptr, 0},
    };

    std::vector<int> run(std::vector<const char *> args, const char *shortOptions) {
        std::vector<int> results;
        // The cap turns a parser that never returns -1 into a failed comparison instead of a hang.
        for (int guard = 0; guard < 32; ++guard) {
            int index = -1;
            int r = tazu_cli_getopt_long(
                static_cast<int>(args.size()), const_cast<char *const *>(args.data()), shortOptions, options, &index);
            results.push_back(r);
            if (r == 'a') {
                // Copied into a string at once, since a later call may change the global.
                values.emplace_back(tazu_cli_optarg);
            }
            if (r == TAZU_CLI_POSITIONAL_ARG) {
                values.emplace_back(tazu_cli_positional_arg);
            }
            if (r == -1) {
                break;
            }
        }
        return results;
    }
    std::vector<std::string> values;
};

TEST_F(CommandLine, ParsesShortOptionsArgumentsAndPositionals) {
    EXPECT_EQ(run({"prog", "-a", "1", "-b", "file"}, "a:b"), (std::vector<int>{'a', 'b', TAZU_CLI_POSITIONAL_ARG, -1}));
    EXPECT_EQ(values, (std::vector<std::string>{"1", "file"}));
}

TEST_F(CommandLine, ParsesLongOptions) {
    EXPECT_EQ(run({"prog", "--alpha", "x", "--beta"}, "a:b"), (std::vector<int>{'a', 'b', -1}));
    EXPECT_EQ(values, (std::vector<std::string>{"x"}));
}

TEST_F(CommandLine, UnknownOptionAndItsValueAreErrors) {
    // The word after an unknown option is reported as a second '?', not as a positional.
    EXPECT_EQ(run({"prog", "--unknown", "value"}, "a:b"), (std::vector<int>{'?', '?', -1}));
}

TEST_F(CommandLine, MissingArgumentIsAnError) {
    EXPECT_EQ(run({"prog", "-a"}, "a:b"), (std::vector<int>{'?', -1}));
}

TEST_F(CommandLine, OptionMissingFromShortOptionsIsAnError) {
    // "beta" is in the long table, but 'b' must also appear in the short string.
    EXPECT_EQ(run({"prog", "-b"}, "a:"), (std::vector<int>{'?', -1}));
}

struct DispatchLog {
    int argc = 0;
    std::string first;
    std::string name;
};

int buildCommand(int argc, char *const argv[], const char *name, void *user) {
    auto *log = static_cast<DispatchLog *>(user);
    log->argc = argc;
    log->first = argv[0];
    log->name = name;
    return 7;
}

TEST_F(CommandLine, DispatchesSubcommandIgnoringCase) {
    const tazu_cli_subcommand_dispatch table[] = {{buildCommand, "build"}};
    const char *args[] = {"prog", "BUILD", "--fast"};
    DispatchLog log;
    EXPECT_EQ(tazu_cli_dispatch_on_subcommand(3, const_cast<char *const *>(args), table, 1, &log), 7);
    // The callback's arguments start at the subcommand, so 3 becomes 2.
    EXPECT_EQ(log.argc, 2);
    EXPECT_EQ(log.first, "BUILD");
    // The name keeps the caller's spelling, not the table's "build".
    EXPECT_EQ(log.name, "BUILD");

    const char *unknown[] = {"prog", "test"};
    EXPECT_EQ(tazu_cli_dispatch_on_subcommand(2, const_cast<char *const *>(unknown), table, 1, &log), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_UNIMPLEMENTED);
    // With a count of 1 only "prog" is visible, so no subcommand is given.
    EXPECT_EQ(tazu_cli_dispatch_on_subcommand(1, const_cast<char *const *>(unknown), table, 1, &log), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
}

} // namespace
