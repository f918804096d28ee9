#ifndef TAZU_COMMON_UTF8_H
#define TAZU_COMMON_UTF8_H

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_utf8_decoder;

struct tazu_utf8_decoder_options {
    /* Called with each complete code point; a non-zero result stops decoding (its raised error stands). */
    int (*on_codepoint)(uint32_t codepoint, void *user_data);
    void *user_data;
};

/* A streaming validator of strict UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
 * |options| may be NULL; it is copied. */
struct tazu_utf8_decoder *
tazu_utf8_decoder_new(struct tazu_allocator *allocator, const struct tazu_utf8_decoder_options *options);

/* NULL is ignored. */
void tazu_utf8_decoder_destroy(struct tazu_utf8_decoder *decoder);

/* Forgets any partial sequence. */
void tazu_utf8_decoder_reset(struct tazu_utf8_decoder *decoder);

/* Feeds bytes; a sequence may span calls. -1 with TAZU_ERROR_INVALID_UTF8 on invalid input, or -1 (nothing raised)
 * when the callback stops decoding. */
int tazu_utf8_decoder_update(struct tazu_utf8_decoder *decoder, struct tazu_byte_cursor bytes);

/* Ends the input: an unfinished sequence fails with TAZU_ERROR_INVALID_UTF8. The decoder is reset either way. */
int tazu_utf8_decoder_finalize(struct tazu_utf8_decoder *decoder);

/* Validates a whole text; same results as update followed by finalize. */
int tazu_decode_utf8(struct tazu_byte_cursor bytes, const struct tazu_utf8_decoder_options *options);

#ifdef __cplusplus
}
#endif

#endif
