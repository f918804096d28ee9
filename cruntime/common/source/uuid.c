/*
 * Creates random UUIDs, converts them to and from the dashed hexadecimal text form, and compares
 * them by their sixteen bytes.
 */
#include <tazu/common/uuid.h>

#include <tazu/common/device_random.h>
#include <tazu/common/encoding.h>
#include <tazu/common/error.h>

#include <string.h>

#include "private/hex_digit.h"

int tazu_uuid_init(struct tazu_uuid *uuid) {
    /* The buffer wraps the UUID's own storage, so the random bytes land there directly and the
       version and variant bits must be set afterwards. */
    struct tazu_byte_buf buf = tazu_byte_buf_from_empty_array(uuid->uuid_data, sizeof(uuid->uuid_data));
    if (tazu_device_random_buffer(&buf)) {
        return -1;
    }
    /* Version 4 (random) in the high nibble of byte 6; the RFC 4122 variant 10xx in the top bits of byte 8. */
    uuid->uuid_data[6] = (uint8_t)((uuid->uuid_data[6] & 0x0F) | 0x40);
    uuid->uuid_data[8] = (uint8_t)((uuid->uuid_data[8] & 0x3F) | 0x80);
    return TAZU_OP_SUCCESS;
}

/* Text offsets of the dashes in the 8-4-4-4-12 grouping. */
static bool s_is_dash_position(size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

/* Only the leading 36 characters are examined, so longer text is accepted and its tail ignored.
   Digits of either case depend on tazu_hex_digit_value; a malformed text leaves the UUID zeroed. */
int tazu_uuid_init_from_str(struct tazu_uuid *uuid, const struct tazu_byte_cursor *uuid_str) {
    if (uuid_str->len < TAZU_UUID_STR_LEN - 1) {
        return tazu_raise_error(TAZU_ERROR_INVALID_BUFFER_SIZE);
    }
    memset(uuid, 0, sizeof(*uuid));
    size_t out = 0;
    for (size_t i = 0; i < TAZU_UUID_STR_LEN - 1;) {
        if (s_is_dash_position(i)) {
            if (uuid_str->ptr[i] != '-') {
                memset(uuid, 0, sizeof(*uuid));
                return tazu_raise_error(TAZU_ERROR_MALFORMED_INPUT_STRING);
            }
            i++;
            continue;
        }
        int hi = tazu_hex_digit_value(uuid_str->ptr[i]);
        /* Each group has an even number of digits, so a pair never straddles a dash, and the last
           pair sits at offsets 34 and 35. */
        int lo = tazu_hex_digit_value(uuid_str->ptr[i + 1]);
        if (hi < 0 || lo < 0) {
            memset(uuid, 0, sizeof(*uuid));
            return tazu_raise_error(TAZU_ERROR_MALFORMED_INPUT_STRING);
        }
        uuid->uuid_data[out++] = (uint8_t)((hi << 4) | lo);
        i += 2;
    }
    return TAZU_OP_SUCCESS;
}

int tazu_uuid_to_str(const struct tazu_uuid *uuid, struct tazu_byte_buf *output) {
    /* The first comparison keeps the unsigned subtraction from wrapping. Room for the terminator
       is required too. */
    if (output->capacity < output->len || output->capacity - output->len < TAZU_UUID_STR_LEN) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    uint8_t *out = output->buffer + output->len;
    size_t pos = 0;
    for (size_t i = 0; i < 16; ++i) {
        /* These byte indexes match the dash offsets: four bytes give eight digits before the first
           dash. */
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out[pos++] = '-';
        }
        out[pos++] = (uint8_t)tazu_hex_digit(uuid->uuid_data[i] >> 4, false);
        out[pos++] = (uint8_t)tazu_hex_digit(uuid->uuid_data[i], false);
    }
    /* The terminator is written but not counted in len, so a later append overwrites it. */
    out[pos] = '\0';
    output->len += TAZU_UUID_STR_LEN - 1;
    return TAZU_OP_SUCCESS;
}

bool tazu_uuid_equals(const struct tazu_uuid *a, const struct tazu_uuid *b) {
    return memcmp(a->uuid_data, b->uuid_data, sizeof(a->uuid_data)) == 0;
}
