/*
 * Classifies a text by its leading byte order mark or, without one, by whether all its bytes are
 * below 0x80. Text with no mark and a high byte is reported as unknown, even if it would decode as
 * UTF-8.
 */
#include <tazu/common/encoding_detect.h>

#include <tazu/common/assert.h>

enum tazu_text_encoding tazu_text_detect_encoding(const uint8_t *bytes, size_t size) {
    TAZU_PRECONDITION(bytes != NULL || size == 0);
    if (size == 0) {
        return TAZU_TEXT_ASCII;
    }
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        return TAZU_TEXT_UTF8;
    }
    /* Must come before the UTF-16 test, because FF FE 00 00 also starts with the UTF-16 mark FF
       FE. */
    if (size >= 4 && ((bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0x00 && bytes[3] == 0x00) ||
                      (bytes[0] == 0x00 && bytes[1] == 0x00 && bytes[2] == 0xFE && bytes[3] == 0xFF))) {
        return TAZU_TEXT_UTF32;
    }
    if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        return TAZU_TEXT_UTF16;
    }
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] & 0x80) {
            return TAZU_TEXT_UNKNOWN;
        }
    }
    return TAZU_TEXT_ASCII;
}

/* ASCII counts as well, being a subset of UTF-8; empty input therefore gives true. */
bool tazu_text_is_utf8(const uint8_t *bytes, size_t size) {
    const enum tazu_text_encoding encoding = tazu_text_detect_encoding(bytes, size);
    return encoding == TAZU_TEXT_UTF8 || encoding == TAZU_TEXT_ASCII;
}
