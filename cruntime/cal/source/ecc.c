/*
 * Maps curve names to object identifiers and coordinate sizes, forwards key pair operations to the
 * implementation's vtable, and picks an EC key's parts out of decoded DER. A key pair is shared by
 * reference count and destroyed through its vtable when the last reference is released. The DER
 * loader reads the decoder to its end, then decides by length which of the collected strings is
 * the private key and which the public point.
 */
#include <tazu/cal/ecc.h>

#include "private/ecc_impl.h"

#include <tazu/cal/der.h>
#include <tazu/common/assert.h>
#include <tazu/common/encoding.h>

#include <string.h>

/* These tables hold the identifier's content bytes without tag and length, the form
   tazu_der_decoder_tlv_blob returns, so the two can be compared directly. */
static const uint8_t s_p256_oid[] = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
static const uint8_t s_p384_oid[] = {0x2B, 0x81, 0x04, 0x00, 0x22};

size_t tazu_ecc_key_coordinate_byte_size_from_curve_name(enum tazu_ecc_curve_name curve_name) {
    switch (curve_name) {
        case TAZU_CAL_ECDSA_P256:
            return 32;
        case TAZU_CAL_ECDSA_P384:
            return 48;
        /* Zero marks a curve this function does not know; no error is raised for it. */
        default:
            return 0;
    }
}

int tazu_ecc_curve_name_from_oid(struct tazu_byte_cursor *oid, enum tazu_ecc_curve_name *curve_name) {
    struct tazu_byte_cursor p256 = tazu_byte_cursor_from_array(s_p256_oid, sizeof(s_p256_oid));
    struct tazu_byte_cursor p384 = tazu_byte_cursor_from_array(s_p384_oid, sizeof(s_p384_oid));
    if (tazu_byte_cursor_eq(oid, &p256)) {
        *curve_name = TAZU_CAL_ECDSA_P256;
        return TAZU_OP_SUCCESS;
    }
    if (tazu_byte_cursor_eq(oid, &p384)) {
        *curve_name = TAZU_CAL_ECDSA_P384;
        return TAZU_OP_SUCCESS;
    }
    return tazu_raise_error(TAZU_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER);
}

int tazu_ecc_oid_from_curve_name(enum tazu_ecc_curve_name curve_name, struct tazu_byte_cursor *oid) {
    switch (curve_name) {
        case TAZU_CAL_ECDSA_P256:
            *oid = tazu_byte_cursor_from_array(s_p256_oid, sizeof(s_p256_oid));
            return TAZU_OP_SUCCESS;
        case TAZU_CAL_ECDSA_P384:
            *oid = tazu_byte_cursor_from_array(s_p384_oid, sizeof(s_p384_oid));
            return TAZU_OP_SUCCESS;
        default:
            return tazu_raise_error(TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM);
    }
}

void tazu_ecc_key_pair_acquire(struct tazu_ecc_key_pair *key_pair) {
    atomic_fetch_add(&key_pair->ref_count, 1);
}

void tazu_ecc_key_pair_release(struct tazu_ecc_key_pair *key_pair) {
    if (key_pair == NULL) {
        return;
    }
    /* The fetch returns the count before the subtraction, so the caller that sees 1 dropped the
       last reference and is the one that destroys the pair. Seeing 0 means one release too many. */
    size_t previous = atomic_fetch_sub(&key_pair->ref_count, 1);
    TAZU_FATAL_ASSERT(previous > 0);
    if (previous == 1) {
        TAZU_FATAL_ASSERT(key_pair->vtable->destroy && "ECC KEY PAIR destroy function must be included on the vtable");
        key_pair->vtable->destroy(key_pair);
    }
}

int tazu_ecc_key_pair_derive_public_key(struct tazu_ecc_key_pair *key_pair) {
    TAZU_FATAL_ASSERT(
        key_pair->vtable->derive_pub_key && "ECC KEY PAIR derive function must be included on the vtable");
    return key_pair->vtable->derive_pub_key(key_pair);
}

int tazu_ecc_key_pair_sign_message(
    const struct tazu_ecc_key_pair *key_pair, const struct tazu_byte_cursor *message, struct tazu_byte_buf *signature) {
    TAZU_FATAL_ASSERT(key_pair->vtable->sign_message && "ECC KEY PAIR sign message must be included on the vtable");
    return key_pair->vtable->sign_message(key_pair, message, signature);
}

int tazu_ecc_key_pair_verify_signature(
    const struct tazu_ecc_key_pair *key_pair,
    const struct tazu_byte_cursor *message,
    const struct tazu_byte_cursor *signature) {
    TAZU_FATAL_ASSERT(
        key_pair->vtable->verify_signature && "ECC KEY PAIR verify signature must be included on the vtable");
    return key_pair->vtable->verify_signature(key_pair, message, signature);
}

size_t tazu_ecc_key_pair_signature_length(const struct tazu_ecc_key_pair *key_pair) {
    TAZU_FATAL_ASSERT(
        key_pair->vtable->signature_length && "ECC KEY PAIR signature length must be included on the vtable");
    return key_pair->vtable->signature_length(key_pair);
}

/* The cursors borrow the pair's own buffers, so they are valid while the caller holds a reference. */
void tazu_ecc_key_pair_get_public_key(
    const struct tazu_ecc_key_pair *key_pair, struct tazu_byte_cursor *pub_x, struct tazu_byte_cursor *pub_y) {
    *pub_x = tazu_byte_cursor_from_buf(&key_pair->pub_x);
    *pub_y = tazu_byte_cursor_from_buf(&key_pair->pub_y);
}

void tazu_ecc_key_pair_get_private_key(const struct tazu_ecc_key_pair *key_pair, struct tazu_byte_cursor *private_d) {
    *private_d = tazu_byte_cursor_from_buf(&key_pair->priv_d);
}

struct tazu_ecc_key_pair *tazu_ecc_key_new_from_hex_coordinates(
    struct tazu_allocator *allocator,
    enum tazu_ecc_curve_name curve_name,
    struct tazu_byte_cursor pub_x_hex_cursor,
    struct tazu_byte_cursor pub_y_hex_cursor) {
    /* Room for 64 decoded bytes, or 128 hex digits, per coordinate; the largest curve here needs
       48 bytes. */
    uint8_t x[64] = {0};
    uint8_t y[64] = {0};
    struct tazu_byte_buf x_buf = tazu_byte_buf_from_empty_array(x, sizeof(x));
    struct tazu_byte_buf y_buf = tazu_byte_buf_from_empty_array(y, sizeof(y));
    if (tazu_hex_decode(&pub_x_hex_cursor, &x_buf) || tazu_hex_decode(&pub_y_hex_cursor, &y_buf)) {
        return NULL;
    }
    struct tazu_byte_cursor x_cur = tazu_byte_cursor_from_buf(&x_buf);
    struct tazu_byte_cursor y_cur = tazu_byte_cursor_from_buf(&y_buf);
    return tazu_ecc_key_pair_new_from_public_key(allocator, curve_name, &x_cur, &y_cur);
}

/* Expects a decoder that has not been advanced, since entries already passed are not seen again.
   The outputs are written on success only, are empty for a missing part, and point into the
   decoder's input. */
int tazu_der_decoder_load_ecc_key_pair(
    struct tazu_der_decoder *decoder,
    struct tazu_byte_cursor *out_public_x_coor,
    struct tazu_byte_cursor *out_public_y_coor,
    struct tazu_byte_cursor *out_private_d,
    enum tazu_ecc_curve_name *out_curve_name) {
    struct tazu_byte_cursor candidate_a = {0};
    struct tazu_byte_cursor candidate_b = {0};
    bool have_a = false;
    bool curve_found = false;
    enum tazu_ecc_curve_name curve = TAZU_CAL_ECDSA_P256;

    while (tazu_der_decoder_next(decoder)) {
        enum tazu_der_type type = tazu_der_decoder_tlv_type(decoder);
        if (type == TAZU_DER_OBJECT_IDENTIFIER) {
            struct tazu_byte_cursor oid = {0};
            tazu_der_decoder_tlv_blob(decoder, &oid);
            enum tazu_ecc_curve_name named = TAZU_CAL_ECDSA_P256;
            /* An unknown identifier is skipped and its error not returned, because key encodings
               can also name the algorithm next to the curve. If several known curves are named,
               the last one wins. */
            if (tazu_ecc_curve_name_from_oid(&oid, &named) == TAZU_OP_SUCCESS) {
                curve = named;
                curve_found = true;
            }
        } else if (type == TAZU_DER_BIT_STRING || type == TAZU_DER_OCTET_STRING) {
            struct tazu_byte_cursor string = {0};
            tazu_der_decoder_tlv_string(decoder, &string);
            /* The first string stays in candidate_a, and candidate_b is overwritten by each later
               one, so with more than two strings the middle ones are dropped. */
            if (!have_a) {
                candidate_a = string;
                have_a = true;
            } else {
                candidate_b = string;
            }
        }
    }
    /* Without a curve there is no coordinate size to judge the strings by. */
    if (!curve_found) {
        return tazu_raise_error(TAZU_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER);
    }

    size_t coordinate_size = tazu_ecc_key_coordinate_byte_size_from_curve_name(curve);
    struct tazu_byte_cursor private_d = {0};
    struct tazu_byte_cursor point = {0};
    struct tazu_byte_cursor candidates[2] = {candidate_b, candidate_a};
    /* Sorts the two strings by length, trying the later one first. For P-256, 32 bytes are taken
       as the private key, and 65 bytes starting with 0x04, the uncompressed point marker, as the
       public point. Other strings are ignored, and so is an unset candidate, whose length is 0. */
    for (size_t i = 0; i < 2; ++i) {
        struct tazu_byte_cursor candidate = candidates[i];
        if (candidate.len == coordinate_size && private_d.len == 0) {
            private_d = candidate;
        } else if (candidate.len == 2 * coordinate_size + 1 && point.len == 0 && candidate.ptr[0] == 0x04) {
            point = candidate;
        }
    }
    if (private_d.len == 0 && point.len == 0) {
        return tazu_raise_error(TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT);
    }

    *out_private_d = private_d;
    *out_public_x_coor = (struct tazu_byte_cursor){0};
    *out_public_y_coor = (struct tazu_byte_cursor){0};
    if (point.len > 0) {
        /* Skips the 0x04 marker. With P-256, 64 bytes remain: the next advance takes 32 for x and
           leaves the last 32 in point as y. */
        tazu_byte_cursor_advance(&point, 1);
        *out_public_x_coor = tazu_byte_cursor_advance(&point, coordinate_size);
        *out_public_y_coor = point;
    }
    *out_curve_name = curve;
    return TAZU_OP_SUCCESS;
}
