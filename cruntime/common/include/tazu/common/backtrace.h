#ifndef TAZU_COMMON_BACKTRACE_H
#define TAZU_COMMON_BACKTRACE_H

#include <stddef.h>
#include <stdio.h>

#include <tazu/common/logging.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Captures up to |size| return addresses; returns the count. */
size_t tazu_backtrace(void **stack_frames, size_t size);

/* The C library's symbol lines; the caller frees the array with free(). NULL when unavailable. */
char **tazu_backtrace_symbols(void *const *stack_frames, size_t stack_depth);

/* One block from the default allocator: |stack_depth| string pointers, then the lines they point at. Each line names
 * the symbol, offset and module the dynamic loader finds for the frame, else the C library's symbol line. No
 * external tool is run. Release with tazu_mem_release(tazu_default_allocator(), block). */
char **tazu_backtrace_addr2line(void *const *stack_frames, size_t stack_depth);

/* Writes the current stack to |fp|; |call_site_data| is a siginfo_t or NULL. */
void tazu_backtrace_print(FILE *fp, void *call_site_data);

/* Logs the current stack at |log_level|. */
void tazu_backtrace_log(int log_level);

#ifdef __cplusplus
}
#endif

#endif
