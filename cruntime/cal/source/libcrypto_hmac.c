/*
 * Computes HMAC-SHA256 through the EVP_MAC interface of OpenSSL, behind a vtable of destroy,
 * update and finalize. The constructor keys a context with the secret, update feeds it message
 * bytes, and finalize appends the digest to the caller's buffer. The good flag starts true and is
 * cleared by finalize, after which both update and finalize refuse to run.
 */
#include <tazu/cal/hmac.h>

#include "private/libcrypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

struct libcrypto_hmac {
    struct tazu_hmac hmac;
    EVP_MAC_CTX *ctx;
};

static void s_destroy(struct tazu_hmac *hmac) {
    struct libcrypto_hmac *impl = hmac->impl;
    /* Frees and cleanses the keyed state. */
    EVP_MAC_CTX_free(impl->ctx);
    /* The generic object is embedded in impl, so this release ends the life of both; hmac must not
       be touched afterwards. */
    tazu_mem_release(hmac->allocator, impl);
}

static int s_update(struct tazu_hmac *hmac, const struct tazu_byte_cursor *to_hmac) {
    if (!hmac->good) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    struct libcrypto_hmac *impl = hmac->impl;
    /* Empty input succeeds without reaching libcrypto, so a cursor with no address is acceptable
       when its length is 0. */
    if (to_hmac->len > 0 && EVP_MAC_update(impl->ctx, to_hmac->ptr, to_hmac->len) != 1) {
        return tazu_libcrypto_raise(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
    }
    return TAZU_OP_SUCCESS;
}

static int s_finalize(struct tazu_hmac *hmac, struct tazu_byte_buf *output) {
    if (!hmac->good) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    /* Checked before good is cleared, so a caller with too little room can retry with a larger
       buffer. With 64 bytes of capacity and 40 in use, 24 are left and a 32-byte digest is
       refused. */
    if (output->capacity - output->len < hmac->digest_size) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    struct libcrypto_hmac *impl = hmac->impl;
    size_t written = 0;
    /* Cleared before the outcome is known: a failed final call also closes the object. */
    hmac->good = false;
    if (EVP_MAC_final(impl->ctx, output->buffer + output->len, &written, hmac->digest_size) != 1) {
        return tazu_libcrypto_raise(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
    }
    output->len += written;
    return TAZU_OP_SUCCESS;
}

static struct tazu_hmac_vtable s_sha256_hmac_vtable = {
    .alg_name = "SHA256 HMAC",
    .provider = "OpenSSL",
    .destroy = s_destroy,
    .update = s_update,
    .finalize = s_finalize,
};

struct tazu_hmac *
tazu_sha256_hmac_default_new(struct tazu_allocator *allocator, const struct tazu_byte_cursor *secret) {
    struct libcrypto_hmac *impl = tazu_mem_calloc(allocator, 1, sizeof(struct libcrypto_hmac));
    impl->hmac.allocator = allocator;
    impl->hmac.vtable = &s_sha256_hmac_vtable;
    impl->hmac.impl = impl;
    impl->hmac.digest_size = TAZU_SHA256_HMAC_LEN;
    impl->hmac.good = true;

    EVP_MAC *mac = tazu_libcrypto_hmac();
    /* Kept apart from mac to record ownership: only a MAC fetched here is freed here, while the
       shared one belongs to the library. */
    EVP_MAC *fetched = NULL;
    if (mac == NULL) {
        fetched = EVP_MAC_fetch(NULL, "HMAC", NULL);
        mac = fetched;
    }
    if (mac == NULL) {
        tazu_libcrypto_raise(TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM);
        goto on_error;
    }
    impl->ctx = EVP_MAC_CTX_new(mac);
    /* The context holds its own reference to the MAC, so ours can go at once; freeing NULL does
       nothing. */
    EVP_MAC_free(fetched);
    if (impl->ctx == NULL) {
        tazu_libcrypto_raise(TAZU_ERROR_OOM);
        goto on_error;
    }
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, (char *)"SHA256", 0),
        OSSL_PARAM_construct_end(),
    };
    /* libcrypto reads a NULL key as "keep the previous key", so an empty secret still needs an address. */
    static const unsigned char s_empty_key = 0;
    const unsigned char *key = secret->len > 0 ? secret->ptr : &s_empty_key;
    if (EVP_MAC_init(impl->ctx, key, secret->len, params) != 1) {
        tazu_libcrypto_raise(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
        goto on_error;
    }
    return &impl->hmac;

on_error:
    /* ctx is still NULL from the zeroed allocation if the failure came before it was created, and
       freeing NULL is harmless. */
    EVP_MAC_CTX_free(impl->ctx);
    tazu_mem_release(allocator, impl);
    return NULL;
}
