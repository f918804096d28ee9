#ifndef TAZU_COMMON_PRIVATE_HEX_DIGIT_H
#define TAZU_COMMON_PRIVATE_HEX_DIGIT_H

#include <stdint.h>

#include <tazu/common/byte_buf.h>

/* The value of one hexadecimal digit of either case, or -1 for any other byte. */
static inline int tazu_hex_digit_value(uint8_t c) {
    const uint8_t value = tazu_lookup_table_hex_to_num_get()[c];
    return value < 16 ? value : -1;
}

#endif /* TAZU_COMMON_PRIVATE_HEX_DIGIT_H */
