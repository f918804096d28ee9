/*
 * Computes MD5, SHA-1 and SHA-256 digests through libcrypto behind a common hash interface. A
 * constructor pairs a vtable with a digest type in s_new; data then goes in through update, in as
 * many pieces as needed, and finalize appends the digest. The good flag tracks this order: it
 * starts true and finalize clears it, after which update and finalize both raise an invalid-state
 * error.
 */
#include <tazu/cal/hash.h>

#include "private/libcrypto.h"

#include <openssl/evp.h>

/* hash.impl points back to this struct, so the vtable functions can get from the generic hash to
   its context, and one release frees both. */
struct libcrypto_hash {
    struct tazu_hash hash;
    EVP_MD_CTX *ctx;
};

static void s_destroy(struct tazu_hash *hash) {
    struct libcrypto_hash *impl = hash->impl;
    EVP_MD_CTX_free(impl->ctx);
    tazu_mem_release(hash->allocator, impl);
}

static int s_update(struct tazu_hash *hash, const struct tazu_byte_cursor *to_hash) {
    if (!hash->good) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    struct libcrypto_hash *impl = hash->impl;
    /* An empty piece skips libcrypto altogether, so its pointer is not looked at. */
    if (to_hash->len > 0 && EVP_DigestUpdate(impl->ctx, to_hash->ptr, to_hash->len) != 1) {
        return tazu_libcrypto_raise(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
    }
    return TAZU_OP_SUCCESS;
}

static int s_finalize(struct tazu_hash *hash, struct tazu_byte_buf *output) {
    if (!hash->good) {
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    /* Too little room leaves good set and the context untouched, so the caller can try again with
       a larger buffer. */
    if (output->capacity - output->len < hash->digest_size) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    struct libcrypto_hash *impl = hash->impl;
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(impl->ctx, output->buffer + output->len, &written) != 1) {
        /* A failed finalize ends the hash as well, as the state of the context can no longer be
           relied on. */
        hash->good = false;
        return tazu_libcrypto_raise(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
    }
    output->len += written;
    hash->good = false;
    return TAZU_OP_SUCCESS;
}

static struct tazu_hash *s_copy(const struct tazu_hash *hash);

/* The tables differ only in alg_name. The functions are shared because the algorithm is held in
   the EVP context. */
static struct tazu_hash_vtable s_md5_vtable = {
    .alg_name = "MD5",
    .provider = "OpenSSL",
    .destroy = s_destroy,
    .update = s_update,
    .finalize = s_finalize,
    .copy = s_copy};
static struct tazu_hash_vtable s_sha1_vtable = {
    .alg_name = "SHA1",
    .provider = "OpenSSL",
    .destroy = s_destroy,
    .update = s_update,
    .finalize = s_finalize,
    .copy = s_copy};
static struct tazu_hash_vtable s_sha256_vtable = {
    .alg_name = "SHA256",
    .provider = "OpenSSL",
    .destroy = s_destroy,
    .update = s_update,
    .finalize = s_finalize,
    .copy = s_copy};

/* The digest state itself is duplicated (EVP_MD_CTX_copy_ex), so the copy and the original run apart. */
static struct tazu_hash *s_copy(const struct tazu_hash *hash) {
    const struct libcrypto_hash *source = hash->impl;
    struct libcrypto_hash *impl = tazu_mem_calloc(hash->allocator, 1, sizeof(struct libcrypto_hash));
    impl->hash = *hash;
    /* The struct assignment also copied the source's impl pointer. Without this line, destroying
       the copy would free the original. */
    impl->hash.impl = impl;
    impl->ctx = EVP_MD_CTX_new();
    if (impl->ctx == NULL) {
        tazu_libcrypto_raise(TAZU_ERROR_OOM);
        goto on_error;
    }
    if (EVP_MD_CTX_copy_ex(impl->ctx, source->ctx) != 1) {
        tazu_libcrypto_raise(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
        goto on_error;
    }
    return &impl->hash;

on_error:
    /* ctx may be NULL here, which EVP_MD_CTX_free accepts. */
    EVP_MD_CTX_free(impl->ctx);
    tazu_mem_release(hash->allocator, impl);
    return NULL;
}

static struct tazu_hash *s_new(struct tazu_allocator *allocator, struct tazu_hash_vtable *vtable, const EVP_MD *md) {
    struct libcrypto_hash *impl = tazu_mem_calloc(allocator, 1, sizeof(struct libcrypto_hash));
    impl->hash.allocator = allocator;
    impl->hash.vtable = vtable;
    impl->hash.impl = impl;
    impl->hash.good = true;
    impl->ctx = EVP_MD_CTX_new();
    if (impl->ctx == NULL) {
        tazu_libcrypto_raise(TAZU_ERROR_OOM);
        goto on_error;
    }
    /* A NULL md is reported as an unsupported algorithm, the same as a digest that libcrypto
       refuses to start. */
    if (md == NULL || EVP_DigestInit_ex(impl->ctx, md, NULL) != 1) {
        tazu_libcrypto_raise(TAZU_ERROR_CAL_UNSUPPORTED_ALGORITHM);
        goto on_error;
    }
    /* Finalize checks the output's free space against this: 16 bytes for MD5, 20 for SHA-1 and 32
       for SHA-256. */
    impl->hash.digest_size = (size_t)EVP_MD_get_size(md);
    return &impl->hash;

on_error:
    EVP_MD_CTX_free(impl->ctx);
    tazu_mem_release(allocator, impl);
    return NULL;
}

struct tazu_hash *tazu_md5_default_new(struct tazu_allocator *allocator) {
    return s_new(allocator, &s_md5_vtable, tazu_libcrypto_md5());
}

struct tazu_hash *tazu_sha1_default_new(struct tazu_allocator *allocator) {
    return s_new(allocator, &s_sha1_vtable, tazu_libcrypto_sha1());
}

struct tazu_hash *tazu_sha256_default_new(struct tazu_allocator *allocator) {
    return s_new(allocator, &s_sha256_vtable, tazu_libcrypto_sha256());
}
