#include <tazu/common/assert.h>

#include <stdio.h>
#include <stdlib.h>

#include <tazu/common/backtrace.h>

void tazu_debug_break(void) {
    /* Deliberately empty: a fixed place for a debugger breakpoint before the process stops. */
}

void tazu_fatal_assert(const char *cond_str, const char *file, int line) {
    tazu_debug_break();
    fprintf(stderr, "Fatal error condition occurred in %s:%d: %s\nExiting Application\n", file, line, cond_str);
    tazu_backtrace_print(stderr, NULL);
    abort();
}
