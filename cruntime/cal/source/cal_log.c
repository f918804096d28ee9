/*
 * Accepts an error subject, format and arguments and discards them.
 */
#include "private/cal_log.h"

#include <stdarg.h>

void tazu_cal_log_error(uint32_t subject, const char *format, ...) {
    (void)subject;
    (void)format;
}
