/*
 * Checks the pieces of an HTTP message against sets of permitted bytes, trims spaces and tabs, and
 * hashes byte strings. The class checks look each byte up in one constant table whose entries are
 * bit masks, so a rule comes down to one class bit plus conditions on the length and the ends.
 * Nothing here allocates or keeps state; trimming returns a narrower view of the same bytes.
 */
#include "private/strutil.h"

#include <stdint.h>
#include <string.h>

enum {
    /* One bit per class, so a table entry can hold several: 13 is 1 + 4 + 8, a byte for tokens,
       field values and request targets but not for lowercase tokens. */
    S_TOKEN = 1,
    S_LOWERCASE_TOKEN = 2,
    S_FIELD_VALUE = 4, /* tab, 0x20-0x7E, 0x80-0xFF; the reason phrase's class too */
    S_REQUEST_TARGET = 8,
};

/* The classes of every byte: tokens are RFC 9110 tchar ("!#$%&'*+-.^_`|~", digits, letters). */
/* clang-format off */
static const uint8_t s_class[256] = {
     0,  0,  0,  0,  0,  0,  0,  0,  0,  4,  0,  0,  0,  0,  0,  0, /* 0x00 */
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, /* 0x10 */
     4, 15, 12, 15, 15, 15, 15, 15, 12, 12, 15, 15, 12, 15, 15, 12, /* 0x20 */
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 12, 12, 12, 12, 12, 12, /* 0x30 */
    12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, /* 0x40 */
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 12, 12, 12, 15, 15, /* 0x50 */
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, /* 0x60 */
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 12, 15, 12, 15,  8, /* 0x70 */
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, /* 0x80 */
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, /* 0x90 */
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, /* 0xA0 */
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, /* 0xB0 */
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, /* 0xC0 */
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, /* 0xD0 */
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, /* 0xE0 */
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, /* 0xF0 */
};
/* clang-format on */

static bool s_is_http_whitespace(uint8_t c) {
    return c == ' ' || c == '\t';
}

static bool s_all_in_class(struct tazu_byte_cursor cursor, uint8_t class_bit) {
    for (size_t i = 0; i < cursor.len; ++i) {
        if ((s_class[cursor.ptr[i]] & class_bit) == 0) {
            return false;
        }
    }
    /* An empty cursor gets here too, so callers that must refuse empty input test the length
       themselves. */
    return true;
}

struct tazu_byte_cursor tazu_strutil_trim_http_whitespace(struct tazu_byte_cursor cursor) {
    while (cursor.len > 0 && s_is_http_whitespace(cursor.ptr[0])) {
        cursor.ptr++;
        cursor.len--;
    }
    while (cursor.len > 0 && s_is_http_whitespace(cursor.ptr[cursor.len - 1])) {
        cursor.len--;
    }
    return cursor;
}

bool tazu_strutil_is_http_token(struct tazu_byte_cursor token) {
    return token.len > 0 && s_all_in_class(token, S_TOKEN);
}

bool tazu_strutil_is_lowercase_http_token(struct tazu_byte_cursor token) {
    return token.len > 0 && s_all_in_class(token, S_LOWERCASE_TOKEN);
}

bool tazu_strutil_is_http_field_value(struct tazu_byte_cursor cursor) {
    /* Empty is valid, and returning here keeps the end checks below from reading ptr[0] of
       nothing. */
    if (cursor.len == 0) {
        return true;
    }
    if (s_is_http_whitespace(cursor.ptr[0]) || s_is_http_whitespace(cursor.ptr[cursor.len - 1])) {
        return false;
    }
    return s_all_in_class(cursor, S_FIELD_VALUE);
}

bool tazu_strutil_is_http_reason_phrase(struct tazu_byte_cursor cursor) {
    return s_all_in_class(cursor, S_FIELD_VALUE);
}

bool tazu_strutil_is_http_request_target(struct tazu_byte_cursor cursor) {
    return cursor.len > 0 && s_all_in_class(cursor, S_REQUEST_TARGET);
}

bool tazu_strutil_is_http_pseudo_header_name(struct tazu_byte_cursor cursor) {
    return cursor.len > 0 && cursor.ptr[0] == ':';
}

uint64_t tazu_strutil_hash_bytes(struct tazu_byte_cursor bytes) {
    const uint64_t k = 0x9E3779B97F4A7C15ULL;
    /* The length seeds the hash because short tails can load alike: "a" and "aa" both give the
       word a, a, a. */
    uint64_t h = k ^ (uint64_t)bytes.len;
    const uint8_t *p = bytes.ptr;
    size_t left = bytes.len;
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t word;
        memcpy(&word, p, sizeof(word));
        h = (h ^ word) * k;
        h ^= h >> 29;
    }
    if (left > 0) {
        /* The tail in whole loads: a copy of |left| bytes becomes byte stores that the load of the word would wait
         * for. */
        uint64_t word;
        if (bytes.len >= 8) {
            /* Loads the last 8 bytes, some already hashed, and shifts those out on a little-endian
               machine: with 11 bytes, left is 3, bytes 3 to 10 are loaded and a shift by 40 leaves
               bytes 8 to 10. */
            memcpy(&word, p + left - 8, sizeof(word));
            word >>= 8 * (8 - left);
        } else if (left >= 4) {
            uint32_t low;
            uint32_t high;
            /* The two loads overlap below 8 bytes: with 5, low takes bytes 0 to 3 and high takes
               bytes 1 to 4. */
            memcpy(&low, p, sizeof(low));
            memcpy(&high, p + left - 4, sizeof(high));
            word = low | (uint64_t)high << 32;
        } else {
            word = p[0] | (uint64_t)p[left / 2] << 8 | (uint64_t)p[left - 1] << 16;
        }
        h = (h ^ word) * k;
    }
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    return h ^ (h >> 32);
}
