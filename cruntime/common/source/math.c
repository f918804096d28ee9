/*
 * Adds num variadic size_t arguments, stopping at the first overflow; *r is written only on
 * success, and a num of zero stores 0.
 */
#include <tazu/common/math.h>

#include <stdarg.h>

int tazu_add_size_checked_varargs(size_t num, size_t *r, ...) {
    TAZU_PRECONDITION(r != NULL);
    va_list args;
    va_start(args, r);
    size_t total = 0;
    for (size_t i = 0; i < num; ++i) {
        /* Each argument must be passed as size_t; a plain int literal has the wrong type for
           va_arg. */
        const size_t value = va_arg(args, size_t);
        if (tazu_add_size_checked(total, value, &total) != TAZU_OP_SUCCESS) {
            va_end(args);
            return TAZU_OP_ERR;
        }
    }
    va_end(args);
    *r = total;
    return TAZU_OP_SUCCESS;
}
