#ifndef TAZU_COMMON_UUID_H
#define TAZU_COMMON_UUID_H

#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_uuid {
    uint8_t uuid_data[16];
};

/* Length of the text form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx". */
#define TAZU_UUID_STR_LEN 37

/* A random (version 4, RFC 4122 variant) UUID. */
int tazu_uuid_init(struct tazu_uuid *uuid);

/* Parses the first 36 bytes (hex digits of either case, "-" at 8, 13, 18, 23); the rest is ignored. Shorter than 36:
 * TAZU_ERROR_INVALID_BUFFER_SIZE; anything else misplaced: TAZU_ERROR_MALFORMED_INPUT_STRING. */
int tazu_uuid_init_from_str(struct tazu_uuid *uuid, const struct tazu_byte_cursor *uuid_str);

/* Appends the 36 lower-case characters and a NUL (not counted in len). Fewer than 37 free bytes:
 * TAZU_ERROR_SHORT_BUFFER. */
int tazu_uuid_to_str(const struct tazu_uuid *uuid, struct tazu_byte_buf *output);

bool tazu_uuid_equals(const struct tazu_uuid *a, const struct tazu_uuid *b);

#ifdef __cplusplus
}
#endif

#endif
