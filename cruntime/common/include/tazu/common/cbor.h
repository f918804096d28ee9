#ifndef TAZU_COMMON_CBOR_H
#define TAZU_COMMON_CBOR_H

#include <tazu/common/allocator.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_cbor_type {
    TAZU_CBOR_TYPE_UNKNOWN = 0,
    TAZU_CBOR_TYPE_UINT,
    TAZU_CBOR_TYPE_NEGINT,
    TAZU_CBOR_TYPE_FLOAT,
    TAZU_CBOR_TYPE_BYTES,
    TAZU_CBOR_TYPE_TEXT,
    TAZU_CBOR_TYPE_ARRAY_START,
    TAZU_CBOR_TYPE_MAP_START,
    TAZU_CBOR_TYPE_TAG,
    TAZU_CBOR_TYPE_BOOL,
    TAZU_CBOR_TYPE_NULL,
    TAZU_CBOR_TYPE_UNDEFINED,
    TAZU_CBOR_TYPE_BREAK,
    TAZU_CBOR_TYPE_INDEF_BYTES_START,
    TAZU_CBOR_TYPE_INDEF_TEXT_START,
    TAZU_CBOR_TYPE_INDEF_ARRAY_START,
    TAZU_CBOR_TYPE_INDEF_MAP_START,
    TAZU_CBOR_TYPE_MAX,
};

/* Deepest nesting of containers and tags that tazu_cbor_decoder_consume_next_whole_data_item walks. */
#define TAZU_CBOR_MAX_NESTING_DEPTH 256

/* The type's name, or "<UNKNOWN TYPE>". */
const char *tazu_cbor_type_cstr(enum tazu_cbor_type type);

struct tazu_cbor_encoder;
struct tazu_cbor_decoder;

/* Writes data items into an owned, growing buffer; writes cannot fail (out of memory is fatal). */
struct tazu_cbor_encoder *tazu_cbor_encoder_new(struct tazu_allocator *allocator);
void tazu_cbor_encoder_destroy(struct tazu_cbor_encoder *encoder);
/* All bytes written so far; valid until the next write or reset. */
struct tazu_byte_cursor tazu_cbor_encoder_get_encoded_data(const struct tazu_cbor_encoder *encoder);
void tazu_cbor_encoder_reset(struct tazu_cbor_encoder *encoder);

void tazu_cbor_encoder_write_uint(struct tazu_cbor_encoder *encoder, uint64_t value);
/* The integer -1 - |value|. */
void tazu_cbor_encoder_write_negint(struct tazu_cbor_encoder *encoder, uint64_t value);
void tazu_cbor_encoder_write_single_float(struct tazu_cbor_encoder *encoder, float value);
/* The shortest exact form: an integer when integral and in int64 range, else a single float when exact, else double.
 * NaN and infinities as single floats. */
void tazu_cbor_encoder_write_float(struct tazu_cbor_encoder *encoder, double value);
void tazu_cbor_encoder_write_bytes(struct tazu_cbor_encoder *encoder, struct tazu_byte_cursor from);
/* Not checked for UTF-8. */
void tazu_cbor_encoder_write_text(struct tazu_cbor_encoder *encoder, struct tazu_byte_cursor from);
void tazu_cbor_encoder_write_array_start(struct tazu_cbor_encoder *encoder, size_t number_entries);
void tazu_cbor_encoder_write_map_start(struct tazu_cbor_encoder *encoder, size_t number_entries);
void tazu_cbor_encoder_write_tag(struct tazu_cbor_encoder *encoder, uint64_t tag_number);
void tazu_cbor_encoder_write_bool(struct tazu_cbor_encoder *encoder, bool value);
void tazu_cbor_encoder_write_null(struct tazu_cbor_encoder *encoder);
void tazu_cbor_encoder_write_undefined(struct tazu_cbor_encoder *encoder);
void tazu_cbor_encoder_write_indef_bytes_start(struct tazu_cbor_encoder *encoder);
void tazu_cbor_encoder_write_indef_text_start(struct tazu_cbor_encoder *encoder);
void tazu_cbor_encoder_write_indef_array_start(struct tazu_cbor_encoder *encoder);
void tazu_cbor_encoder_write_indef_map_start(struct tazu_cbor_encoder *encoder);
void tazu_cbor_encoder_write_break(struct tazu_cbor_encoder *encoder);

/* Reads items from |src| (which must outlive the decoder) without allocating; strings are cursors into |src|.
 * Malformed or truncated data fails with TAZU_ERROR_INVALID_CBOR, and every later call fails the same way. */
struct tazu_cbor_decoder *tazu_cbor_decoder_new(struct tazu_allocator *allocator, struct tazu_byte_cursor src);
void tazu_cbor_decoder_destroy(struct tazu_cbor_decoder *decoder);
size_t tazu_cbor_decoder_get_remaining_length(const struct tazu_cbor_decoder *decoder);

int tazu_cbor_decoder_peek_type(struct tazu_cbor_decoder *decoder, enum tazu_cbor_type *out_type);

/* Each takes the next item only when it has the expected type; otherwise TAZU_ERROR_CBOR_UNEXPECTED_TYPE and the
 * item stays for another pop. */
int tazu_cbor_decoder_pop_next_unsigned_int_val(struct tazu_cbor_decoder *decoder, uint64_t *out);
int tazu_cbor_decoder_pop_next_negative_int_val(struct tazu_cbor_decoder *decoder, uint64_t *out);
int tazu_cbor_decoder_pop_next_float_val(struct tazu_cbor_decoder *decoder, double *out);
int tazu_cbor_decoder_pop_next_boolean_val(struct tazu_cbor_decoder *decoder, bool *out);
int tazu_cbor_decoder_pop_next_text_val(struct tazu_cbor_decoder *decoder, struct tazu_byte_cursor *out);
int tazu_cbor_decoder_pop_next_bytes_val(struct tazu_cbor_decoder *decoder, struct tazu_byte_cursor *out);
int tazu_cbor_decoder_pop_next_map_start(struct tazu_cbor_decoder *decoder, uint64_t *out_size);
int tazu_cbor_decoder_pop_next_array_start(struct tazu_cbor_decoder *decoder, uint64_t *out_size);
int tazu_cbor_decoder_pop_next_tag_val(struct tazu_cbor_decoder *decoder, uint64_t *out_tag_val);

/* Drops the next item; for a container or tag only its head. */
int tazu_cbor_decoder_consume_next_single_element(struct tazu_cbor_decoder *decoder);
/* Drops one complete data item with everything nested in it. Nesting deeper than TAZU_CBOR_MAX_NESTING_DEPTH fails
 * with TAZU_ERROR_INVALID_CBOR (sticky). */
int tazu_cbor_decoder_consume_next_whole_data_item(struct tazu_cbor_decoder *decoder);

/* Called by the common library's initialisation and clean-up. */
void tazu_cbor_module_init(struct tazu_allocator *allocator);
void tazu_cbor_module_cleanup(void);

#ifdef __cplusplus
}
#endif

#endif
