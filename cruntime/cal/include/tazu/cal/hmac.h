#ifndef TAZU_CAL_HMAC_H
#define TAZU_CAL_HMAC_H

#include <tazu/cal/cal.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAZU_SHA256_HMAC_LEN 32

struct tazu_hmac;

struct tazu_hmac_vtable {
    const char *alg_name;
    const char *provider;
    void (*destroy)(struct tazu_hmac *hmac);
    int (*update)(struct tazu_hmac *hmac, const struct tazu_byte_cursor *to_hmac);
    int (*finalize)(struct tazu_hmac *hmac, struct tazu_byte_buf *output);
};

struct tazu_hmac {
    struct tazu_allocator *allocator;
    struct tazu_hmac_vtable *vtable;
    size_t digest_size;
    bool good;
    void *impl;
};

typedef struct tazu_hmac *(tazu_hmac_new_fn)(struct tazu_allocator *allocator, const struct tazu_byte_cursor *secret);

/* HMAC-SHA-256 keyed with |secret| (copied; may be empty), through the process-wide constructor slot.
 * NULL with the constructor's error on failure. */
struct tazu_hmac *tazu_sha256_hmac_new(struct tazu_allocator *allocator, const struct tazu_byte_cursor *secret);
struct tazu_hmac *tazu_sha256_hmac_default_new(struct tazu_allocator *allocator, const struct tazu_byte_cursor *secret);

/* Replaces the constructor slot; NULL restores the default. Not locked: set before concurrent use. */
void tazu_set_sha256_hmac_new_fn(tazu_hmac_new_fn *fn);

void tazu_hmac_destroy(struct tazu_hmac *hmac);
int tazu_hmac_update(struct tazu_hmac *hmac, const struct tazu_byte_cursor *to_hmac);

/* Same rules as tazu_hash_finalize. */
int tazu_hmac_finalize(struct tazu_hmac *hmac, struct tazu_byte_buf *output, size_t truncate_to);

int tazu_sha256_hmac_compute(
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *secret,
    const struct tazu_byte_cursor *to_hmac,
    struct tazu_byte_buf *output,
    size_t truncate_to);

#ifdef __cplusplus
}
#endif

#endif
