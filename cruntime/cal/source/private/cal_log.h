#ifndef TAZU_CAL_PRIVATE_CAL_LOG_H
#define TAZU_CAL_PRIVATE_CAL_LOG_H

#include <stdint.h>

/* Logs at error level for |subject| when the process logger admits it. */
void tazu_cal_log_error(uint32_t subject, const char *format, ...) __attribute__((format(printf, 2, 3)));

#define TAZU_CAL_LOG_ERROR(subject, ...) tazu_cal_log_error((uint32_t)(subject), __VA_ARGS__)

#endif
