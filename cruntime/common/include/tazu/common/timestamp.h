#ifndef TAZU_COMMON_TIMESTAMP_H
#define TAZU_COMMON_TIMESTAMP_H

/* Conversion of tick counts between frequencies, saturating at the 64-bit maximum. */

#include <stdint.h>

#include <tazu/common/macros.h>

/* Ticks per second. */
enum tazu_timestamp_unit {
    TAZU_TIMESTAMP_SECS = 1,
    TAZU_TIMESTAMP_MILLIS = 1000,
    TAZU_TIMESTAMP_MICROS = 1000000,
    TAZU_TIMESTAMP_NANOS = 1000000000,
};

TAZU_EXTERN_C_BEGIN

/* |timestamp| in ticks of |old_frequency| expressed in ticks of |new_frequency| (both non-zero: fatal otherwise).
 * *out_remainder (optional) := the part lost when new divides old exactly, else 0. */
uint64_t
tazu_timestamp_convert_u64(uint64_t timestamp, uint64_t old_frequency, uint64_t new_frequency, uint64_t *out_remainder);

uint64_t tazu_timestamp_convert(
    uint64_t timestamp,
    enum tazu_timestamp_unit convert_from,
    enum tazu_timestamp_unit convert_to,
    uint64_t *remainder);

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_TIMESTAMP_H */
