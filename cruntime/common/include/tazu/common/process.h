#ifndef TAZU_COMMON_PROCESS_H
#define TAZU_COMMON_PROCESS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_string;

struct tazu_run_command_options {
    const char *command; /* run by /bin/sh -c */
};

struct tazu_run_command_result {
    int ret_code;                /* the raw wait status */
    struct tazu_string *std_out; /* trimmed; NULL when empty */
    struct tazu_string *std_err; /* never filled */
};

/* Zeroes |result|; NULL: -1 with TAZU_ERROR_INVALID_ARGUMENT. */
int tazu_run_command_result_init(struct tazu_allocator *allocator, struct tazu_run_command_result *result);

/* Destroys both outputs securely; NULL is ignored. */
void tazu_run_command_result_cleanup(struct tazu_run_command_result *result);

/* Runs the command through the shell and collects its standard output. A command that cannot be started is a failure:
 * -1 with TAZU_ERROR_SYS_CALL_FAILURE (or the translated errno). */
int tazu_run_command(
    struct tazu_allocator *allocator,
    const struct tazu_run_command_options *options,
    struct tazu_run_command_result *result);

#ifdef __cplusplus
}
#endif

#endif
