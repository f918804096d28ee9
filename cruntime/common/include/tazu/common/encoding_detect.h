#ifndef TAZU_COMMON_ENCODING_DETECT_H
#define TAZU_COMMON_ENCODING_DETECT_H

/* Text encoding from a byte-order mark; no sequence validation (see the UTF-8 decoder for that). */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <tazu/common/macros.h>

enum tazu_text_encoding {
    TAZU_TEXT_UNKNOWN = 0,
    TAZU_TEXT_UTF8 = 1,
    TAZU_TEXT_UTF16 = 2,
    TAZU_TEXT_UTF32 = 3,
    TAZU_TEXT_ASCII = 4,
};

TAZU_EXTERN_C_BEGIN

/* BOM first (UTF-8, UTF-32, UTF-16); without one ASCII when no byte has its top bit set, else unknown.
 * Empty input is ASCII. */
enum tazu_text_encoding tazu_text_detect_encoding(const uint8_t *bytes, size_t size);

/* True for UTF-8 or ASCII by the rule above (non-ASCII text without a BOM is not UTF-8 here). */
bool tazu_text_is_utf8(const uint8_t *bytes, size_t size);

TAZU_EXTERN_C_END

#endif /* TAZU_COMMON_ENCODING_DETECT_H */
