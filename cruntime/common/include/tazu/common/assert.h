#ifndef TAZU_COMMON_ASSERT_H
#define TAZU_COMMON_ASSERT_H

/* Assertions. A violated precondition or invariant stops the process through tazu_fatal_assert; anything a peer,
 * a file or a user can cause is reported with an error code instead (see error.h). */

#include <tazu/common/macros.h>

TAZU_EXTERN_C_BEGIN

/* Hook called first on every fatal assertion; does nothing, a place for a debugger breakpoint. */
void tazu_debug_break(void);

/* Writes "Fatal error condition occurred in <file>:<line>: <cond_str>\nExiting Application\n" and a backtrace to
 * standard error, then aborts. Never returns. */
TAZU_NORETURN void tazu_fatal_assert(const char *cond_str, const char *file, int line);

TAZU_EXTERN_C_END

/* Stops with |text| when |cond| is false. The wrappers below stringify their own argument, so that the report shows
 * the condition as written (NULL, not its expansion). */
#define TAZU_FATAL_ASSERT_WITH_TEXT(cond, text)                                                                        \
    do {                                                                                                               \
        if (TAZU_UNLIKELY(!(cond))) {                                                                                  \
            tazu_fatal_assert((text), __FILE__, __LINE__);                                                             \
        }                                                                                                              \
    } while (0)

/* Always checked, in every build. */
#define TAZU_FATAL_ASSERT(cond) TAZU_FATAL_ASSERT_WITH_TEXT(cond, #cond)

/* A contract on the caller; always checked, reported with the text of the condition. */
#define TAZU_PRECONDITION(cond) TAZU_FATAL_ASSERT_WITH_TEXT(cond, #cond)
#define TAZU_FATAL_PRECONDITION(cond) TAZU_FATAL_ASSERT_WITH_TEXT(cond, #cond)

/* Our own invariants; checked unless NDEBUG is defined. */
#ifdef NDEBUG
#define TAZU_ASSERT(cond) ((void)sizeof(!(cond)))
#else
#define TAZU_ASSERT(cond) TAZU_FATAL_ASSERT_WITH_TEXT(cond, #cond)
#endif

#endif /* TAZU_COMMON_ASSERT_H */
