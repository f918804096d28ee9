#ifndef TAZU_CAL_RSA_H
#define TAZU_CAL_RSA_H

#include <tazu/cal/cal.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_rsa_key_pair;
struct tazu_der_decoder;

enum tazu_rsa_encryption_algorithm {
    TAZU_CAL_RSA_ENCRYPTION_PKCS1_5 = 0,
    TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA256 = 1,
    TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA512 = 2,
};

/* All sign a precomputed digest: 32 bytes for SHA-256, 20 for SHA-1. */
enum tazu_rsa_signature_algorithm {
    TAZU_CAL_RSA_SIGNATURE_PKCS1_5_SHA256 = 0,
    TAZU_CAL_RSA_SIGNATURE_PKCS1_5_SHA1 = 1,
    TAZU_CAL_RSA_SIGNATURE_PSS_SHA256 = 2,
};

enum tazu_rsa_key_export_format {
    TAZU_CAL_RSA_KEY_EXPORT_PKCS1 = 0,
};

/* Pairs from PKCS#1 DER (RSAPrivateKey or RSAPublicKey), copied. Keys of 1024 to 4096 bits; others fail
 * with TAZU_ERROR_INVALID_ARGUMENT. DER that is not strict or not of the PKCS#1 shape fails as
 * tazu_der_decoder_load_*_rsa_pkcs1 does; a key libcrypto refuses with TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED.
 * The caller releases the returned reference; NULL on failure. */
struct tazu_rsa_key_pair *
tazu_rsa_key_pair_new_from_private_key_pkcs1(struct tazu_allocator *allocator, struct tazu_byte_cursor key);
struct tazu_rsa_key_pair *
tazu_rsa_key_pair_new_from_public_key_pkcs1(struct tazu_allocator *allocator, struct tazu_byte_cursor key);

struct tazu_rsa_key_pair *tazu_rsa_key_pair_acquire(struct tazu_rsa_key_pair *key_pair);

/* NULL is ignored; the last reference zeroes the key material and frees the pair. Returns NULL. */
struct tazu_rsa_key_pair *tazu_rsa_key_pair_release(struct tazu_rsa_key_pair *key_pair);

/* Key size in bytes. */
size_t tazu_rsa_key_pair_block_length(const struct tazu_rsa_key_pair *key_pair);
size_t tazu_rsa_key_pair_signature_length(const struct tazu_rsa_key_pair *key_pair);

/* The largest plaintext |algorithm| can encrypt with this key; 0 for an unknown algorithm. */
size_t tazu_rsa_key_pair_max_encrypt_plaintext_size(
    const struct tazu_rsa_key_pair *key_pair, enum tazu_rsa_encryption_algorithm algorithm);

/* Appends the ciphertext (one block) without growing |out|: TAZU_ERROR_SHORT_BUFFER when it does not fit,
 * TAZU_ERROR_CAL_BUFFER_TOO_LARGE_FOR_ALGORITHM for a plaintext above the maximum,
 * TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT without a public key. */
int tazu_rsa_key_pair_encrypt(
    const struct tazu_rsa_key_pair *key_pair,
    enum tazu_rsa_encryption_algorithm algorithm,
    struct tazu_byte_cursor plaintext,
    struct tazu_byte_buf *out);

/* Appends the plaintext without growing |out|. A ciphertext that is not one block fails with
 * TAZU_ERROR_INVALID_ARGUMENT; one that does not decrypt with TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED. */
int tazu_rsa_key_pair_decrypt(
    const struct tazu_rsa_key_pair *key_pair,
    enum tazu_rsa_encryption_algorithm algorithm,
    struct tazu_byte_cursor ciphertext,
    struct tazu_byte_buf *out);

/* Appends the signature over |digest| without growing |out|. A digest longer than 32 bytes, or not of the
 * algorithm's digest size, fails with TAZU_ERROR_INVALID_ARGUMENT; an algorithm outside the enumeration is
 * fatal. */
int tazu_rsa_key_pair_sign_message(
    const struct tazu_rsa_key_pair *key_pair,
    enum tazu_rsa_signature_algorithm algorithm,
    struct tazu_byte_cursor digest,
    struct tazu_byte_buf *out);

/* 0 when |signature| is valid; -1 with TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED otherwise. */
int tazu_rsa_key_pair_verify_signature(
    const struct tazu_rsa_key_pair *key_pair,
    enum tazu_rsa_signature_algorithm algorithm,
    struct tazu_byte_cursor digest,
    struct tazu_byte_cursor signature);

/* Initialises |out| (owned, from the pair's allocator) with a copy of the DER the pair was made from;
 * TAZU_ERROR_PLATFORM_NOT_SUPPORTED when it was made from the other kind. */
int tazu_rsa_key_pair_get_public_key(
    const struct tazu_rsa_key_pair *key_pair, enum tazu_rsa_key_export_format format, struct tazu_byte_buf *out);
int tazu_rsa_key_pair_get_private_key(
    const struct tazu_rsa_key_pair *key_pair, enum tazu_rsa_key_export_format format, struct tazu_byte_buf *out);

struct tazu_rsa_private_key_pkcs1 {
    uint32_t version;
    struct tazu_byte_cursor modulus;
    struct tazu_byte_cursor publicExponent;
    struct tazu_byte_cursor privateExponent;
    struct tazu_byte_cursor prime1;
    struct tazu_byte_cursor prime2;
    struct tazu_byte_cursor exponent1;
    struct tazu_byte_cursor exponent2;
    struct tazu_byte_cursor coefficient;
};

struct tazu_rsa_public_key_pkcs1 {
    struct tazu_byte_cursor modulus;
    struct tazu_byte_cursor publicExponent;
};

/* Read a PKCS#1 key from a fresh decoder; the cursors view the decoder's input.
 * TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED for another shape, TAZU_ERROR_CAL_UNSUPPORTED_KEY_FORMAT for a
 * private key version other than 0. */
int tazu_der_decoder_load_private_rsa_pkcs1(struct tazu_der_decoder *decoder, struct tazu_rsa_private_key_pkcs1 *out);
int tazu_der_decoder_load_public_rsa_pkcs1(struct tazu_der_decoder *decoder, struct tazu_rsa_public_key_pkcs1 *out);

/* True for 1024 to 4096 bits in steps of 8; otherwise raises TAZU_ERROR_INVALID_ARGUMENT. */
bool is_valid_rsa_key_size(size_t key_size_in_bits);

#ifdef __cplusplus
}
#endif

#endif
