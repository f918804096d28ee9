/*
 * Manages reference-counted Ed25519 key pairs, each wrapping one libcrypto key that holds both
 * halves. Generation hands the caller the first reference, and the last release frees the key.
 * Public and private export share one helper that appends raw bytes to the caller's buffer, and
 * the size functions tell how much room that takes.
 */
#include <tazu/cal/ed25519.h>

#include "private/libcrypto.h"

#include <tazu/common/assert.h>

#include <openssl/evp.h>

#include <stdatomic.h>

#define ED25519_KEY_SIZE 32

struct tazu_ed25519_key_pair {
    struct tazu_allocator *allocator;
    atomic_size_t ref_count;
    /* An EVP_PKEY owned by the pair, freed with the last reference. */
    void *impl;
};

/* The key is generated before the struct is allocated, so a failure leaves nothing to undo. */
struct tazu_ed25519_key_pair *tazu_ed25519_key_pair_new_generate(struct tazu_allocator *allocator) {
    EVP_PKEY *pkey = EVP_PKEY_Q_keygen(NULL, NULL, "ED25519");
    if (pkey == NULL) {
        tazu_libcrypto_raise(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
        return NULL;
    }
    struct tazu_ed25519_key_pair *pair = tazu_mem_calloc(allocator, 1, sizeof(struct tazu_ed25519_key_pair));
    pair->allocator = allocator;
    atomic_init(&pair->ref_count, 1);
    pair->impl = pkey;
    return pair;
}

struct tazu_ed25519_key_pair *tazu_ed25519_key_pair_acquire(struct tazu_ed25519_key_pair *key_pair) {
    if (key_pair != NULL) {
        atomic_fetch_add(&key_pair->ref_count, 1);
    }
    return key_pair;
}

struct tazu_ed25519_key_pair *tazu_ed25519_key_pair_release(struct tazu_ed25519_key_pair *key_pair) {
    if (key_pair == NULL) {
        return NULL;
    }
    /* atomic_fetch_sub returns the count before the decrement, so 1 marks the last holder and just
       one thread sees it. A value of 0 means one release too many. */
    size_t previous = atomic_fetch_sub(&key_pair->ref_count, 1);
    TAZU_FATAL_ASSERT(previous > 0);
    if (previous == 1) {
        /* libcrypto cleanses the private key as it frees it. */
        EVP_PKEY_free(key_pair->impl);
        tazu_mem_release(key_pair->allocator, key_pair);
    }
    return NULL;
}

static int s_export(
    const struct tazu_ed25519_key_pair *key_pair,
    enum tazu_ed25519_key_export_format format,
    struct tazu_byte_buf *out,
    bool is_private) {
    if (format != TAZU_CAL_ED25519_KEY_EXPORT_RAW) {
        return tazu_raise_error(TAZU_ERROR_CAL_UNSUPPORTED_KEY_FORMAT);
    }
    /* Checked before writing: a capacity of 64 with 40 used leaves 24, which is too short. The
       subtraction is unsigned and relies on len not exceeding capacity. */
    if (out->capacity - out->len < ED25519_KEY_SIZE) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    /* Goes in as the room available and comes out as the bytes written. len moves only after
       success. */
    size_t written = ED25519_KEY_SIZE;
    int exported = is_private ? EVP_PKEY_get_raw_private_key(key_pair->impl, out->buffer + out->len, &written)
                              : EVP_PKEY_get_raw_public_key(key_pair->impl, out->buffer + out->len, &written);
    if (exported != 1) {
        return tazu_libcrypto_raise(TAZU_ERROR_CAL_CRYPTO_OPERATION_FAILED);
    }
    out->len += written;
    return TAZU_OP_SUCCESS;
}

int tazu_ed25519_key_pair_get_public_key(
    const struct tazu_ed25519_key_pair *key_pair,
    enum tazu_ed25519_key_export_format format,
    struct tazu_byte_buf *out) {
    return s_export(key_pair, format, out, false);
}

int tazu_ed25519_key_pair_get_private_key(
    const struct tazu_ed25519_key_pair *key_pair,
    enum tazu_ed25519_key_export_format format,
    struct tazu_byte_buf *out) {
    return s_export(key_pair, format, out, true);
}

/* 0 stands for a format that s_export refuses. */
size_t tazu_ed25519_key_pair_get_public_key_size(enum tazu_ed25519_key_export_format format) {
    return format == TAZU_CAL_ED25519_KEY_EXPORT_RAW ? ED25519_KEY_SIZE : 0;
}

size_t tazu_ed25519_key_pair_get_private_key_size(enum tazu_ed25519_key_export_format format) {
    return format == TAZU_CAL_ED25519_KEY_EXPORT_RAW ? ED25519_KEY_SIZE : 0;
}
