#define _GNU_SOURCE /* popen */

#include <tazu/common/process.h>

#include <tazu/common/assert.h>
#include <tazu/common/byte_buf.h>
#include <tazu/common/error.h>
#include <tazu/common/string.h>
#include <tazu/common/zero.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

enum { S_READ_CHUNK = 2048 };

int tazu_run_command_result_init(struct tazu_allocator *allocator, struct tazu_run_command_result *result) {
    (void)allocator;
    if (result == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    memset(result, 0, sizeof(*result));
    return 0;
}

void tazu_run_command_result_cleanup(struct tazu_run_command_result *result) {
    if (result == NULL) {
        return;
    }
    tazu_string_destroy_secure(result->std_out);
    tazu_string_destroy_secure(result->std_err);
    result->std_out = NULL;
    result->std_err = NULL;
}

static bool s_is_blank(uint8_t c) {
    return (c >= 9 && c <= 13) || c == ' ';
}

int tazu_run_command(
    struct tazu_allocator *allocator,
    const struct tazu_run_command_options *options,
    struct tazu_run_command_result *result) {
    TAZU_FATAL_ASSERT(allocator != NULL);
    TAZU_FATAL_ASSERT(options != NULL && options->command != NULL);
    TAZU_FATAL_ASSERT(result != NULL);

    struct tazu_byte_buf output;
    if (tazu_byte_buf_init(&output, allocator, S_READ_CHUNK)) {
        return -1;
    }
    int status = -1;

    errno = 0;
    /* "e": this end of the pipe is close-on-exec, so that only the command gets the other (as its standard output),
     * never a process another thread starts meanwhile. */
    FILE *pipe = popen(options->command, "re");
    if (pipe == NULL) {
        /* Not started: say so instead of reporting an empty success. */
        tazu_translate_and_raise_io_error(errno);
        goto on_error;
    }
    uint8_t chunk[S_READ_CHUNK];
    for (;;) {
        size_t got = fread(chunk, 1, sizeof(chunk), pipe);
        if (got > 0) {
            struct tazu_byte_cursor piece = tazu_byte_cursor_from_array(chunk, got);
            if (tazu_byte_buf_append_dynamic_secure(&output, &piece)) {
                tazu_secure_zero(chunk, sizeof(chunk));
                pclose(pipe);
                goto on_error;
            }
        }
        if (got < sizeof(chunk)) {
            break;
        }
    }
    tazu_secure_zero(chunk, sizeof(chunk));
    result->ret_code = pclose(pipe);

    size_t start = 0;
    size_t end = output.len;
    while (start < end && s_is_blank(output.buffer[start])) {
        start++;
    }
    while (end > start && s_is_blank(output.buffer[end - 1])) {
        end--;
    }
    if (end > start) {
        result->std_out = tazu_string_new_from_array(allocator, output.buffer + start, end - start);
        if (result->std_out == NULL) {
            goto on_error;
        }
    }
    status = 0;

on_error:
    tazu_byte_buf_clean_up_secure(&output);
    return status;
}
