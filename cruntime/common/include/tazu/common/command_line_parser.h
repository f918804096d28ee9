#ifndef TAZU_COMMON_COMMAND_LINE_PARSER_H
#define TAZU_COMMON_COMMAND_LINE_PARSER_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A getopt_long-style option parser with process-wide state, for the main thread at start-up. */

enum tazu_cli_options_has_arg {
    TAZU_CLI_OPTIONS_NO_ARGUMENT = 0,
    TAZU_CLI_OPTIONS_REQUIRED_ARGUMENT = 1,
    TAZU_CLI_OPTIONS_OPTIONAL_ARGUMENT = 2,
};

/* One long option; a table ends with {NULL, 0, NULL, 0}. Whether an option takes an argument is decided by a ":"
 * after its letter in the short-options text. */
struct tazu_cli_option {
    const char *name;
    enum tazu_cli_options_has_arg has_arg;
    int *flag;
    int val;
};

/* Returned for a plain (positional) argument, which is left in tazu_cli_positional_arg. */
#define TAZU_CLI_POSITIONAL_ARG 0x02

extern int tazu_cli_optind;
extern int tazu_cli_opterr;
extern int tazu_cli_optopt;
extern bool tazu_cli_on_arg;
extern const char *tazu_cli_optarg;
extern const char *tazu_cli_positional_arg;

void tazu_cli_reset_state(void);

/* The option's value, '?' for an unknown option or a missing argument, TAZU_CLI_POSITIONAL_ARG, or -1 at the end. */
int tazu_cli_getopt_long(
    int argc, char *const argv[], const char *optstring, const struct tazu_cli_option *longopts, int *longindex);

typedef int(tazu_cli_dispatch_fn)(int argc, char *const argv[], const char *command_name, void *user_data);

struct tazu_cli_subcommand_dispatch {
    tazu_cli_dispatch_fn *subcommand_fn;
    const char *command_name;
};

/* Runs the entry whose name equals argv[1] ignoring ASCII case, with (argc - 1, argv + 1). Fewer than 2 arguments:
 * TAZU_ERROR_INVALID_ARGUMENT; no entry: TAZU_ERROR_UNIMPLEMENTED. */
int tazu_cli_dispatch_on_subcommand(
    int argc,
    char *const argv[],
    const struct tazu_cli_subcommand_dispatch *dispatch_table,
    int table_length,
    void *user_data);

#ifdef __cplusplus
}
#endif

#endif
