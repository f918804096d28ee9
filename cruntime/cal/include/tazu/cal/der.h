#ifndef TAZU_CAL_DER_H
#define TAZU_CAL_DER_H

#include <tazu/cal/cal.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_der_type {
    TAZU_DER_BOOLEAN = 0x01,
    TAZU_DER_INTEGER = 0x02,
    TAZU_DER_BIT_STRING = 0x03,
    TAZU_DER_OCTET_STRING = 0x04,
    TAZU_DER_NULL = 0x05,
    TAZU_DER_OBJECT_IDENTIFIER = 0x06,
    TAZU_DER_UTF8_STRING = 0x0c,
    TAZU_DER_PRINTABLE_STRING = 0x13,
    TAZU_DER_IA5_STRING = 0x16,
    TAZU_DER_BMP_STRING = 0x1e,

    TAZU_DER_FORM_CONSTRUCTED = 0x20,
    TAZU_DER_SEQUENCE = 0x30,
    TAZU_DER_SET = 0x31,
};

struct tazu_der_encoder;
struct tazu_der_decoder;

/* An encoder whose output holds at most |capacity| bytes; each open SEQUENCE or SET gets a buffer of the same
 * capacity. */
struct tazu_der_encoder *tazu_der_encoder_new(struct tazu_allocator *allocator, size_t capacity);

/* Zeroes every buffer before releasing it. */
void tazu_der_encoder_destroy(struct tazu_der_encoder *encoder);

/* Each writes one element into the innermost open SEQUENCE or SET (or the output); -1 with
 * TAZU_ERROR_INVALID_BUFFER_SIZE when it does not fit. Integers are unsigned big-endian magnitudes; leading
 * zero bytes are dropped and a 0x00 is put before a first byte with its top bit set. */
int tazu_der_encoder_write_unsigned_integer(struct tazu_der_encoder *encoder, struct tazu_byte_cursor integer);
int tazu_der_encoder_write_boolean(struct tazu_der_encoder *encoder, bool boolean);
int tazu_der_encoder_write_null(struct tazu_der_encoder *encoder);
int tazu_der_encoder_write_bit_string(struct tazu_der_encoder *encoder, struct tazu_byte_cursor bit_string);
int tazu_der_encoder_write_octet_string(struct tazu_der_encoder *encoder, struct tazu_byte_cursor octet_string);

int tazu_der_encoder_begin_sequence(struct tazu_der_encoder *encoder);
/* -1 with TAZU_ERROR_LIST_EMPTY when nothing is open. */
int tazu_der_encoder_end_sequence(struct tazu_der_encoder *encoder);
int tazu_der_encoder_begin_set(struct tazu_der_encoder *encoder);
int tazu_der_encoder_end_set(struct tazu_der_encoder *encoder);

/* A view of the encoded bytes, valid until the encoder changes; TAZU_ERROR_INVALID_STATE while an element is
 * open. */
int tazu_der_encoder_get_contents(struct tazu_der_encoder *encoder, struct tazu_byte_cursor *contents);

/* Parses all of |input| (which must outlive the decoder) as one DER element and its contents. Anything
 * that is not strict DER fails with TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED (negative integers with
 * TAZU_ERROR_CAL_DER_UNSUPPORTED_NEGATIVE_INT); NULL then. */
struct tazu_der_decoder *tazu_der_decoder_new(struct tazu_allocator *allocator, struct tazu_byte_cursor input);
void tazu_der_decoder_destroy(struct tazu_der_decoder *decoder);

/* Moves to the next element in document order (a constructed element comes before its contents); false
 * after the last. The first call moves to the first element. */
bool tazu_der_decoder_next(struct tazu_der_decoder *decoder);

enum tazu_der_type tazu_der_decoder_tlv_type(struct tazu_der_decoder *decoder);
size_t tazu_der_decoder_tlv_length(struct tazu_der_decoder *decoder);

/* Number of direct children; the current element must be constructed. */
size_t tazu_der_decoder_tlv_count(struct tazu_der_decoder *decoder);

/* BIT STRING (without its unused-bits byte) or OCTET STRING; else TAZU_ERROR_CAL_MISMATCHED_DER_TYPE. */
int tazu_der_decoder_tlv_string(struct tazu_der_decoder *decoder, struct tazu_byte_cursor *string);

/* INTEGER magnitude without its leading zero byte; else TAZU_ERROR_CAL_MISMATCHED_DER_TYPE. */
int tazu_der_decoder_tlv_unsigned_integer(struct tazu_der_decoder *decoder, struct tazu_byte_cursor *integer);

int tazu_der_decoder_tlv_boolean(struct tazu_der_decoder *decoder, bool *boolean);

/* The value of any element except NULL. */
int tazu_der_decoder_tlv_blob(struct tazu_der_decoder *decoder, struct tazu_byte_cursor *blob);

#ifdef __cplusplus
}
#endif

#endif
