/* Whatever the decoder accepts can be walked end to end with every value inside the input, and the key loaders
 * built on it either succeed or raise an error. */
#include <tazu/cal/der.h>
#include <tazu/cal/ecc.h>
#include <tazu/cal/rsa.h>
#include <tazu/common/allocator.h>
#include <tazu/common/assert.h>

#include <stddef.h>
#include <stdint.h>

/* libFuzzer finds this function by name and no header here declares it, so the prototype stands in
   front of the definition. */
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

/* Visits each element the decoder yields and aborts on the first one that breaks a bound. */
static void s_walk(struct tazu_der_decoder *decoder, const uint8_t *data, size_t size) {
    while (tazu_der_decoder_next(decoder)) {
        enum tazu_der_type type = tazu_der_decoder_tlv_type(decoder);
        /* A null element carries no content, so only its length is checked and no blob is asked
           for. */
        if (type == TAZU_DER_NULL) {
            TAZU_FATAL_ASSERT(tazu_der_decoder_tlv_length(decoder) == 0);
            continue;
        }
        struct tazu_byte_cursor blob = {0};
        TAZU_FATAL_ASSERT(tazu_der_decoder_tlv_blob(decoder, &blob) == 0);
        TAZU_FATAL_ASSERT(blob.len <= size);
        /* The pointer is compared only when there are bytes to read; an empty value may point
           anywhere. */
        TAZU_FATAL_ASSERT(blob.len == 0 || (blob.ptr >= data && blob.ptr + blob.len <= data + size));
        /* Every child takes at least a tag byte and a length byte, so 6 bytes of content hold at
           most 3 children. */
        if (type & TAZU_DER_FORM_CONSTRUCTED) {
            TAZU_FATAL_ASSERT(tazu_der_decoder_tlv_count(decoder) <= blob.len / 2);
        }
    }
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    struct tazu_allocator *alloc = tazu_default_allocator();
    struct tazu_byte_cursor input = tazu_byte_cursor_from_array(data, size);

    /* Cleared before each call under test, so that a nonzero error afterwards can only come from
       that call. */
    tazu_reset_error();
    struct tazu_der_decoder *decoder = tazu_der_decoder_new(alloc, input);
    if (decoder == NULL) {
        TAZU_FATAL_ASSERT(tazu_last_error() != 0);
        return 0;
    }
    s_walk(decoder, data, size);
    tazu_der_decoder_destroy(decoder);

    /* The walk has used up the first decoder, so each loader starts with a new one at the first
       element. */
    decoder = tazu_der_decoder_new(alloc, input);
    struct tazu_rsa_public_key_pkcs1 public_key;
    tazu_reset_error();
    if (tazu_der_decoder_load_public_rsa_pkcs1(decoder, &public_key) != 0) {
        TAZU_FATAL_ASSERT(tazu_last_error() != 0);
    }
    tazu_der_decoder_destroy(decoder);

    decoder = tazu_der_decoder_new(alloc, input);
    struct tazu_rsa_private_key_pkcs1 private_key;
    tazu_reset_error();
    if (tazu_der_decoder_load_private_rsa_pkcs1(decoder, &private_key) != 0) {
        TAZU_FATAL_ASSERT(tazu_last_error() != 0);
    }
    tazu_der_decoder_destroy(decoder);

    tazu_reset_error();
    /* Takes the raw input instead of a decoder, since it does its own decoding. */
    struct tazu_ecc_key_pair *pair = tazu_ecc_key_pair_new_from_asn1(alloc, &input);
    if (pair == NULL) {
        TAZU_FATAL_ASSERT(tazu_last_error() != 0);
    }
    tazu_ecc_key_pair_release(pair);
    return 0;
}
