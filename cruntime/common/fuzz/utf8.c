/* The streaming validator agrees with the one-shot one wherever the input is split. */
#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>
#include <tazu/common/utf8.h>

#include <stddef.h>
#include <stdint.h>

/* The first input byte picks the split point and the rest is the text, so an input replays the
   same split. */
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    size_t split = data[0] % size;
    struct tazu_byte_cursor text = tazu_byte_cursor_from_array(data + 1, size - 1);
    int whole = tazu_decode_utf8(text, NULL);

    struct tazu_utf8_decoder *decoder = tazu_utf8_decoder_new(tazu_default_allocator(), NULL);
    /* With size 5 and data[0] 8, split is 3 and the cursors hold 2 and 2 bytes; splits 0 and 1
       both leave the first empty. */
    struct tazu_byte_cursor first = tazu_byte_cursor_from_array(data + 1, split > 0 ? split - 1 : 0);
    struct tazu_byte_cursor second = tazu_byte_cursor_from_array(data + 1 + first.len, size - 1 - first.len);
    int streamed = tazu_utf8_decoder_update(decoder, first);
    if (streamed == 0) {
        streamed = tazu_utf8_decoder_update(decoder, second);
    }
    if (streamed == 0) {
        streamed = tazu_utf8_decoder_finalize(decoder);
    }
    tazu_utf8_decoder_destroy(decoder);
    /* Compares the return values themselves, so two different non-zero results also abort. */
    TAZU_FATAL_ASSERT(whole == streamed);
    return 0;
}
