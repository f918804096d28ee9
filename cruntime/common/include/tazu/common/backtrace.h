#ifndef TAZU_COMMON_BACKTRACE_H
#define TAZU_COMMON_BACKTRACE_H

/* Call-stack rendering for diagnostics. The fatal-assertion path prints through tazu_backtrace_print. */

#include <stdio.h>

#include <tazu/common/macros.h>

TAZU_EXTERN_C_BEGIN

/* Writes the current call stack to |fp| and flushes it. |call_site_data| is a siginfo_t * from a signal handler,
 * or NULL; with it, the signal number (and the faulting address for SIGSEGV) come first. */
void tazu_backtrace_print(FILE *fp, void *call_site_data);

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_BACKTRACE_H */
