/*
 * Provides the backend-independent side of RSA key pairs: reference counting, size limits, export
 * of the stored DER and the PKCS#1 readers. The encrypt, decrypt and sign calls check their input
 * here and then go through the pair's vtable, while verify is passed straight on. The readers walk
 * a DER decoder forward one element at a time, so fields must be read in their encoded order.
 * Importing code uses them to check a key's structure.
 */
#include <tazu/cal/rsa.h>

#include "private/rsa_impl.h"
#include <tazu/common/logging.h>

#include <tazu/cal/der.h>
#include <tazu/common/assert.h>

struct tazu_rsa_key_pair *tazu_rsa_key_pair_acquire(struct tazu_rsa_key_pair *key_pair) {
    /* The caller must already hold a reference; otherwise the pair could be destroyed before the
       count goes up. */
    atomic_fetch_add(&key_pair->ref_count, 1);
    return key_pair;
}

struct tazu_rsa_key_pair *tazu_rsa_key_pair_release(struct tazu_rsa_key_pair *key_pair) {
    if (key_pair == NULL) {
        return NULL;
    }
    /* The subtraction returns the count as it was before, so exactly one releasing thread sees 1
       and runs destroy. A previous value of 0 means one release too many and aborts the process. */
    size_t previous = atomic_fetch_sub(&key_pair->ref_count, 1);
    TAZU_FATAL_ASSERT(previous > 0);
    if (previous == 1) {
        key_pair->destroy(key_pair);
    }
    /* Always NULL, so callers can write pair = release(pair) and keep no stale pointer. */
    return NULL;
}

void tazu_rsa_key_pair_base_clean_up(struct tazu_rsa_key_pair *key_pair) {
    /* Cleaned up securely because priv holds the complete private key. */
    tazu_byte_buf_clean_up_secure(&key_pair->priv);
    tazu_byte_buf_clean_up_secure(&key_pair->pub);
}

size_t tazu_rsa_key_pair_block_length(const struct tazu_rsa_key_pair *key_pair) {
    return key_pair->key_size_in_bits / 8;
}

size_t tazu_rsa_key_pair_signature_length(const struct tazu_rsa_key_pair *key_pair) {
    return key_pair->key_size_in_bits / 8;
}

size_t tazu_rsa_key_pair_max_encrypt_plaintext_size(
    const struct tazu_rsa_key_pair *key_pair, enum tazu_rsa_encryption_algorithm algorithm) {
    size_t block = tazu_rsa_key_pair_block_length(key_pair);
    switch (algorithm) {
        case TAZU_CAL_RSA_ENCRYPTION_PKCS1_5:
            /* PKCS#1 v1.5 padding takes at least 11 bytes: a 256-byte block carries up to 245
               bytes of plaintext. */
            return block - 11;
        case TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA256:
            /* OAEP costs two digests plus 2 bytes. For SHA-256 that is 2 * 32 + 2 = 66, leaving
               190 bytes of a 256-byte block. */
            return block - 66;
        case TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA512:
            return block - 130;
        default:
            /* A limit of 0 makes encrypt refuse any non-empty plaintext for an unknown algorithm
               as too large; an empty one goes on to the backend. */
            return 0;
    }
}

int tazu_rsa_key_pair_encrypt(
    const struct tazu_rsa_key_pair *key_pair,
    enum tazu_rsa_encryption_algorithm algorithm,
    struct tazu_byte_cursor plaintext,
    struct tazu_byte_buf *out) {
    if (plaintext.len > tazu_rsa_key_pair_max_encrypt_plaintext_size(key_pair, algorithm)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_CAL_RSA,
            "id=%p: Unexpected buffer size. For RSA, ciphertext must not exceed block size",
            (void *)key_pair);
        return tazu_raise_error(TAZU_ERROR_CAL_BUFFER_TOO_LARGE_FOR_ALGORITHM);
    }
    return key_pair->vtable->encrypt(key_pair, algorithm, plaintext, out);
}

int tazu_rsa_key_pair_decrypt(
    const struct tazu_rsa_key_pair *key_pair,
    enum tazu_rsa_encryption_algorithm algorithm,
    struct tazu_byte_cursor ciphertext,
    struct tazu_byte_buf *out) {
    /* An RSA ciphertext is exactly one block long, so shorter and longer inputs are both refused
       before the backend runs. */
    if (ciphertext.len != tazu_rsa_key_pair_block_length(key_pair)) {
        TAZU_LOGF_ERROR(
            TAZU_LS_CAL_RSA,
            "id=%p: Unexpected buffer size. For RSA, ciphertext is expected to match block size.",
            (void *)key_pair);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    return key_pair->vtable->decrypt(key_pair, algorithm, ciphertext, out);
}

int tazu_rsa_key_pair_sign_message(
    const struct tazu_rsa_key_pair *key_pair,
    enum tazu_rsa_signature_algorithm algorithm,
    struct tazu_byte_cursor digest,
    struct tazu_byte_buf *out) {
    /* An unknown algorithm is treated as a programming error here and aborts, whereas verify
       leaves that check to the backend. */
    TAZU_FATAL_ASSERT(
        algorithm == TAZU_CAL_RSA_SIGNATURE_PKCS1_5_SHA256 || algorithm == TAZU_CAL_RSA_SIGNATURE_PKCS1_5_SHA1 ||
        algorithm == TAZU_CAL_RSA_SIGNATURE_PSS_SHA256);
    /* A coarse upper bound, the size of a SHA-256 digest. It does not compare the length with the
       chosen algorithm, so a backend still has to do that. */
    if (digest.len > 32) {
        TAZU_LOGF_ERROR(
            TAZU_LS_CAL_RSA,
            "id=%p: Unexpected digest size. For RSA, digest length is bound by max size of hash function",
            (void *)key_pair);
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    return key_pair->vtable->sign(key_pair, algorithm, digest, out);
}

int tazu_rsa_key_pair_verify_signature(
    const struct tazu_rsa_key_pair *key_pair,
    enum tazu_rsa_signature_algorithm algorithm,
    struct tazu_byte_cursor digest,
    struct tazu_byte_cursor signature) {
    return key_pair->vtable->verify(key_pair, algorithm, digest, signature);
}

static int
s_copy_der(const struct tazu_rsa_key_pair *key_pair, const struct tazu_byte_buf *der, struct tazu_byte_buf *out) {
    /* An empty buffer means this half was not supplied at import. A pair built from a private key
       stores only priv, so asking it for the public DER ends here. */
    if (der->len == 0) {
        return tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
    }
    /* out is initialised by this call with the pair's allocator, so it should not already own
       memory, and the caller must clean up the copy. */
    return tazu_byte_buf_init_copy(out, key_pair->allocator, der);
}

int tazu_rsa_key_pair_get_public_key(
    const struct tazu_rsa_key_pair *key_pair, enum tazu_rsa_key_export_format format, struct tazu_byte_buf *out) {
    (void)format;
    return s_copy_der(key_pair, &key_pair->pub, out);
}

int tazu_rsa_key_pair_get_private_key(
    const struct tazu_rsa_key_pair *key_pair, enum tazu_rsa_key_export_format format, struct tazu_byte_buf *out) {
    (void)format;
    return s_copy_der(key_pair, &key_pair->priv, out);
}

bool is_valid_rsa_key_size(size_t key_size_in_bits) {
    /* The bounds are inclusive, and the size must be whole bytes: 2048 passes, 2047 does not. */
    if (key_size_in_bits < 1024 || key_size_in_bits > 4096 || key_size_in_bits % 8 != 0) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return false;
    }
    return true;
}

static int s_read_integer(struct tazu_der_decoder *decoder, struct tazu_byte_cursor *out) {
    /* Moves the decoder before testing the type, so the element is consumed even when it is not an
       integer. */
    if (!tazu_der_decoder_next(decoder) || tazu_der_decoder_tlv_type(decoder) != TAZU_DER_INTEGER) {
        return tazu_raise_error(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED);
    }
    return tazu_der_decoder_tlv_unsigned_integer(decoder, out);
}

static int s_read_sequence(struct tazu_der_decoder *decoder, size_t children) {
    if (!tazu_der_decoder_next(decoder) || tazu_der_decoder_tlv_type(decoder) != TAZU_DER_SEQUENCE ||
        tazu_der_decoder_tlv_count(decoder) != children) {
        return tazu_raise_error(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED);
    }
    return TAZU_OP_SUCCESS;
}

int tazu_der_decoder_load_private_rsa_pkcs1(struct tazu_der_decoder *decoder, struct tazu_rsa_private_key_pkcs1 *out) {
    /* Filled locally and copied to out only at the end, so a failed parse leaves out unchanged. */
    struct tazu_rsa_private_key_pkcs1 key = {0};
    struct tazu_byte_cursor version = {0};
    if (!tazu_der_decoder_next(decoder) || tazu_der_decoder_tlv_type(decoder) != TAZU_DER_SEQUENCE) {
        return tazu_raise_error(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED);
    }
    /* Taken while the decoder still stands on the sequence; reading the version moves it on. */
    size_t children = tazu_der_decoder_tlv_count(decoder);
    if (s_read_integer(decoder, &version)) {
        return TAZU_OP_ERR;
    }
    /* Version 1 adds the primes of multi-prime keys. */
    if (version.len != 1 || version.ptr[0] != 0) {
        return tazu_raise_error(TAZU_ERROR_CAL_UNSUPPORTED_KEY_FORMAT);
    }
    /* Nine children are the version and the eight integers below. The test comes after the version
       check so that a multi-prime key, which has a tenth element, is reported as an unsupported
       format and not as malformed. */
    if (children != 9) {
        return tazu_raise_error(TAZU_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED);
    }
    /* Listed in the order PKCS#1 encodes them. Reordering the entries would still parse but put
       values in the wrong fields. */
    struct tazu_byte_cursor *fields[] = {
        &key.modulus,
        &key.publicExponent,
        &key.privateExponent,
        &key.prime1,
        &key.prime2,
        &key.exponent1,
        &key.exponent2,
        &key.coefficient};
    for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
        if (s_read_integer(decoder, fields[i])) {
            return TAZU_OP_ERR;
        }
    }
    key.version = 0;
    *out = key;
    return TAZU_OP_SUCCESS;
}

int tazu_der_decoder_load_public_rsa_pkcs1(struct tazu_der_decoder *decoder, struct tazu_rsa_public_key_pkcs1 *out) {
    struct tazu_rsa_public_key_pkcs1 key = {0};
    /* The calls short-circuit in encoding order: a sequence of two children, then modulus, then
       exponent. Each helper has raised its own error. */
    if (s_read_sequence(decoder, 2) || s_read_integer(decoder, &key.modulus) ||
        s_read_integer(decoder, &key.publicExponent)) {
        return TAZU_OP_ERR;
    }
    *out = key;
    return TAZU_OP_SUCCESS;
}
