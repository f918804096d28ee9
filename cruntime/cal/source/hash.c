/*
 * Creates and drives message digests through a vtable, with constructors that can be swapped at
 * run time. The one-shot functions and the plain constructors read the same pointers, so a
 * replacement affects both. A hash is created, updated, finalized and destroyed; s_compute runs
 * that sequence and destroys the hash on failure too.
 */
#include <tazu/cal/hash.h>

#include <tazu/common/assert.h>

#include <openssl/crypto.h>

#define SCRATCH_DIGEST_SIZE 128

/* Plain pointers without a lock: set replacements before other threads create hashes. Passing NULL
   to a setter brings the default back. */
static tazu_hash_new_fn *s_md5_new_fn = tazu_md5_default_new;
static tazu_hash_new_fn *s_sha1_new_fn = tazu_sha1_default_new;
static tazu_hash_new_fn *s_sha256_new_fn = tazu_sha256_default_new;

struct tazu_hash *tazu_md5_new(struct tazu_allocator *allocator) {
    return s_md5_new_fn(allocator);
}

struct tazu_hash *tazu_sha1_new(struct tazu_allocator *allocator) {
    return s_sha1_new_fn(allocator);
}

struct tazu_hash *tazu_sha256_new(struct tazu_allocator *allocator) {
    return s_sha256_new_fn(allocator);
}

void tazu_set_md5_new_fn(tazu_hash_new_fn *fn) {
    s_md5_new_fn = fn != NULL ? fn : tazu_md5_default_new;
}

void tazu_set_sha1_new_fn(tazu_hash_new_fn *fn) {
    s_sha1_new_fn = fn != NULL ? fn : tazu_sha1_default_new;
}

void tazu_set_sha256_new_fn(tazu_hash_new_fn *fn) {
    s_sha256_new_fn = fn != NULL ? fn : tazu_sha256_default_new;
}

void tazu_hash_destroy(struct tazu_hash *hash) {
    if (hash != NULL) {
        hash->vtable->destroy(hash);
    }
}

struct tazu_hash *tazu_hash_copy(const struct tazu_hash *hash) {
    if (hash->vtable->copy == NULL) {
        tazu_raise_error(TAZU_ERROR_UNSUPPORTED_OPERATION);
        return NULL;
    }
    return hash->vtable->copy(hash);
}

int tazu_hash_update(struct tazu_hash *hash, const struct tazu_byte_cursor *to_hash) {
    return hash->vtable->update(hash, to_hash);
}

int tazu_hash_finalize(struct tazu_hash *hash, struct tazu_byte_buf *output, size_t truncate_to) {
    /* Zero means no truncation, and a size at or above the digest's is treated the same. The
       vtable's finalize then writes straight to the output. */
    if (truncate_to == 0 || truncate_to >= hash->digest_size) {
        return hash->vtable->finalize(hash, output);
    }
    /* Checked before finalize is called, so the hash is still unfinished and the caller can try
       again with more room. */
    if (output->capacity - output->len < truncate_to) {
        return tazu_raise_error(TAZU_ERROR_SHORT_BUFFER);
    }
    TAZU_FATAL_ASSERT(hash->digest_size <= SCRATCH_DIGEST_SIZE);
    /* The vtable's finalize produces the whole digest, so it goes to a scratch buffer first. With
       SHA-256 cut to 16, 32 bytes land in scratch and the first 16 are copied. */
    uint8_t scratch[SCRATCH_DIGEST_SIZE] = {0};
    struct tazu_byte_buf scratch_buf = tazu_byte_buf_from_empty_array(scratch, sizeof(scratch));
    int result = hash->vtable->finalize(hash, &scratch_buf);
    if (result == TAZU_OP_SUCCESS) {
        tazu_byte_buf_write(output, scratch, truncate_to);
    }
    /* Not memset, which the compiler may drop for an array that is not read again. */
    OPENSSL_cleanse(scratch, sizeof(scratch));
    return result;
}

static int s_compute(
    tazu_hash_new_fn *new_fn,
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *input,
    struct tazu_byte_buf *output,
    size_t truncate_to) {
    struct tazu_hash *hash = new_fn(allocator);
    if (hash == NULL) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    int result = TAZU_OP_ERR;
    if (tazu_hash_update(hash, input)) {
        goto done;
    }
    if (tazu_hash_finalize(hash, output, truncate_to)) {
        goto done;
    }
    result = TAZU_OP_SUCCESS;
done:
    tazu_hash_destroy(hash);
    return result;
}

int tazu_md5_compute(
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *input,
    struct tazu_byte_buf *output,
    size_t truncate_to) {
    return s_compute(s_md5_new_fn, allocator, input, output, truncate_to);
}

int tazu_sha1_compute(
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *input,
    struct tazu_byte_buf *output,
    size_t truncate_to) {
    return s_compute(s_sha1_new_fn, allocator, input, output, truncate_to);
}

int tazu_sha256_compute(
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *input,
    struct tazu_byte_buf *output,
    size_t truncate_to) {
    return s_compute(s_sha256_new_fn, allocator, input, output, truncate_to);
}
