#ifndef TAZU_COMMON_CLOCK_H
#define TAZU_COMMON_CLOCK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Monotonic nanoseconds (raw monotonic clock). Returns 0, or -1 with TAZU_ERROR_CLOCK_FAILURE. */
int tazu_high_res_clock_get_ticks(uint64_t *timestamp);

/* Nanoseconds since the Unix epoch (wall clock). Returns 0, or -1 with TAZU_ERROR_CLOCK_FAILURE. */
int tazu_sys_clock_get_ticks(uint64_t *timestamp);

#ifdef __cplusplus
}
#endif

#endif
