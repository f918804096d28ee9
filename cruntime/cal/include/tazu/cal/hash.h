#ifndef TAZU_CAL_HASH_H
#define TAZU_CAL_HASH_H

#include <tazu/cal/cal.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAZU_SHA256_LEN 32
#define TAZU_SHA1_LEN 20
#define TAZU_MD5_LEN 16

struct tazu_hash;

struct tazu_hash_vtable {
    const char *alg_name;
    const char *provider;
    void (*destroy)(struct tazu_hash *hash);
    int (*update)(struct tazu_hash *hash, const struct tazu_byte_cursor *to_hash);
    int (*finalize)(struct tazu_hash *hash, struct tazu_byte_buf *output);
    /* A new digest object in the same state; NULL with the error on failure. May be NULL: no copies. */
    struct tazu_hash *(*copy)(const struct tazu_hash *hash);
};

struct tazu_hash {
    struct tazu_allocator *allocator;
    struct tazu_hash_vtable *vtable;
    size_t digest_size;
    bool good;
    void *impl;
};

typedef struct tazu_hash *(tazu_hash_new_fn)(struct tazu_allocator *allocator);

/* Digest objects through the process-wide constructor slots. NULL with the constructor's error on failure;
 * the caller destroys the object with tazu_hash_destroy. */
struct tazu_hash *tazu_md5_new(struct tazu_allocator *allocator);
struct tazu_hash *tazu_sha1_new(struct tazu_allocator *allocator);
struct tazu_hash *tazu_sha256_new(struct tazu_allocator *allocator);

/* The libcrypto constructors that fill the slots initially. */
struct tazu_hash *tazu_md5_default_new(struct tazu_allocator *allocator);
struct tazu_hash *tazu_sha1_default_new(struct tazu_allocator *allocator);
struct tazu_hash *tazu_sha256_default_new(struct tazu_allocator *allocator);

/* Replace a constructor slot; NULL restores the default. Not locked: set before concurrent use. */
void tazu_set_md5_new_fn(tazu_hash_new_fn *fn);
void tazu_set_sha1_new_fn(tazu_hash_new_fn *fn);
void tazu_set_sha256_new_fn(tazu_hash_new_fn *fn);

void tazu_hash_destroy(struct tazu_hash *hash);

/* A new digest object (owned by the caller, from |hash|'s allocator) in |hash|'s state: both then run apart.
 * NULL with TAZU_ERROR_UNSUPPORTED_OPERATION for an implementation without copies, or with its own error. */
struct tazu_hash *tazu_hash_copy(const struct tazu_hash *hash);

/* Feeds bytes. -1 with TAZU_ERROR_INVALID_STATE once the digest was finalized. */
int tazu_hash_update(struct tazu_hash *hash, const struct tazu_byte_cursor *to_hash);

/* Appends the digest (or its first |truncate_to| bytes when 0 < truncate_to < digest size) without growing
 * |output|: -1 with TAZU_ERROR_SHORT_BUFFER when it does not fit (the digest can then still be finalized),
 * TAZU_ERROR_INVALID_STATE when already finalized. */
int tazu_hash_finalize(struct tazu_hash *hash, struct tazu_byte_buf *output, size_t truncate_to);

/* One-shot digests with the same truncation rule as tazu_hash_finalize. */
int tazu_md5_compute(
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *input,
    struct tazu_byte_buf *output,
    size_t truncate_to);
int tazu_sha1_compute(
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *input,
    struct tazu_byte_buf *output,
    size_t truncate_to);
int tazu_sha256_compute(
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *input,
    struct tazu_byte_buf *output,
    size_t truncate_to);

#ifdef __cplusplus
}
#endif

#endif
