#ifndef TAZU_COMMON_ENCODING_H
#define TAZU_COMMON_ENCODING_H

#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The digit of the low four bits of |value|: "0" to "9", then "a" to "f", or "A" to "F" when |upper_case|. The one
 * digit table of the C runtime. */
char tazu_hex_digit(unsigned value, bool upper_case);

/* Lower-case hexadecimal. */

/* |*encoded_length| := 2n. n of 2^63 or more: -1 with TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_hex_compute_encoded_len(size_t to_encode_len, size_t *encoded_length);

/* Writes the digits from the start of |output| and sets its len (overwrites). Too little capacity:
 * TAZU_ERROR_SHORT_BUFFER, |output| unchanged. */
int tazu_hex_encode(const struct tazu_byte_cursor *to_encode, struct tazu_byte_buf *output);

/* Appends the digits after the current contents, growing |output| (which needs an allocator). */
int tazu_hex_encode_append_dynamic(const struct tazu_byte_cursor *to_encode, struct tazu_byte_buf *output);

/* |*decoded_len| := (n + 1) / 2. n == SIZE_MAX: TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_hex_compute_decoded_len(size_t to_decode_len, size_t *decoded_len);

/* Decodes either case into |output| from its start (overwrites). An odd-length text implies a leading zero nibble.
 * Too little capacity: TAZU_ERROR_SHORT_BUFFER; any non-hex byte: TAZU_ERROR_INVALID_HEX_STR. */
int tazu_hex_decode(const struct tazu_byte_cursor *to_decode, struct tazu_byte_buf *output);

/* Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks). */

/* |*encoded_len| := 4 * ceil(n / 3). Overflow: TAZU_ERROR_OVERFLOW_DETECTED. */
int tazu_base64_compute_encoded_len(size_t to_encode_len, size_t *encoded_len);

/* Appends the text at output->len without growing; no NUL. Does not fit: TAZU_ERROR_SHORT_BUFFER, unchanged. */
int tazu_base64_encode(const struct tazu_byte_cursor *to_encode, struct tazu_byte_buf *output);

/* Decoded size of a padded text; a length that is not a multiple of 4: TAZU_ERROR_INVALID_BASE64_STR. */
int tazu_base64_compute_decoded_len(const struct tazu_byte_cursor *to_decode, size_t *decoded_len);

/* Decodes into |output| from its start (overwrites). Too little capacity: TAZU_ERROR_SHORT_BUFFER; malformed text:
 * TAZU_ERROR_INVALID_BASE64_STR (then |output| holds no meaningful bytes). */
int tazu_base64_decode(const struct tazu_byte_cursor *to_decode, struct tazu_byte_buf *output);

#ifdef __cplusplus
}
#endif

#endif
