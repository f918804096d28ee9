/*
 * Converts a tick count between frequencies in integer arithmetic that saturates instead of
 * wrapping; the enum variant casts its units to frequencies and delegates.
 */
#include <tazu/common/timestamp.h>

#include <tazu/common/assert.h>
#include <tazu/common/math.h>

uint64_t tazu_timestamp_convert_u64(
    uint64_t timestamp, uint64_t old_frequency, uint64_t new_frequency, uint64_t *out_remainder) {
    TAZU_FATAL_ASSERT(old_frequency > 0 && new_frequency > 0);

    if (out_remainder != NULL) {
        *out_remainder = 0;
        /* The remainder is counted in old ticks and stays 0 unless the old frequency is an exact
           multiple of the new one: 1500 ticks at 1000 converted to 1 return 1 with remainder 500. */
        if (new_frequency < old_frequency && old_frequency % new_frequency == 0) {
            *out_remainder = timestamp % (old_frequency / new_frequency);
        }
    }
    /* Whole periods and the fraction separately, so that the intermediate product stays small. */
    const uint64_t whole = tazu_mul_u64_saturating(timestamp / old_frequency, new_frequency);
    const uint64_t fraction = tazu_mul_u64_saturating(timestamp % old_frequency, new_frequency) / old_frequency;
    return tazu_add_u64_saturating(whole, fraction);
}

uint64_t tazu_timestamp_convert(
    uint64_t timestamp,
    enum tazu_timestamp_unit convert_from,
    enum tazu_timestamp_unit convert_to,
    uint64_t *remainder) {
    return tazu_timestamp_convert_u64(timestamp, (uint64_t)convert_from, (uint64_t)convert_to, remainder);
}
