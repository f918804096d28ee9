/*
 * Writes and reads DER, the tag-length-value encoding used for keys. The encoder appends finished
 * elements to one buffer that does not grow, while an open SEQUENCE or SET collects its children
 * in a buffer on a stack until its end call. The decoder parses the whole input when it is created
 * and flattens nested elements into a list, parents ahead of children. Callers step through that
 * list with tazu_der_decoder_next and read the current entry through typed getters. Decoded values
 * point into the caller's input, which must outlive them.
 */
#include <tazu/cal/der.h>

#include <tazu/common/array_list.h>
#include <tazu/common/assert.h>
#include <tazu/common/byte_buf.h>

#include <string.h>

#define DER_MAX_DEPTH 16

/* One parsed element. value and length describe the content after s_build_tlv has dropped a BIT
   STRING's first octet or an INTEGER's sign byte, so length can be smaller than the encoded one.
   count is the number of direct children and stays 0 for primitive elements. */
struct der_tlv {
    uint8_t tag;
    uint32_t length;
    uint32_t count;
    const uint8_t *value;
};

struct tazu_der_encoder {
    struct tazu_allocator *allocator;
    struct tazu_byte_buf storage;
    /* struct tazu_byte_buf of each open SEQUENCE or SET, innermost last. */
    struct tazu_array_list stack;
};

struct tazu_der_decoder {
    struct tazu_allocator *allocator;
    struct tazu_array_list tlvs;
    /* Index of the current entry, -1 until the first tazu_der_decoder_next; the getters assert
       that it is valid. */
    int tlv_idx;
    struct tazu_byte_cursor input;
    int depth;
    /* Index in tlvs of the container whose children are being parsed, -1 at the top level. It is
       an index and not a pointer because the entries can move when the list grows. */
    int container_idx;
};

/* Encoder */

struct tazu_der_encoder *tazu_der_encoder_new(struct tazu_allocator *allocator, size_t capacity) {
    struct tazu_der_encoder *encoder = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_der_encoder));
    encoder->allocator = allocator;
    if (tazu_byte_buf_init(&encoder->storage, allocator, capacity)) {
        goto on_storage_error;
    }
    if (tazu_array_list_init_dynamic(&encoder->stack, allocator, 4, sizeof(struct tazu_byte_buf))) {
        goto on_stack_error;
    }
    return encoder;

on_stack_error:
    tazu_byte_buf_clean_up(&encoder->storage);
on_storage_error:
    tazu_mem_release(allocator, encoder);
    return NULL;
}

void tazu_der_encoder_destroy(struct tazu_der_encoder *encoder) {
    if (encoder == NULL) {
        return;
    }
    /* Containers that were begun but not ended still own their buffers, which may hold key
       material. */
    for (size_t i = 0; i < tazu_array_list_length(&encoder->stack); ++i) {
        struct tazu_byte_buf *open = NULL;
        tazu_array_list_get_at_ptr(&encoder->stack, (void **)&open, i);
        tazu_byte_buf_clean_up_secure(open);
    }
    tazu_array_list_clean_up(&encoder->stack);
    tazu_byte_buf_clean_up_secure(&encoder->storage);
    tazu_mem_release(encoder->allocator, encoder);
}

/* Picks where the next element goes: the innermost open container, or storage when none is open.
   The pointer into the stack is good until a begin or end call changes the stack. */
static struct tazu_byte_buf *s_current_buffer(struct tazu_der_encoder *encoder) {
    size_t depth = tazu_array_list_length(&encoder->stack);
    if (depth == 0) {
        return &encoder->storage;
    }
    struct tazu_byte_buf *top = NULL;
    tazu_array_list_get_at_ptr(&encoder->stack, (void **)&top, depth - 1);
    return top;
}

/* Counts the octets of the length field: 127 takes 1, 200 takes 2 and 300 takes 3. */
static size_t s_encoded_length_size(uint32_t length) {
    if (length < 0x80) {
        return 1;
    }
    if (length <= 0xFF) {
        return 2;
    }
    if (length <= 0xFFFF) {
        return 3;
    }
    if (length <= 0xFFFFFF) {
        return 4;
    }
    return 5;
}

static void s_write_length(struct tazu_byte_buf *buf, uint32_t length) {
    size_t size = s_encoded_length_size(length);
    if (size == 1) {
        tazu_byte_buf_write_u8(buf, (uint8_t)length);
        return;
    }
    /* The lead byte has its top bit set and the number of length bytes below it. For 300, or
       0x012C, size is 3, so 0x82 is written, then 0x01 and 0x2C. */
    tazu_byte_buf_write_u8(buf, (uint8_t)(0x80 | (size - 1)));
    for (size_t i = size - 1; i > 0; --i) {
        tazu_byte_buf_write_u8(buf, (uint8_t)(length >> (8 * (i - 1))));
    }
}

/* Writes tag, length and [prefix byte] value, all or nothing. */
static int
s_write_tlv(struct tazu_byte_buf *buf, uint8_t tag, bool has_prefix, uint8_t prefix, struct tazu_byte_cursor value) {
    /* Strictly below the limit, so that adding the prefix byte cannot wrap the 32-bit length. */
    TAZU_FATAL_ASSERT(value.len < UINT32_MAX);
    uint32_t length = (uint32_t)value.len + (has_prefix ? 1u : 0u);
    /* Measured before anything is written. A 200 byte value with a prefix has length 201 and needs
       1 + 2 + 201 = 204 bytes. */
    size_t total = 1 + s_encoded_length_size(length) + (size_t)length;
    if (buf->capacity - buf->len < total) {
        return tazu_raise_error(TAZU_ERROR_INVALID_BUFFER_SIZE);
    }
    tazu_byte_buf_write_u8(buf, tag);
    s_write_length(buf, length);
    if (has_prefix) {
        tazu_byte_buf_write_u8(buf, prefix);
    }
    tazu_byte_buf_write_from_whole_cursor(buf, value);
    return TAZU_OP_SUCCESS;
}

int tazu_der_encoder_write_unsigned_integer(struct tazu_der_encoder *encoder, struct tazu_byte_cursor integer) {
    TAZU_FATAL_ASSERT(integer.len <= UINT32_MAX);
    /* A minimal encoding: no leading zero bytes beyond the one that keeps the value positive. */
    while (integer.len > 1 && integer.ptr[0] == 0) {
        tazu_byte_cursor_advance(&integer, 1);
    }
    if (integer.len == 0) {
        static const uint8_t s_zero = 0;
        integer = tazu_byte_cursor_from_array(&s_zero, 1);
    }
    /* A set top bit would make the value negative, so a zero byte goes in front: 00 00 80 is
       stripped to 80 and written as 02 02 00 80. */
    bool needs_zero = (integer.ptr[0] & 0x80) != 0;
    return s_write_tlv(s_current_buffer(encoder), TAZU_DER_INTEGER, needs_zero, 0x00, integer);
}

int tazu_der_encoder_write_boolean(struct tazu_der_encoder *encoder, bool boolean) {
    uint8_t value = boolean ? 0xFF : 0x00;
    return s_write_tlv(s_current_buffer(encoder), TAZU_DER_BOOLEAN, false, 0, tazu_byte_cursor_from_array(&value, 1));
}

int tazu_der_encoder_write_null(struct tazu_der_encoder *encoder) {
    return s_write_tlv(s_current_buffer(encoder), TAZU_DER_NULL, false, 0, tazu_byte_cursor_from_array(NULL, 0));
}

/* The 0x00 prefix is the unused-bits octet, so the input is taken as whole bytes. */
int tazu_der_encoder_write_bit_string(struct tazu_der_encoder *encoder, struct tazu_byte_cursor bit_string) {
    TAZU_FATAL_ASSERT(bit_string.len <= UINT32_MAX);
    return s_write_tlv(s_current_buffer(encoder), TAZU_DER_BIT_STRING, true, 0x00, bit_string);
}

int tazu_der_encoder_write_octet_string(struct tazu_der_encoder *encoder, struct tazu_byte_cursor octet_string) {
    TAZU_FATAL_ASSERT(octet_string.len <= UINT32_MAX);
    return s_write_tlv(s_current_buffer(encoder), TAZU_DER_OCTET_STRING, false, 0, octet_string);
}

/* Starts a buffer for the children, since the length that precedes them is unknown until the
   container ends. It gets the capacity of storage, because larger contents could not fit there
   anyway. The tag is not recorded, so the end call must match the begin call. */
static int s_begin_constructed(struct tazu_der_encoder *encoder) {
    struct tazu_byte_buf open;
    if (tazu_byte_buf_init(&open, encoder->allocator, encoder->storage.capacity)) {
        return TAZU_OP_ERR;
    }
    if (tazu_array_list_push_back(&encoder->stack, &open)) {
        tazu_byte_buf_clean_up(&open);
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

static int s_end_constructed(struct tazu_der_encoder *encoder, uint8_t tag) {
    size_t depth = tazu_array_list_length(&encoder->stack);
    if (depth == 0) {
        return tazu_raise_error(TAZU_ERROR_LIST_EMPTY);
    }
    /* After the pop this copy of the buffer struct is the sole owner of the bytes. The pop has to
       come before s_current_buffer, which would otherwise return the closed container itself and
       not its parent. */
    struct tazu_byte_buf closed;
    tazu_array_list_back(&encoder->stack, &closed);
    tazu_array_list_pop_back(&encoder->stack);
    int result = s_write_tlv(s_current_buffer(encoder), tag, false, 0, tazu_byte_cursor_from_buf(&closed));
    /* Runs on failure too: if the parent has no room, the container is closed and its contents are
       gone. */
    tazu_byte_buf_clean_up_secure(&closed);
    return result;
}

int tazu_der_encoder_begin_sequence(struct tazu_der_encoder *encoder) {
    return s_begin_constructed(encoder);
}

int tazu_der_encoder_end_sequence(struct tazu_der_encoder *encoder) {
    return s_end_constructed(encoder, TAZU_DER_SEQUENCE);
}

int tazu_der_encoder_begin_set(struct tazu_der_encoder *encoder) {
    return s_begin_constructed(encoder);
}

int tazu_der_encoder_end_set(struct tazu_der_encoder *encoder) {
    return s_end_constructed(encoder, TAZU_DER_SET);
}

/* Refuses while a container is open, as its bytes reach storage when it ends. The cursor borrows
   from storage, so it is invalid once the encoder is destroyed and does not cover elements written
   later. */
int tazu_der_encoder_get_contents(struct tazu_der_encoder *encoder, struct tazu_byte_cursor *contents) {
    if (encoder->storage.buffer == NULL || tazu_array_list_length(&encoder->stack) != 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    *contents = tazu_byte_cursor_from_buf(&encoder->storage);
    return TAZU_OP_SUCCESS;
}

/* Decoder */

static int s_malformed(void) {
    return tazu_raise_error(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED);
}

/* Reads a definite length in its shortest form. */
static int s_read_length(struct tazu_byte_cursor *cur, uint32_t *length) {
    uint8_t first = 0;
    if (!tazu_byte_cursor_read_u8(cur, &first)) {
        return s_malformed();
    }
    if ((first & 0x80) == 0) {
        *length = first;
        return TAZU_OP_SUCCESS;
    }
    /* The low seven bits give the number of length bytes that follow. Zero would be the indefinite
       form, which DER forbids, and more than four would overflow the 32-bit value. */
    size_t count = first & 0x7F;
    if (count == 0 || count > 4) {
        return s_malformed();
    }
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = 0;
        if (!tazu_byte_cursor_read_u8(cur, &byte)) {
            return s_malformed();
        }
        if (i == 0 && byte == 0) {
            return s_malformed();
        }
        value = (value << 8) | byte;
    }
    /* Lengths below 0x80 must use the short form, so 81 7F is rejected while 81 80 gives 128. */
    if (value < 0x80) {
        return s_malformed();
    }
    *length = value;
    return TAZU_OP_SUCCESS;
}

static bool s_tag_is_acceptable(uint8_t tag) {
    if ((tag & 0x1F) == 0x1F) {
        /* High tag numbers span several bytes; key material never uses them. */
        return false;
    }
    /* The top two bits hold the class. 0x30, a constructed SEQUENCE, passes; 0x10, the same type
       marked primitive, and 0x24, a constructed OCTET STRING, fail. Other classes, such as 0xA0,
       may take either form. */
    bool universal = (tag & 0xC0) == 0;
    bool constructed = (tag & TAZU_DER_FORM_CONSTRUCTED) != 0;
    if (universal) {
        uint8_t number = tag & 0x1F;
        bool is_container = number == 0x10 || number == 0x11;
        /* Universal types other than SEQUENCE and SET are primitive in DER, and those two never are. */
        return constructed == is_container;
    }
    return true;
}

static int s_build_tlv(uint8_t tag, struct tazu_byte_cursor value, struct der_tlv *tlv) {
    tlv->tag = tag;
    tlv->count = 0;
    tlv->length = (uint32_t)value.len;
    tlv->value = value.ptr;

    switch (tag) {
        case TAZU_DER_NULL:
            if (value.len != 0) {
                return s_malformed();
            }
            tlv->value = NULL;
            break;
        case TAZU_DER_BOOLEAN:
            if (value.len != 1 || (value.ptr[0] != 0x00 && value.ptr[0] != 0xFF)) {
                return s_malformed();
            }
            break;
        case TAZU_DER_BIT_STRING: {
            if (value.len == 0) {
                return s_malformed();
            }
            /* The first content byte tells how many bits of the last byte are unused, 0 to 7, and
               must be 0 when no data follows. It is checked here and then left out of value. */
            uint8_t unused_bits = value.ptr[0];
            if (unused_bits > 7 || (value.len == 1 && unused_bits != 0)) {
                return s_malformed();
            }
            tlv->value = value.ptr + 1;
            tlv->length = (uint32_t)value.len - 1;
            break;
        }
        case TAZU_DER_INTEGER:
            if (value.len == 0) {
                return s_malformed();
            }
            /* DER integers are two's complement, so a set top bit means a negative number. */
            if (value.ptr[0] & 0x80) {
                return tazu_raise_error(TAZU_ERROR_CAL_DER_UNSUPPORTED_NEGATIVE_INT);
            }
            /* 00 80 is stored as 80, 00 7F is rejected as not minimal, and a lone 00 stays as the
               value zero. */
            if (value.len > 1 && value.ptr[0] == 0x00) {
                if ((value.ptr[1] & 0x80) == 0) {
                    /* The zero byte is only there to keep a set top bit positive. */
                    return s_malformed();
                }
                tlv->value = value.ptr + 1;
                tlv->length = (uint32_t)value.len - 1;
            }
            break;
        default:
            break;
    }
    return TAZU_OP_SUCCESS;
}

/* Parses the elements of one level and calls itself with the content of a container. SEQUENCE {
   INTEGER, SEQUENCE { OID, OID } } gives five entries in reading order, with counts 2, 0, 2, 0, 0.
   An empty input succeeds and adds nothing. */
static int s_parse_level(struct tazu_der_decoder *decoder, struct tazu_byte_cursor input, bool single_element) {
    int result = TAZU_OP_ERR;
    /* Bounds the recursion on nested input. The outermost call runs at depth 1, so 15 containers
       may be nested and a 16th fails even when empty. The counter is raised before the check and
       lowered at done, on success and failure alike. */
    if (++decoder->depth > DER_MAX_DEPTH) {
        s_malformed();
        goto done;
    }

    size_t elements = 0;
    while (input.len > 0) {
        if (single_element && elements == 1) {
            /* DER holds exactly one value: whatever follows it is not part of the encoding. */
            s_malformed();
            goto done;
        }
        uint8_t tag = 0;
        tazu_byte_cursor_read_u8(&input, &tag);
        if (!s_tag_is_acceptable(tag)) {
            s_malformed();
            goto done;
        }
        uint32_t length = 0;
        if (s_read_length(&input, &length)) {
            goto done;
        }
        /* Checked before advancing, so a child cannot claim bytes past the end of its parent. */
        if (length > input.len) {
            s_malformed();
            goto done;
        }
        struct tazu_byte_cursor value = tazu_byte_cursor_advance(&input, length);

        struct der_tlv tlv;
        if (s_build_tlv(tag, value, &tlv)) {
            goto done;
        }
        if (tazu_array_list_push_back(&decoder->tlvs, &tlv)) {
            tazu_raise_error(TAZU_ERROR_INVALID_STATE);
            goto done;
        }
        ++elements;
        if (decoder->container_idx >= 0) {
            struct der_tlv *container = NULL;
            tazu_array_list_get_at_ptr(&decoder->tlvs, (void **)&container, (size_t)decoder->container_idx);
            ++container->count;
        }

        if (tag & TAZU_DER_FORM_CONSTRUCTED) {
            int outer = decoder->container_idx;
            /* The container was pushed just above, so it is the last entry. Children count toward
               it until outer is restored. */
            decoder->container_idx = (int)tazu_array_list_length(&decoder->tlvs) - 1;
            int nested = s_parse_level(decoder, value, false);
            decoder->container_idx = outer;
            if (nested) {
                tazu_raise_error(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED);
                goto done;
            }
        }
    }
    result = TAZU_OP_SUCCESS;

done:
    --decoder->depth;
    return result;
}

struct tazu_der_decoder *tazu_der_decoder_new(struct tazu_allocator *allocator, struct tazu_byte_cursor input) {
    struct tazu_der_decoder *decoder = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_der_decoder));
    decoder->allocator = allocator;
    decoder->input = input;
    decoder->tlv_idx = -1;
    decoder->depth = 0;
    decoder->container_idx = -1;
    if (tazu_array_list_init_dynamic(&decoder->tlvs, allocator, 16, sizeof(struct der_tlv))) {
        goto on_list_error;
    }
    /* Parsing happens up front, so malformed input shows up here and not while iterating. */
    if (s_parse_level(decoder, input, true)) {
        goto on_parse_error;
    }
    return decoder;

on_parse_error:
    tazu_array_list_clean_up(&decoder->tlvs);
on_list_error:
    tazu_mem_release(allocator, decoder);
    return NULL;
}

void tazu_der_decoder_destroy(struct tazu_der_decoder *decoder) {
    if (decoder == NULL) {
        return;
    }
    tazu_array_list_clean_up(&decoder->tlvs);
    tazu_mem_release(decoder->allocator, decoder);
}

bool tazu_der_decoder_next(struct tazu_der_decoder *decoder) {
    int next = decoder->tlv_idx + 1;
    if ((size_t)next >= tazu_array_list_length(&decoder->tlvs)) {
        return false;
    }
    ++decoder->tlv_idx;
    return true;
}

static struct der_tlv s_current_tlv(struct tazu_der_decoder *decoder) {
    TAZU_FATAL_ASSERT(decoder->tlv_idx >= 0 && decoder->tlv_idx < (int)decoder->tlvs.length);
    struct der_tlv tlv;
    tazu_array_list_get_at(&decoder->tlvs, &tlv, (size_t)decoder->tlv_idx);
    return tlv;
}

enum tazu_der_type tazu_der_decoder_tlv_type(struct tazu_der_decoder *decoder) {
    return (enum tazu_der_type)s_current_tlv(decoder).tag;
}

size_t tazu_der_decoder_tlv_length(struct tazu_der_decoder *decoder) {
    return s_current_tlv(decoder).length;
}

size_t tazu_der_decoder_tlv_count(struct tazu_der_decoder *decoder) {
    struct der_tlv tlv = s_current_tlv(decoder);
    TAZU_FATAL_ASSERT(tlv.tag & TAZU_DER_FORM_CONSTRUCTED);
    return tlv.count;
}

static struct tazu_byte_cursor s_tlv_value(const struct der_tlv *tlv) {
    return tazu_byte_cursor_from_array(tlv->value, tlv->length);
}

/* For a BIT STRING the result starts after the unused-bits octet, and the number of unused bits is
   not reported. */
int tazu_der_decoder_tlv_string(struct tazu_der_decoder *decoder, struct tazu_byte_cursor *string) {
    struct der_tlv tlv = s_current_tlv(decoder);
    if (tlv.tag != TAZU_DER_OCTET_STRING && tlv.tag != TAZU_DER_BIT_STRING) {
        return tazu_raise_error(TAZU_ERROR_CAL_MISMATCHED_DER_TYPE);
    }
    *string = s_tlv_value(&tlv);
    return TAZU_OP_SUCCESS;
}

int tazu_der_decoder_tlv_unsigned_integer(struct tazu_der_decoder *decoder, struct tazu_byte_cursor *integer) {
    struct der_tlv tlv = s_current_tlv(decoder);
    if (tlv.tag != TAZU_DER_INTEGER) {
        return tazu_raise_error(TAZU_ERROR_CAL_MISMATCHED_DER_TYPE);
    }
    *integer = s_tlv_value(&tlv);
    return TAZU_OP_SUCCESS;
}

/* s_build_tlv has ensured a single content byte of 0x00 or 0xFF, so reading value[0] stays in
   bounds. */
int tazu_der_decoder_tlv_boolean(struct tazu_der_decoder *decoder, bool *boolean) {
    struct der_tlv tlv = s_current_tlv(decoder);
    if (tlv.tag != TAZU_DER_BOOLEAN) {
        return tazu_raise_error(TAZU_ERROR_CAL_MISMATCHED_DER_TYPE);
    }
    *boolean = tlv.value[0] != 0;
    return TAZU_OP_SUCCESS;
}

int tazu_der_decoder_tlv_blob(struct tazu_der_decoder *decoder, struct tazu_byte_cursor *blob) {
    struct der_tlv tlv = s_current_tlv(decoder);
    TAZU_FATAL_ASSERT(tlv.tag != TAZU_DER_NULL);
    *blob = s_tlv_value(&tlv);
    return TAZU_OP_SUCCESS;
}
