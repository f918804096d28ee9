/* The HPACK encoder: integers, string literals (raw or Huffman) and whole header blocks. */

#include "private/headers_impl.h"
#include "private/hpack.h"

#include <tazu/http/http.h>

#include <tazu/common/math.h>

#include <string.h>

/* No size update pending. */
#define S_NO_SIZE_UPDATE SIZE_MAX

/* Both size fields get the sentinel after the memset because 0 is a real table size. A
   smallest_value left at 0 would win every later minimum, and the next block would then announce a
   table of size 0 that nobody asked for. */
void tazu_hpack_encoder_init(struct tazu_hpack_encoder *encoder, struct tazu_allocator *allocator, const void *log_id) {
    memset(encoder, 0, sizeof(*encoder));
    encoder->log_id = log_id;
    tazu_huffman_encoder_init(&encoder->huffman_encoder, hpack_get_coder());
    tazu_huffman_encoder_use_table(&encoder->huffman_encoder, hpack_get_huffman_table());
    encoder->huffman_mode = TAZU_HPACK_HUFFMAN_SMALLEST;
    tazu_hpack_context_init(&encoder->context, allocator, TAZU_LS_HTTP_ENCODER, log_id);
    encoder->dynamic_table_size_update.latest_value = S_NO_SIZE_UPDATE;
    encoder->dynamic_table_size_update.smallest_value = S_NO_SIZE_UPDATE;
}

void tazu_hpack_encoder_clean_up(struct tazu_hpack_encoder *encoder) {
    tazu_hpack_context_clean_up(&encoder->context);
    /* The zeroed encoder is not a freshly initialised one: its size fields now hold 0 instead of
       the sentinel, so it has to go through tazu_hpack_encoder_init before another use. */
    memset(encoder, 0, sizeof(*encoder));
}

/* The mode is stored unchecked; a value outside the enumeration shows up later, as
   TAZU_ERROR_INVALID_ARGUMENT from tazu_hpack_encode_string. */
void tazu_hpack_encoder_set_huffman_mode(struct tazu_hpack_encoder *encoder, enum tazu_hpack_huffman_mode mode) {
    encoder->huffman_mode = mode;
}

/* Only records the wish. The table itself is resized when the next header block is written, so
   that the change and its announcement take effect at the same point of the stream the peer
   decodes. */
void tazu_hpack_encoder_update_max_table_size(struct tazu_hpack_encoder *encoder, uint32_t new_max_size) {
    /* The peer allows up to its setting; a table beyond what we keep would only fail the next block. */
    size_t size = tazu_min_size(new_max_size, TAZU_HPACK_MAX_TABLE_SIZE);
    encoder->dynamic_table_size_update.pending = true;
    encoder->dynamic_table_size_update.latest_value = size;
    /* The smallest size since the last block is kept beside the latest, because a dip evicts
       entries even if the size rises again. Sizes 0 and then 1024 leave smallest 0 and latest
       1024. The sentinel is SIZE_MAX, so the first call simply takes its own size. */
    encoder->dynamic_table_size_update.smallest_value =
        tazu_min_size(encoder->dynamic_table_size_update.smallest_value, size);
}

/* |prefix_size| runs from 1 to 8, and the low |prefix_size| bits of |starting_bits| must be 0,
   since the value is ORed into them. With a 7-bit prefix and no starting bits, 500 fills the
   prefix (0x7F) and leaves 373, which goes out low group first as 0xF5 0x02. */
int tazu_hpack_encode_integer(
    uint64_t integer, uint8_t starting_bits, uint8_t prefix_size, struct tazu_byte_buf *output) {
    /* One prefix byte and at most ten groups of 7 bits. */
    uint8_t bytes[11];
    size_t count = 0;
    const uint8_t prefix_mask = (uint8_t)((1u << prefix_size) - 1u);
    /* Strictly less: an all-ones prefix tells the decoder that more bytes follow. So 126 fits a
       7-bit prefix, while 127 becomes 0x7F 0x00. */
    if (integer < prefix_mask) {
        bytes[count++] = (uint8_t)(starting_bits | integer);
    } else {
        bytes[count++] = (uint8_t)(starting_bits | prefix_mask);
        integer -= prefix_mask;
        while (integer >= 0x80) {
            bytes[count++] = (uint8_t)((integer & 0x7F) | 0x80);
            integer >>= 7;
        }
        bytes[count++] = (uint8_t)integer;
    }
    /* With enough room the bytes are copied and the buffer stays where it is.
       s_encode_smallest_in_place counts on that, as its Huffman bytes already lie beyond |len|
       when it calls here. */
    if (output->capacity - output->len >= count) {
        memcpy(output->buffer + output->len, bytes, count);
        output->len += count;
        return TAZU_OP_SUCCESS;
    }
    struct tazu_byte_cursor encoded = tazu_byte_cursor_from_array(bytes, count);
    return tazu_byte_buf_append_dynamic(output, &encoded);
}

/* Bytes of |integer| after a prefix of 7 bits. */
static size_t s_integer_length7(uint64_t integer) {
    /* Has to agree with tazu_hpack_encode_integer for a 7-bit prefix, because string bytes are
       placed by this count before the prefix is written. It gives 1 for 126, 2 for 127 and 254,
       and 3 for 255. */
    size_t count = 1;
    if (integer >= 0x7F) {
        integer -= 0x7F;
        for (++count; integer >= 0x80; integer >>= 7) {
            ++count;
        }
    }
    return count;
}

/* The smaller of the raw and the Huffman form, in one pass over the string, when |output| already has room for the
 * raw one: the Huffman bytes go where they would follow the raw form's prefix (never shorter than theirs), and stay
 * only when shorter. False, and nothing written, when there is no room, the output may not grow or the code has no
 * table for it. */
static bool s_encode_smallest_in_place(
    struct tazu_hpack_encoder *encoder, struct tazu_byte_cursor to_encode, struct tazu_byte_buf *output) {
    const struct tazu_huffman_table *table = encoder->huffman_encoder.table;
    /* An output that may not grow takes no Huffman string, as on the two-pass way. */
    if (output->allocator == NULL || table == NULL || !table->every_symbol_coded ||
        encoder->huffman_encoder.overflow_bits.num_bits > 0) {
        return false;
    }
    const size_t raw_prefix = s_integer_length7(to_encode.len);
    /* Subtracting from the free space, instead of adding the two lengths, keeps a huge string
       length from wrapping round. The first test makes the second subtraction valid. */
    if (output->capacity - output->len < raw_prefix || output->capacity - output->len - raw_prefix < to_encode.len) {
        return false;
    }
    uint8_t *const at = output->buffer + output->len;
    const size_t huffman_length =
        tazu_huffman_encode_if_shorter(&encoder->huffman_encoder, to_encode, at + raw_prefix, to_encode.len);
    /* SIZE_MAX means that Huffman was not shorter. Whatever was written beyond |len| does not
       count, and the raw form goes over it. */
    if (huffman_length == SIZE_MAX) {
        if (tazu_hpack_encode_integer(to_encode.len, 0, 7, output)) {
            return false;
        }
        /* An empty string may come with a null pointer, which memcpy must not be given even for 0
           bytes. */
        if (to_encode.len > 0) {
            memcpy(output->buffer + output->len, to_encode.ptr, to_encode.len);
            output->len += to_encode.len;
        }
        return true;
    }
    const size_t huffman_prefix = s_integer_length7(huffman_length);
    /* A shorter length can need a shorter prefix. A 130-byte string reserves 2 prefix bytes; if it
       shrinks to 100, the prefix takes 1 and the string moves down by one byte. The two ranges
       overlap, hence memmove. */
    if (huffman_prefix < raw_prefix) {
        memmove(at + huffman_prefix, at + raw_prefix, huffman_length);
    }
    if (tazu_hpack_encode_integer(huffman_length, 0x80, 7, output)) {
        return false;
    }
    /* The integer call moved |len| past the prefix only; the string behind it is already in place
       and just has to be counted. */
    output->len += huffman_length;
    return true;
}

/* Tries the single pass first, and otherwise measures the string, writes the prefix and then the
   bytes. On failure |len| is back at its starting value, so callers never see half a string. */
int tazu_hpack_encode_string(
    struct tazu_hpack_encoder *encoder, struct tazu_byte_cursor to_encode, struct tazu_byte_buf *output) {
    const size_t original_length = output->len;
    if (encoder->huffman_mode == TAZU_HPACK_HUFFMAN_SMALLEST && to_encode.len > 0 &&
        s_encode_smallest_in_place(encoder, to_encode, output)) {
        return TAZU_OP_SUCCESS;
    }
    bool use_huffman = false;
    size_t huffman_length = 0;
    switch (encoder->huffman_mode) {
        case TAZU_HPACK_HUFFMAN_SMALLEST:
            huffman_length = tazu_huffman_get_encoded_length(&encoder->huffman_encoder, to_encode);
            /* A tie goes to the raw form, which costs the same bytes and spares the peer the
               decoding. */
            use_huffman = huffman_length < to_encode.len;
            break;
        case TAZU_HPACK_HUFFMAN_NEVER:
            break;
        case TAZU_HPACK_HUFFMAN_ALWAYS:
            huffman_length = tazu_huffman_get_encoded_length(&encoder->huffman_encoder, to_encode);
            use_huffman = true;
            break;
        default:
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }

    size_t length = use_huffman ? huffman_length : to_encode.len;
    /* The top bit of the prefix marks a Huffman string, and the length counts encoded bytes, not
       original ones. That is why the Huffman length must be known before anything is written. */
    if (tazu_hpack_encode_integer(length, use_huffman ? 0x80 : 0, 7, output)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_ENCODER,
            "id=%p [HPACK]: Error encoding HPACK integer: %s",
            encoder->log_id,
            tazu_error_name(tazu_last_error()));
        goto on_error;
    }
    /* An empty string is its prefix alone: 0x00, or 0x80 when Huffman is forced. */
    if (length == 0) {
        return TAZU_OP_SUCCESS;
    }
    if (!use_huffman) {
        if (tazu_byte_buf_append_dynamic(output, &to_encode)) {
            goto on_error;
        }
        return TAZU_OP_SUCCESS;
    }

    /* |needed| is the total length including the prefix just written, not the extra room. */
    size_t needed = 0;
    /* Grows, when it must, to the larger of twice the capacity and what is needed. */
    if (tazu_add_size_checked(output->len, length, &needed) || tazu_byte_buf_reserve_smart(output, needed)) {
        goto on_huffman_error;
    }
    if (tazu_huffman_encode(&encoder->huffman_encoder, &to_encode, output)) {
        goto on_huffman_error;
    }
    return TAZU_OP_SUCCESS;

on_huffman_error:
    TAZU_LOGF_ERROR(
        TAZU_LS_HTTP_ENCODER,
        "id=%p [HPACK]: Error from Huffman encoder: %s",
        encoder->log_id,
        tazu_error_name(tazu_last_error()));
    /* The Huffman encoder is kept from string to string, so bits left over from a failed one must
       not run into the next. */
    tazu_huffman_encoder_reset(&encoder->huffman_encoder);
on_error:
    output->len = original_length;
    return TAZU_OP_ERR;
}

static int
s_encode_dynamic_table_size_update(struct tazu_hpack_encoder *encoder, size_t size, struct tazu_byte_buf *output) {
    /* The own table is resized before the update is written, so a refused resize announces
       nothing. The update carries the bits 001 and a 5-bit prefix: size 0 is 0x20, size 1024 is
       0x3F 0xE1 0x07. */
    if (tazu_hpack_resize_dynamic_table(&encoder->context, size)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_ENCODER, "id=%p [HPACK]: Dynamic table resize failed, size: %zu", encoder->log_id, size);
        return TAZU_OP_ERR;
    }
    if (tazu_hpack_encode_integer(size, 0x20, 5, output)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_HTTP_ENCODER,
            "id=%p [HPACK]: Integer encoding failed for table size update entry, integer: %zu",
            encoder->log_id,
            size);
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

/* A literal: the prefix with the name's index, or 0 and the name itself; then the value. */
static int s_encode_literal(
    struct tazu_hpack_encoder *encoder,
    const struct tazu_http_header *header,
    size_t name_index,
    uint8_t starting_bits,
    uint8_t prefix_size,
    struct tazu_byte_buf *output) {
    /* Does not roll back by itself: if the value fails, the index and name stay in |output| until
       tazu_hpack_encode_header_block cuts them off. */
    if (tazu_hpack_encode_integer(name_index, starting_bits, prefix_size, output)) {
        return TAZU_OP_ERR;
    }
    if (name_index == 0 && tazu_hpack_encode_string(encoder, header->name, output)) {
        return TAZU_OP_ERR;
    }
    return tazu_hpack_encode_string(encoder, header->value, output);
}

static int s_encode_header(
    struct tazu_hpack_encoder *encoder, const struct tazu_http_header *header, struct tazu_byte_buf *output) {
    /* Hashed at most once, for the look-ups and the insertion. */
    struct tazu_hpack_entry field;
    tazu_hpack_entry_init(&field, header);
    bool found_value = false;
    /* An index with |found_value| false matches the name only; 0 means that not even the name was
       found. */
    size_t index = tazu_hpack_find_index_entry(&encoder->context, &field, true, &found_value);
    switch (header->compression) {
        case TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE:
            if (found_value) {
                return tazu_hpack_encode_integer(index, 0x80, 7, output);
            }
            if (s_encode_literal(encoder, header, index, 0x40, 6, output)) {
                return TAZU_OP_ERR;
            }
            /* Inserted only after the literal is written, since the index in it refers to the
               table before the insertion. The peer adds the same entry on reading the 0x40 form,
               which keeps both tables in step. */
            return tazu_hpack_insert_entry(&encoder->context, &field);
        /* This form and the next leave the table alone and send the value in full even when it was
           found. The 0x10 form also tells intermediaries never to index the field. */
        case TAZU_HTTP_HEADER_COMPRESSION_NO_CACHE:
            return s_encode_literal(encoder, header, index, 0x00, 4, output);
        case TAZU_HTTP_HEADER_COMPRESSION_NO_FORWARD_CACHE:
            return s_encode_literal(encoder, header, index, 0x10, 4, output);
        default:
            return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
}

int tazu_hpack_encode_header_block(
    struct tazu_hpack_encoder *encoder, const struct tazu_http_headers *headers, struct tazu_byte_buf *output) {
    if (encoder->dynamic_table_size_update.pending) {
        size_t smallest = encoder->dynamic_table_size_update.smallest_value;
        size_t latest = encoder->dynamic_table_size_update.latest_value;
        /* Two updates are needed only when the size dipped below its final value; the peer then
           evicts at the smaller size just as this side does. */
        if (smallest != latest) {
            if (s_encode_dynamic_table_size_update(encoder, smallest, output)) {
                return TAZU_OP_ERR;
            }
            TAZU_LOGF_TRACE(
                TAZU_LS_HTTP_ENCODER,
                "id=%p [HPACK]: Encoding smallest dynamic table size update entry size: %zu",
                encoder->log_id,
                smallest);
        }
        if (s_encode_dynamic_table_size_update(encoder, latest, output)) {
            return TAZU_OP_ERR;
        }
        TAZU_LOGF_TRACE(
            TAZU_LS_HTTP_ENCODER,
            "id=%p [HPACK]: Encoding last dynamic table size update entry size: %zu",
            encoder->log_id,
            latest);
        /* Cleared only once the updates are written, so after a failure above the next block
           encodes them again. */
        encoder->dynamic_table_size_update.pending = false;
        encoder->dynamic_table_size_update.latest_value = S_NO_SIZE_UPDATE;
        encoder->dynamic_table_size_update.smallest_value = S_NO_SIZE_UPDATE;
    }

    size_t count = 0;
    const struct tazu_http_header *all = tazu_http_headers_array(headers, &count);
    for (size_t i = 0; i < count; ++i) {
        const struct tazu_http_header header = all[i];
        const size_t header_start = output->len;
        if (s_encode_header(encoder, &header, output)) {
            /* Drops the partial header only. Headers before it stay in |output|, and their
               insertions stay in the dynamic table. */
            output->len = header_start;
            return TAZU_OP_ERR;
        }
    }
    return TAZU_OP_SUCCESS;
}
