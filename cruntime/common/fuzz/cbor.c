/* Walks outside CBOR the way a reader does: peeks, pops by type, and skips whole items; re-encodes what it pops. */
#include <tazu/common/allocator.h>
#include <tazu/common/cbor.h>
#include <tazu/common/common.h>

#include <stddef.h>
#include <stdint.h>

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    struct tazu_allocator *alloc = tazu_default_allocator();
    tazu_common_library_init(alloc);
    /* An empty input has no mode byte, and size - 1 below would wrap around to a huge length. */
    if (size == 0) {
        return 0;
    }
    /* The lowest bit of the first byte picks the mode, and CBOR starts at the second byte. With 01
       82 01 02 the array of two is skipped in one step, while with 00 82 01 02 its start, the 1
       and the 2 are handled in three rounds. */
    bool skip_whole = (data[0] & 1) != 0;
    struct tazu_cbor_decoder *decoder = tazu_cbor_decoder_new(alloc, tazu_byte_cursor_from_array(data + 1, size - 1));
    struct tazu_cbor_encoder *encoder = tazu_cbor_encoder_new(alloc);
    /* The step limit ends the walk even if a call reports success without moving the decoder
       forward. */
    for (int steps = 0; steps < 10000 && tazu_cbor_decoder_get_remaining_length(decoder) > 0; ++steps) {
        enum tazu_cbor_type type = TAZU_CBOR_TYPE_UNKNOWN;
        if (tazu_cbor_decoder_peek_type(decoder, &type)) {
            break;
        }
        uint64_t u = 0;
        double f = 0;
        bool b = false;
        struct tazu_byte_cursor c;
        int result = 0;
        /* Only these four types are skipped as a whole, because other items can follow inside
           them. The remaining types go through the switch even when the flag is set. */
        if (skip_whole && (type == TAZU_CBOR_TYPE_ARRAY_START || type == TAZU_CBOR_TYPE_MAP_START ||
                           type == TAZU_CBOR_TYPE_TAG || type == TAZU_CBOR_TYPE_INDEF_ARRAY_START)) {
            result = tazu_cbor_decoder_consume_next_whole_data_item(decoder);
        } else {
            switch (type) {
                case TAZU_CBOR_TYPE_UINT:
                    result = tazu_cbor_decoder_pop_next_unsigned_int_val(decoder, &u);
                    tazu_cbor_encoder_write_uint(encoder, u);
                    break;
                case TAZU_CBOR_TYPE_NEGINT:
                    /* CBOR negative integers reach down to -2^64, below the range of int64_t, so
                       the value is popped into an unsigned variable and handed to the encoder in
                       the same form. */
                    result = tazu_cbor_decoder_pop_next_negative_int_val(decoder, &u);
                    tazu_cbor_encoder_write_negint(encoder, u);
                    break;
                case TAZU_CBOR_TYPE_FLOAT:
                    result = tazu_cbor_decoder_pop_next_float_val(decoder, &f);
                    tazu_cbor_encoder_write_float(encoder, f);
                    break;
                case TAZU_CBOR_TYPE_BOOL:
                    result = tazu_cbor_decoder_pop_next_boolean_val(decoder, &b);
                    tazu_cbor_encoder_write_bool(encoder, b);
                    break;
                case TAZU_CBOR_TYPE_TEXT:
                    result = tazu_cbor_decoder_pop_next_text_val(decoder, &c);
                    tazu_cbor_encoder_write_text(encoder, c);
                    break;
                case TAZU_CBOR_TYPE_BYTES:
                    result = tazu_cbor_decoder_pop_next_bytes_val(decoder, &c);
                    tazu_cbor_encoder_write_bytes(encoder, c);
                    break;
                case TAZU_CBOR_TYPE_ARRAY_START:
                    result = tazu_cbor_decoder_pop_next_array_start(decoder, &u);
                    /* Writes only the start with its count. The elements are handled by later
                       rounds of the loop, so a huge count in the input reserves nothing here. */
                    tazu_cbor_encoder_write_array_start(encoder, (size_t)u);
                    break;
                case TAZU_CBOR_TYPE_MAP_START:
                    result = tazu_cbor_decoder_pop_next_map_start(decoder, &u);
                    tazu_cbor_encoder_write_map_start(encoder, (size_t)u);
                    break;
                case TAZU_CBOR_TYPE_TAG:
                    result = tazu_cbor_decoder_pop_next_tag_val(decoder, &u);
                    tazu_cbor_encoder_write_tag(encoder, u);
                    break;
                default:
                    /* A wrong pop must leave the item for the right one. */
                    if (tazu_cbor_decoder_pop_next_unsigned_int_val(decoder, &u) == 0) {
                        /* Success would mean that the peeked type and the pop disagree. The trap
                           turns that into a crash the fuzzer records. */
                        __builtin_trap();
                    }
                    /* Steps over one element only. For an indefinite array start with skip_whole
                       off, the items inside are then met by the following rounds. */
                    result = tazu_cbor_decoder_consume_next_single_element(decoder);
                    break;
            }
        }
        /* The first error ends the walk, and control still reaches the clean-up below. */
        if (result) {
            break;
        }
    }
    /* The encoded output is not compared with anything; the writes serve to exercise the encoder
       on values taken from the input. */
    tazu_cbor_encoder_destroy(encoder);
    tazu_cbor_decoder_destroy(decoder);
    return 0;
}
