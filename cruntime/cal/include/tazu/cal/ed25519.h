#ifndef TAZU_CAL_ED25519_H
#define TAZU_CAL_ED25519_H

#include <tazu/cal/cal.h>
#include <tazu/common/byte_buf.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tazu_ed25519_key_export_format {
    /* The raw 32-byte key. */
    TAZU_CAL_ED25519_KEY_EXPORT_RAW = 0,
};

struct tazu_ed25519_key_pair;

/* A new random Ed25519 key pair; the caller releases it. NULL on failure. */
struct tazu_ed25519_key_pair *tazu_ed25519_key_pair_new_generate(struct tazu_allocator *allocator);

struct tazu_ed25519_key_pair *tazu_ed25519_key_pair_acquire(struct tazu_ed25519_key_pair *key_pair);

/* NULL is ignored; the last reference zeroes the private key and frees the pair. */
struct tazu_ed25519_key_pair *tazu_ed25519_key_pair_release(struct tazu_ed25519_key_pair *key_pair);

/* Append the key in |format| without growing |out|: TAZU_ERROR_SHORT_BUFFER when it does not fit,
 * TAZU_ERROR_CAL_UNSUPPORTED_KEY_FORMAT for an unknown format. */
int tazu_ed25519_key_pair_get_public_key(
    const struct tazu_ed25519_key_pair *key_pair,
    enum tazu_ed25519_key_export_format format,
    struct tazu_byte_buf *out);
int tazu_ed25519_key_pair_get_private_key(
    const struct tazu_ed25519_key_pair *key_pair,
    enum tazu_ed25519_key_export_format format,
    struct tazu_byte_buf *out);

size_t tazu_ed25519_key_pair_get_public_key_size(enum tazu_ed25519_key_export_format format);
size_t tazu_ed25519_key_pair_get_private_key_size(enum tazu_ed25519_key_export_format format);

#ifdef __cplusplus
}
#endif

#endif
