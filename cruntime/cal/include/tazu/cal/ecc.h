#ifndef TAZU_CAL_ECC_H
#define TAZU_CAL_ECC_H

#include <tazu/cal/cal.h>
#include <tazu/common/byte_buf.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_ecc_curve_name {
    TAZU_CAL_ECDSA_P256 = 0,
    TAZU_CAL_ECDSA_P384 = 1,
};

struct tazu_ecc_key_pair;
struct tazu_der_decoder;

/* A pair that can sign (not verify) from the private scalar |priv_key| of the curve's coordinate size
 * (TAZU_ERROR_INVALID_ARGUMENT otherwise; TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM for an unknown curve).
 * Key material is copied. The caller releases the returned reference; NULL on failure. */
struct tazu_ecc_key_pair *tazu_ecc_key_pair_new_from_private_key(
    struct tazu_allocator *allocator, enum tazu_ecc_curve_name curve_name, const struct tazu_byte_cursor *priv_key);

/* A pair that can verify from the public coordinates, each of the curve's coordinate size. A point that
 * is not on the curve fails with TAZU_ERROR_INVALID_ARGUMENT. */
struct tazu_ecc_key_pair *tazu_ecc_key_pair_new_from_public_key(
    struct tazu_allocator *allocator,
    enum tazu_ecc_curve_name curve_name,
    const struct tazu_byte_cursor *public_key_x,
    const struct tazu_byte_cursor *public_key_y);

/* As tazu_ecc_key_pair_new_from_public_key, with the coordinates in hexadecimal (either case). */
struct tazu_ecc_key_pair *tazu_ecc_key_new_from_hex_coordinates(
    struct tazu_allocator *allocator,
    enum tazu_ecc_curve_name curve_name,
    struct tazu_byte_cursor pub_x_hex_cursor,
    struct tazu_byte_cursor pub_y_hex_cursor);

/* A new random pair holding X, Y and d. TAZU_ERROR_SYS_CALL_FAILURE when libcrypto fails. */
struct tazu_ecc_key_pair *
tazu_ecc_key_pair_new_generate_random(struct tazu_allocator *allocator, enum tazu_ecc_curve_name curve_name);

/* From an RFC 5915 ECPrivateKey or a SubjectPublicKeyInfo in DER (see tazu_der_decoder_load_ecc_key_pair). */
struct tazu_ecc_key_pair *
tazu_ecc_key_pair_new_from_asn1(struct tazu_allocator *allocator, const struct tazu_byte_cursor *encoded_keys);

void tazu_ecc_key_pair_acquire(struct tazu_ecc_key_pair *key_pair);

/* Drops one reference; the last one zeroes the key material and frees the pair. NULL is ignored. */
void tazu_ecc_key_pair_release(struct tazu_ecc_key_pair *key_pair);

/* Fills X and Y from d when the pair has no public key yet; succeeds at once when it has one. */
int tazu_ecc_key_pair_derive_public_key(struct tazu_ecc_key_pair *key_pair);

/* Appends the DER ECDSA signature (SEQUENCE of r and s) over a precomputed digest without growing
 * |signature|: TAZU_ERROR_SHORT_BUFFER when it does not fit, TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT
 * without a private key. */
int tazu_ecc_key_pair_sign_message(
    const struct tazu_ecc_key_pair *key_pair, const struct tazu_byte_cursor *message, struct tazu_byte_buf *signature);

/* 0 when |signature| is valid over the digest |message|; otherwise -1 with
 * TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, or TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT without a
 * public key. */
int tazu_ecc_key_pair_verify_signature(
    const struct tazu_ecc_key_pair *key_pair,
    const struct tazu_byte_cursor *message,
    const struct tazu_byte_cursor *signature);

/* The largest signature the pair makes: 2 x coordinate size + 8. */
size_t tazu_ecc_key_pair_signature_length(const struct tazu_ecc_key_pair *key_pair);

/* Views of the key parts, valid while the pair lives; empty when absent. */
void tazu_ecc_key_pair_get_public_key(
    const struct tazu_ecc_key_pair *key_pair, struct tazu_byte_cursor *pub_x, struct tazu_byte_cursor *pub_y);
void tazu_ecc_key_pair_get_private_key(const struct tazu_ecc_key_pair *key_pair, struct tazu_byte_cursor *private_d);

/* 32 for P-256, 48 for P-384, 0 otherwise. */
size_t tazu_ecc_key_coordinate_byte_size_from_curve_name(enum tazu_ecc_curve_name curve_name);

/* -1 with TAZU_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER for an OID that names no supported curve. */
int tazu_ecc_curve_name_from_oid(struct tazu_byte_cursor *oid, enum tazu_ecc_curve_name *curve_name);

/* The DER contents of the curve's OID (static storage); -1 with TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM. */
int tazu_ecc_oid_from_curve_name(enum tazu_ecc_curve_name curve_name, struct tazu_byte_cursor *oid);

/* Walks every element of |decoder|: the curve comes from a curve OID, the private scalar and the
 * uncompressed public point from the BIT and OCTET STRINGs of fitting sizes. The outputs view the decoder's
 * input; absent parts are left empty. */
int tazu_der_decoder_load_ecc_key_pair(
    struct tazu_der_decoder *decoder,
    struct tazu_byte_cursor *out_public_x_coor,
    struct tazu_byte_cursor *out_public_y_coor,
    struct tazu_byte_cursor *out_private_d,
    enum tazu_ecc_curve_name *out_curve_name);

#ifdef __cplusplus
}
#endif

#endif
