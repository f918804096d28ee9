/*
 * Validates UTF-8 and hands each decoded code point to an optional callback. The decoder object
 * carries a partly read sequence from one update to the next, so input may be split anywhere, and
 * finalize must be called at the end to detect a truncated character. The one-shot function runs
 * the same loop on a decoder held on the stack.
 */
#include <tazu/common/utf8.h>

#include <tazu/common/error.h>

#include <string.h>

struct tazu_utf8_decoder {
    struct tazu_allocator *allocator;
    uint32_t codepoint;
    /* Smallest code point allowed for the current sequence length. It exposes overlong forms: C0
       80 decodes to 0, which is below 0x80. */
    uint32_t min;
    /* Continuation bytes still expected; zero means the next byte starts a new character. */
    uint8_t remaining;
    struct tazu_utf8_decoder_options options;
};

struct tazu_utf8_decoder *
tazu_utf8_decoder_new(struct tazu_allocator *allocator, const struct tazu_utf8_decoder_options *options) {
    struct tazu_utf8_decoder *decoder = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_utf8_decoder));
    decoder->allocator = allocator;
    if (options != NULL) {
        decoder->options = *options;
    }
    return decoder;
}

void tazu_utf8_decoder_destroy(struct tazu_utf8_decoder *decoder) {
    if (decoder != NULL) {
        tazu_mem_release(decoder->allocator, decoder);
    }
}

/* Drops a partial character but keeps the allocator and the callback options. */
void tazu_utf8_decoder_reset(struct tazu_utf8_decoder *decoder) {
    decoder->codepoint = 0;
    decoder->min = 0;
    decoder->remaining = 0;
}

static int s_update(struct tazu_utf8_decoder *d, struct tazu_byte_cursor bytes) {
    for (size_t i = 0; i < bytes.len; ++i) {
        uint8_t byte = bytes.ptr[i];
        if (d->remaining == 0) {
            if (byte < 0x80) {
                d->codepoint = byte;
            } else if ((byte & 0xE0) == 0xC0) {
                d->codepoint = byte & 0x1F;
                d->min = 0x80;
                d->remaining = 1;
            } else if ((byte & 0xF0) == 0xE0) {
                d->codepoint = byte & 0x0F;
                d->min = 0x800;
                d->remaining = 2;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                /* F5 to F7 would start code points above U+10FFFF. */
                d->codepoint = byte & 0x07;
                d->min = 0x10000;
                d->remaining = 3;
            } else {
                return tazu_raise_error(TAZU_ERROR_INVALID_UTF8);
            }
        } else {
            if ((byte & 0xC0) != 0x80) {
                return tazu_raise_error(TAZU_ERROR_INVALID_UTF8);
            }
            /* Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC. */
            d->codepoint = (d->codepoint << 6) | (byte & 0x3F);
            d->remaining--;
            if (d->remaining > 0) {
                continue;
            }
            /* The range checks must wait for the last byte, when the value is complete. Surrogates
               are refused along with overlong and too large values. */
            if (d->codepoint < d->min || (d->codepoint >= 0xD800 && d->codepoint <= 0xDFFF) ||
                d->codepoint > 0x10FFFF) {
                return tazu_raise_error(TAZU_ERROR_INVALID_UTF8);
            }
        }
        if (d->remaining == 0 && d->options.on_codepoint != NULL) {
            /* A nonzero result from the callback stops decoding at once, and no error is raised
               here on its behalf. */
            if (d->options.on_codepoint(d->codepoint, d->options.user_data)) {
                return -1;
            }
        }
    }
    return TAZU_OP_SUCCESS;
}

int tazu_utf8_decoder_update(struct tazu_utf8_decoder *decoder, struct tazu_byte_cursor bytes) {
    return s_update(decoder, bytes);
}

int tazu_utf8_decoder_finalize(struct tazu_utf8_decoder *decoder) {
    bool unfinished = decoder->remaining > 0;
    /* Resets before reporting, so the decoder can take new input even after a truncated text. */
    tazu_utf8_decoder_reset(decoder);
    if (unfinished) {
        return tazu_raise_error(TAZU_ERROR_INVALID_UTF8);
    }
    return TAZU_OP_SUCCESS;
}

int tazu_decode_utf8(struct tazu_byte_cursor bytes, const struct tazu_utf8_decoder_options *options) {
    struct tazu_utf8_decoder decoder;
    memset(&decoder, 0, sizeof(decoder));
    if (options != NULL) {
        decoder.options = *options;
    }
    if (s_update(&decoder, bytes)) {
        return -1;
    }
    if (decoder.remaining > 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_UTF8);
    }
    return TAZU_OP_SUCCESS;
}
