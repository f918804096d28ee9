#define _POSIX_C_SOURCE 200809L /* clock_gettime, gettimeofday */

#include <tazu/common/clock.h>

#include <tazu/common/error.h>

#include <sys/time.h>
#include <time.h>

/* clock_gettime is part of the C library here, so it is called directly; the time of day is the fallback for a
 * clock id the kernel refuses. */
static int s_read_clock(clockid_t clock_id, uint64_t *timestamp) {
    struct timespec ts;
    if (clock_gettime(clock_id, &ts) == 0) {
        *timestamp = (uint64_t)ts.tv_sec * 1000000000ULL + (uint64_t)ts.tv_nsec;
        return 0;
    }
    if (clock_id != CLOCK_REALTIME) {
        return tazu_raise_error(TAZU_ERROR_CLOCK_FAILURE);
    }
    struct timeval tv;
    if (gettimeofday(&tv, NULL) != 0) {
        return tazu_raise_error(TAZU_ERROR_CLOCK_FAILURE);
    }
    *timestamp = (uint64_t)tv.tv_sec * 1000000000ULL + (uint64_t)tv.tv_usec * 1000ULL;
    return 0;
}

int tazu_high_res_clock_get_ticks(uint64_t *timestamp) {
    return s_read_clock(CLOCK_MONOTONIC_RAW, timestamp);
}

int tazu_sys_clock_get_ticks(uint64_t *timestamp) {
    return s_read_clock(CLOCK_REALTIME, timestamp);
}
