/*
 * Creates and drives keyed message authentication codes through a vtable, with a replaceable
 * constructor. An HMAC is created with its secret, updated, finalized with optional truncation,
 * and destroyed. tazu_sha256_hmac_compute runs that sequence in one call.
 */
#include <tazu/cal/hmac.h>

#include <tazu/common/assert.h>

#include <openssl/crypto.h>

#define SCRATCH_DIGEST_SIZE 128

static tazu_hmac_new_fn *s_sha256_hmac_new_fn = tazu_sha256_hmac_default_new;

struct tazu_hmac *tazu_sha256_hmac_new(struct tazu_allocator *allocator, const struct tazu_byte_cursor *secret) {
    return s_sha256_hmac_new_fn(allocator, secret);
}

/* NULL restores the default. The pointer has no lock, so replace it before other threads create
   HMACs. */
void tazu_set_sha256_hmac_new_fn(tazu_hmac_new_fn *fn) {
    s_sha256_hmac_new_fn = fn != NULL ? fn : tazu_sha256_hmac_default_new;
}

void tazu_hmac_destroy(struct tazu_hmac *hmac) {
    if (hmac != NULL) {
        hmac->vtable->destroy(hmac);
    }
}

int tazu_hmac_update(struct tazu_hmac *hmac, const struct tazu_byte_cursor *to_hmac) {
    return hmac->vtable->update(hmac, to_hmac);
}

int tazu_hmac_finalize(struct tazu_hmac *hmac, struct tazu_byte_buf *output, size_t truncate_to) {
    if (truncate_to == 0 || truncate_to >= hmac->digest_size) {
        return hmac->vtable->finalize(hmac, output);
    }
    /* A short output is refused before finalize runs, so the HMAC is still unfinished at this
       point. */
    if (output->capacity - output->len < truncate_to) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    TAZU_FATAL_ASSERT(hmac->digest_size <= SCRATCH_DIGEST_SIZE);
    /* Holds the full code while just its first truncate_to bytes are copied out: for 16 of 32, the
       other 16 stay here and are wiped below. */
    uint8_t scratch[SCRATCH_DIGEST_SIZE] = {0};
    struct tazu_byte_buf scratch_buf = tazu_byte_buf_from_empty_array(scratch, sizeof(scratch));
    int result = hmac->vtable->finalize(hmac, &scratch_buf);
    if (result == TAZU_OP_SUCCESS) {
        tazu_byte_buf_write(output, scratch, truncate_to);
    }
    OPENSSL_cleanse(scratch, sizeof(scratch));
    return result;
}

int tazu_sha256_hmac_compute(
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *secret,
    const struct tazu_byte_cursor *to_hmac,
    struct tazu_byte_buf *output,
    size_t truncate_to) {
    struct tazu_hmac *hmac = tazu_sha256_hmac_new(allocator, secret);
    if (hmac == NULL) {
        return TAZU_OP_ERR;
    }
    int result = TAZU_OP_ERR;
    if (tazu_hmac_update(hmac, to_hmac)) {
        goto done;
    }
    if (tazu_hmac_finalize(hmac, output, truncate_to)) {
        goto done;
    }
    result = TAZU_OP_SUCCESS;
done:
    tazu_hmac_destroy(hmac);
    return result;
}
