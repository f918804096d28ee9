/*
 * Implements RSA encryption, decryption, signing and verification on OpenSSL EVP_PKEY objects, and
 * builds key pairs from PKCS#1 DER. Construction checks the DER with the strict reader, imports
 * it, checks the modulus size and fills a reference-counted pair whose vtable leads back to the
 * operations here. Each operation first obtains its half of the key from s_key_for_operation, then
 * sets up a short-lived context with the padding and digest of the chosen algorithm. Results are
 * appended to the caller's buffer, whose length moves only on success.
 */
#include <tazu/cal/rsa.h>

#include "private/libcrypto.h"
#include "private/rsa_impl.h"
#include <tazu/common/logging.h>

#include <tazu/cal/der.h>
#include <tazu/common/assert.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <limits.h>

/* The generic pair and the libcrypto keys share one allocation. For a private key both pointers
   name the same EVP_PKEY, each holding its own reference; for a public key priv_key stays NULL. */
struct libcrypto_rsa {
    struct tazu_rsa_key_pair pair;
    EVP_PKEY *priv_key;
    EVP_PKEY *pub_key;
};

/* Logs the libcrypto failure of |function| and raises |error|. */
static int s_raise_logged(const struct tazu_rsa_key_pair *pair, const char *function, int error) {
    /* Peeked rather than popped, and read before tazu_libcrypto_raise, which drops the error
       queue. A code of 0 means libcrypto queued nothing, and the description is then logged as an
       empty string. */
    unsigned long code = ERR_peek_last_error();
    char description[128] = {0};
    if (code != 0) {
        ERR_error_string_n(code, description, sizeof(description));
    }
    TAZU_LOGF_ERROR(
        TAZU_LS_CAL_RSA,
        "id=%p: %s() failed. OpenSSL error:%lu(%s) tazu_error:%s",
        (void *)pair,
        function,
        code,
        description,
        tazu_error_name(error));
    return tazu_libcrypto_raise(error);
}

static void s_destroy(struct tazu_rsa_key_pair *pair) {
    struct libcrypto_rsa *impl = pair->impl;
    /* Each free drops one reference, so a key shared by both fields goes away with the second
       call. A public-only pair passes NULL here, which is ignored. */
    EVP_PKEY_free(impl->priv_key);
    EVP_PKEY_free(impl->pub_key);
    /* Must come before the release below, because pair lies inside impl and its DER copies are
       reached through it. */
    tazu_rsa_key_pair_base_clean_up(pair);
    tazu_mem_release(pair->allocator, impl);
}

static const EVP_MD *s_oaep_md(enum tazu_rsa_encryption_algorithm algorithm) {
    /* Anything other than OAEP_SHA256 gets SHA-512, so callers must have dealt with PKCS1_5 and
       out-of-range values beforehand. */
    return algorithm == TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA256 ? EVP_sha256() : EVP_sha512();
}

/* What each operation checks before it touches libcrypto: the half of the key it needs, an algorithm of its enumeration
 * (|last_algorithm| is the enumeration's last), and, when |out| is given, room there for one block. Returns that half
 * of the key, or NULL with the error raised. */
static EVP_PKEY *s_key_for_operation(
    const struct tazu_rsa_key_pair *pair,
    bool needs_private,
    const char *operation,
    unsigned algorithm,
    unsigned last_algorithm,
    const struct tazu_byte_buf *out) {
    const struct libcrypto_rsa *impl = pair->impl;
    EVP_PKEY *key = needs_private ? impl->priv_key : impl->pub_key;
    if (key == NULL) {
        TAZU_LOGF_ERROR(
            TAZU_LS_CAL_RSA,
            "id=%p: RSA Key Pair is missing %s Key required for %s operation.",
            (void *)pair,
            needs_private ? "Private" : "Public",
            operation);
        tazu_raise_error(TAZU_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT);
        return NULL;
    }
    /* The algorithm arrives as unsigned, so a negative enum value becomes a large number and is
       refused here too. */
    if (algorithm > last_algorithm) {
        TAZU_LOGF_ERROR(TAZU_LS_CAL_RSA, "id=%p: Algo is not supported for this operation", (void *)pair);
        tazu_raise_error(TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM);
        return NULL;
    }
    /* Ciphertexts and signatures fill a whole block, whatever the input length. A 2048-bit key
       therefore needs 256 free bytes in out. */
    if (out != NULL && out->capacity - out->len < tazu_rsa_key_pair_block_length(pair)) {
        tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
        return NULL;
    }
    return key;
}

/* A context over |key| made ready by |init| (EVP_PKEY_encrypt_init and its siblings); NULL when either step fails. */
static EVP_PKEY_CTX *s_new_context(EVP_PKEY *key, int (*init)(EVP_PKEY_CTX *)) {
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(NULL, key, NULL);
    /* The context is freed here when init fails, so callers have nothing to release on NULL. */
    if (ctx != NULL && init(ctx) != 1) {
        EVP_PKEY_CTX_free(ctx);
        ctx = NULL;
    }
    return ctx;
}

static int s_set_encryption_padding(EVP_PKEY_CTX *ctx, enum tazu_rsa_encryption_algorithm algorithm) {
    if (algorithm == TAZU_CAL_RSA_ENCRYPTION_PKCS1_5) {
        return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 ? TAZU_OP_SUCCESS : TAZU_OP_ERR;
    }
    /* The padding mode has to be set first, because the OAEP digest setter is valid only under
       OAEP padding. The mask function gets the same digest explicitly; both peers must agree on
       the two digests or decryption fails. */
    if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx, s_oaep_md(algorithm)) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, s_oaep_md(algorithm)) <= 0) {
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

static int s_encrypt(
    const struct tazu_rsa_key_pair *pair,
    enum tazu_rsa_encryption_algorithm algorithm,
    struct tazu_byte_cursor plaintext,
    struct tazu_byte_buf *out) {
    EVP_PKEY *key = s_key_for_operation(pair, false, "encrypt", algorithm, TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA512, out);
    if (key == NULL) {
        return TAZU_OP_ERR;
    }
    int result = TAZU_OP_ERR;
    /* On input this tells libcrypto how much room it has; on success it holds the number of bytes
       produced. s_key_for_operation has already made sure that out has this much left. */
    size_t written = tazu_rsa_key_pair_block_length(pair);
    EVP_PKEY_CTX *ctx = s_new_context(key, EVP_PKEY_encrypt_init);
    /* The order matters: a NULL context stops the chain before it is used, and padding is fixed
       before any data is processed. A failure in any of the three steps is logged under the name
       EVP_PKEY_encrypt. */
    if (ctx == NULL || s_set_encryption_padding(ctx, algorithm) ||
        EVP_PKEY_encrypt(ctx, out->buffer + out->len, &written, plaintext.ptr, plaintext.len) != 1) {
        s_raise_logged(pair, "EVP_PKEY_encrypt", TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
        goto done;
    }
    out->len += written;
    result = TAZU_OP_SUCCESS;
done:
    /* Reached with ctx NULL when the context could not be made; the free then does nothing. */
    EVP_PKEY_CTX_free(ctx);
    return result;
}

static int s_decrypt(
    const struct tazu_rsa_key_pair *pair,
    enum tazu_rsa_encryption_algorithm algorithm,
    struct tazu_byte_cursor ciphertext,
    struct tazu_byte_buf *out) {
    /* NULL is passed for out because the plaintext is shorter than a block, and demanding a full
       block of room would refuse buffers that are large enough. The append below does the real
       capacity check. */
    EVP_PKEY *key = s_key_for_operation(pair, true, "decrypt", algorithm, TAZU_CAL_RSA_ENCRYPTION_OAEP_SHA512, NULL);
    if (key == NULL) {
        return TAZU_OP_ERR;
    }
    /* Decrypted into a block of our own, which is wiped, so that |out| only ever sees a whole plaintext. */
    size_t block = tazu_rsa_key_pair_block_length(pair);
    int result = TAZU_OP_ERR;
    /* A full block is needed although the plaintext is shorter, since libcrypto may require room
       for the largest possible result. */
    uint8_t *plaintext = tazu_mem_acquire(pair->allocator, block);
    size_t written = block;
    EVP_PKEY_CTX *ctx = s_new_context(key, EVP_PKEY_decrypt_init);
    if (ctx == NULL || s_set_encryption_padding(ctx, algorithm) ||
        EVP_PKEY_decrypt(ctx, plaintext, &written, ciphertext.ptr, ciphertext.len) != 1) {
        s_raise_logged(pair, "EVP_PKEY_decrypt", TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
        goto done;
    }
    /* Only the first written bytes are plaintext. If they do not fit, the error becomes
       TAZU_ERROR_SHORT_BUFFER whatever the append itself raised. */
    if (tazu_byte_buf_append(out, &(struct tazu_byte_cursor){.len = written, .ptr = plaintext})) {
        tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
        goto done;
    }
    result = TAZU_OP_SUCCESS;
done:
    EVP_PKEY_CTX_free(ctx);
    /* Runs on success and failure alike, and covers the whole block rather than just written,
       because a failed decryption can leave partial data behind. It has to precede the release. */
    OPENSSL_cleanse(plaintext, block);
    tazu_mem_release(pair->allocator, plaintext);
    return result;
}

/* A context over |key| for |algorithm| and a digest of |digest_len| bytes, made ready by |init|; NULL with the error
 * raised. */
static EVP_PKEY_CTX *s_new_signature_context(
    const struct tazu_rsa_key_pair *pair,
    EVP_PKEY *key,
    int (*init)(EVP_PKEY_CTX *),
    const char *init_name,
    enum tazu_rsa_signature_algorithm algorithm,
    size_t digest_len) {
    EVP_PKEY_CTX *ctx = s_new_context(key, init);
    if (ctx == NULL) {
        s_raise_logged(pair, init_name, TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
        return NULL;
    }
    /* The digest follows from the algorithm: SHA-1 for PKCS1_5_SHA1 and SHA-256 for the other two.
       Values outside the enumeration were refused by s_key_for_operation. */
    const EVP_MD *md = algorithm == TAZU_CAL_RSA_SIGNATURE_PKCS1_5_SHA1 ? EVP_sha1() : EVP_sha256();
    int padding = algorithm == TAZU_CAL_RSA_SIGNATURE_PSS_SHA256 ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING;
    /* The caller supplies a finished hash, so its length must match exactly: 20 bytes for SHA-1,
       32 for SHA-256. A 20-byte digest with a SHA-256 algorithm is an argument error, not a
       libcrypto failure. For PSS the salt length is tied to the digest, giving 32 bytes, and
       signer and verifier share this setup. */
    if (digest_len != (size_t)EVP_MD_get_size(md)) {
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    } else if (EVP_PKEY_CTX_set_rsa_padding(ctx, padding) <= 0 || EVP_PKEY_CTX_set_signature_md(ctx, md) <= 0) {
        s_raise_logged(pair, "EVP_PKEY_CTX_set_rsa_padding", TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
    } else if (
        padding == RSA_PKCS1_PSS_PADDING && (EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, RSA_PSS_SALTLEN_DIGEST) <= 0 ||
                                             EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, md) <= 0)) {
        s_raise_logged(pair, "EVP_PKEY_CTX_set_rsa_pss_saltlen", TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
    } else {
        return ctx;
    }
    /* Every failing branch above has raised its error and falls through to here, so the context is
       released in one place. */
    EVP_PKEY_CTX_free(ctx);
    return NULL;
}

static int s_sign(
    const struct tazu_rsa_key_pair *pair,
    enum tazu_rsa_signature_algorithm algorithm,
    struct tazu_byte_cursor digest,
    struct tazu_byte_buf *out) {
    /* Signing uses the private half and writes one block, so both the key and the room in out are
       checked before a context is made. */
    EVP_PKEY *key = s_key_for_operation(pair, true, "sign", algorithm, TAZU_CAL_RSA_SIGNATURE_PSS_SHA256, out);
    if (key == NULL) {
        return TAZU_OP_ERR;
    }
    EVP_PKEY_CTX *ctx =
        s_new_signature_context(pair, key, EVP_PKEY_sign_init, "EVP_PKEY_sign_init", algorithm, digest.len);
    if (ctx == NULL) {
        return TAZU_OP_ERR;
    }
    int result = TAZU_OP_SUCCESS;
    size_t written = tazu_rsa_key_pair_block_length(pair);
    /* The input is signed as a ready digest; nothing is hashed here. out grows only when the call
       succeeds. */
    if (EVP_PKEY_sign(ctx, out->buffer + out->len, &written, digest.ptr, digest.len) == 1) {
        out->len += written;
    } else {
        result = s_raise_logged(pair, "EVP_PKEY_sign", TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
    }
    EVP_PKEY_CTX_free(ctx);
    return result;
}

static int s_verify(
    const struct tazu_rsa_key_pair *pair,
    enum tazu_rsa_signature_algorithm algorithm,
    struct tazu_byte_cursor digest,
    struct tazu_byte_cursor signature) {
    /* Nothing is written by a verification, so there is no output buffer to check. */
    EVP_PKEY *key = s_key_for_operation(pair, false, "verify", algorithm, TAZU_CAL_RSA_SIGNATURE_PSS_SHA256, NULL);
    if (key == NULL) {
        return TAZU_OP_ERR;
    }
    EVP_PKEY_CTX *ctx =
        s_new_signature_context(pair, key, EVP_PKEY_verify_init, "EVP_PKEY_verify_init", algorithm, digest.len);
    if (ctx == NULL) {
        return TAZU_OP_ERR;
    }
    int result = TAZU_OP_SUCCESS;
    /* Only 1 means a valid signature. A mismatch (0) and an internal error (negative) are both
       reported as TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, so no failure can pass for success. */
    if (EVP_PKEY_verify(ctx, signature.ptr, signature.len, digest.ptr, digest.len) != 1) {
        result = s_raise_logged(pair, "EVP_PKEY_verify", TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED);
    }
    EVP_PKEY_CTX_free(ctx);
    return result;
}

static struct tazu_rsa_key_pair_vtable s_vtable = {
    .encrypt = s_encrypt,
    .decrypt = s_decrypt,
    .sign = s_sign,
    .verify = s_verify,
};

/* Checks |der| with our strict PKCS#1 reader, then hands it to libcrypto. */
static EVP_PKEY *s_import(struct tazu_allocator *allocator, struct tazu_byte_cursor der, bool is_private) {
    struct tazu_der_decoder *decoder = tazu_der_decoder_new(allocator, der);
    if (decoder == NULL) {
        return NULL;
    }
    /* The parsed fields are discarded; only whether the structure was accepted matters. It starts
       as an error and is overwritten by whichever reader runs. */
    int shape = TAZU_OP_ERR;
    if (is_private) {
        struct tazu_rsa_private_key_pkcs1 key;
        shape = tazu_der_decoder_load_private_rsa_pkcs1(decoder, &key);
    } else {
        struct tazu_rsa_public_key_pkcs1 key;
        shape = tazu_der_decoder_load_public_rsa_pkcs1(decoder, &key);
    }
    tazu_der_decoder_destroy(decoder);
    /* d2i takes its length as a long, which is 32 bits on some platforms, so the length is bounded
       before the casts below. */
    if (shape || der.len > LONG_MAX) {
        return NULL;
    }
    /* d2i advances the pointer it is given, so a copy is passed and der.ptr stays usable for the
       comparison that follows. */
    const unsigned char *next = der.ptr;
    EVP_PKEY *pkey = is_private ? d2i_PrivateKey(EVP_PKEY_RSA, NULL, &next, (long)der.len)
                                : d2i_PublicKey(EVP_PKEY_RSA, NULL, &next, (long)der.len);
    /* d2i stops at the end of the structure and ignores what comes after. Requiring next to land
       exactly on the end rejects input with trailing bytes. */
    if (pkey != NULL && next != der.ptr + der.len) {
        EVP_PKEY_free(pkey);
        pkey = NULL;
    }
    if (pkey == NULL) {
        /* No pair exists yet, hence the NULL identity in the log. */
        s_raise_logged(NULL, is_private ? "d2i_PrivateKey" : "d2i_PublicKey", TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
    }
    return pkey;
}

static struct tazu_rsa_key_pair *s_new(struct tazu_allocator *allocator, struct tazu_byte_cursor der, bool is_private) {
    EVP_PKEY *pkey = s_import(allocator, der, is_private);
    if (pkey == NULL) {
        return NULL;
    }
    int block = EVP_PKEY_get_size(pkey);
    /* The size is in bytes: 128 to 512 corresponds to 1024 to 4096 bits. Zero and negative results
       from a failed query are refused by the same test. */
    if (block < 128 || block > 512) {
        /* Clamped so that a negative size is logged as 0 instead of wrapping to a huge unsigned
           number. */
        TAZU_LOGF_ERROR(TAZU_LS_CAL_RSA, "static: Unsupported key size: %zu", (size_t)(block > 0 ? block : 0));
        EVP_PKEY_free(pkey);
        tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
        return NULL;
    }

    struct libcrypto_rsa *impl = tazu_mem_calloc(allocator, 1, sizeof(struct libcrypto_rsa));
    struct tazu_rsa_key_pair *pair = &impl->pair;
    pair->allocator = allocator;
    pair->vtable = &s_vtable;
    pair->destroy = s_destroy;
    atomic_init(&pair->ref_count, 1);
    pair->impl = impl;
    /* Derived from whole bytes, so it is a multiple of 8 and dividing by 8 gives the block length
       back exactly; 256 bytes are stored as 2048 bits. */
    pair->key_size_in_bits = (size_t)block * 8;
    tazu_byte_buf_init_copy_from_cursor(is_private ? &pair->priv : &pair->pub, allocator, der);
    /* A private key carries its public half, so such a pair also encrypts and verifies. */
    impl->pub_key = pkey;
    /* pub_key took over the reference returned by the import. The second field needs one of its
       own, since s_destroy frees both. */
    if (is_private) {
        EVP_PKEY_up_ref(pkey);
        impl->priv_key = pkey;
    }
    return pair;
}

struct tazu_rsa_key_pair *
tazu_rsa_key_pair_new_from_private_key_pkcs1(struct tazu_allocator *allocator, struct tazu_byte_cursor key) {
    return s_new(allocator, key, true);
}

struct tazu_rsa_key_pair *
tazu_rsa_key_pair_new_from_public_key_pkcs1(struct tazu_allocator *allocator, struct tazu_byte_cursor key) {
    return s_new(allocator, key, false);
}
