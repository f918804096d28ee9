#ifndef TAZU_CAL_SYMMETRIC_CIPHER_H
#define TAZU_CAL_SYMMETRIC_CIPHER_H

#include <tazu/cal/cal.h>
#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAZU_AES_256_CIPHER_BLOCK_SIZE 16
#define TAZU_AES_256_KEY_BIT_LEN 256
#define TAZU_AES_256_KEY_BYTE_LEN (TAZU_AES_256_KEY_BIT_LEN / 8)
#define TAZU_AES_GCM_IV_LEN 12
#define TAZU_AES_GCM_TAG_LEN 16

enum tazu_symmetric_cipher_state {
    TAZU_SYMMETRIC_CIPHER_READY = 0,
    TAZU_SYMMETRIC_CIPHER_FINALIZED = 1,
    TAZU_SYMMETRIC_CIPHER_ERROR = 2,
};

struct tazu_symmetric_cipher;

struct tazu_symmetric_cipher_vtable {
    const char *alg_name;
    const char *provider;
    void (*destroy)(struct tazu_symmetric_cipher *cipher);
    int (*reset)(struct tazu_symmetric_cipher *cipher);
    int (*encrypt)(struct tazu_symmetric_cipher *cipher, struct tazu_byte_cursor input, struct tazu_byte_buf *out);
    int (*decrypt)(struct tazu_symmetric_cipher *cipher, struct tazu_byte_cursor input, struct tazu_byte_buf *out);
    int (*finalize_encryption)(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out);
    int (*finalize_decryption)(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out);
};

struct tazu_symmetric_cipher {
    struct tazu_allocator *allocator;
    struct tazu_symmetric_cipher_vtable *vtable;
    struct tazu_byte_buf iv;
    struct tazu_byte_buf key;
    struct tazu_byte_buf aad;
    struct tazu_byte_buf tag;
    size_t block_size;
    size_t key_length_bits;
    int state;
    void *impl;
};

/* AES-256 in CBC mode with PKCS#7 padding. |key| must be 32 bytes
 * (TAZU_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM) and |iv| 16 bytes
 * (TAZU_ERROR_CAL_INVALID_CIPHER_MATERIAL_SIZE_FOR_ALGORITHM); either may be NULL to have random material
 * generated. Both are copied. NULL on failure. */
struct tazu_symmetric_cipher *tazu_aes_cbc_256_new(
    struct tazu_allocator *allocator, const struct tazu_byte_cursor *key, const struct tazu_byte_cursor *iv);

/* AES-256 in CTR mode with a big-endian 128-bit counter block. A generated iv is 12 random bytes and the
 * counter value 1. */
struct tazu_symmetric_cipher *tazu_aes_ctr_256_new(
    struct tazu_allocator *allocator, const struct tazu_byte_cursor *key, const struct tazu_byte_cursor *iv);

/* AES-256-GCM with a 12-byte iv and optional additional authenticated data (copied). Finalizing an
 * encryption stores the 16-byte tag (tazu_symmetric_cipher_get_tag); a decryption needs the expected tag
 * (tazu_symmetric_cipher_set_tag) before it is finalized, and finalizing then fails with
 * TAZU_ERROR_CAL_SIGNATURE_VALIDATION_FAILED when tag, aad or ciphertext do not authenticate. Plaintext
 * produced by decrypt calls is unauthenticated until that finalize succeeds. */
struct tazu_symmetric_cipher *tazu_aes_gcm_256_new(
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *key,
    const struct tazu_byte_cursor *iv,
    const struct tazu_byte_cursor *aad);

/* AES-256 key wrap (RFC 3394, default initial value) over the whole message: encrypt and decrypt only
 * collect input, the finalize calls wrap or unwrap it. */
struct tazu_symmetric_cipher *
tazu_aes_keywrap_256_new(struct tazu_allocator *allocator, const struct tazu_byte_cursor *key);

/* NULL is ignored. Key material is zeroed before it is released. */
void tazu_symmetric_cipher_destroy(struct tazu_symmetric_cipher *cipher);

/* Append the output to |out|, growing it when it has an allocator (TAZU_ERROR_SHORT_BUFFER when it cannot
 * grow). TAZU_ERROR_INVALID_STATE outside the ready state; TAZU_ERROR_CAL_BUFFER_TOO_LARGE_FOR_ALGORITHM for
 * inputs above INT32_MAX minus the block size. */
int tazu_symmetric_cipher_encrypt(
    struct tazu_symmetric_cipher *cipher, struct tazu_byte_cursor to_encrypt, struct tazu_byte_buf *out);
int tazu_symmetric_cipher_decrypt(
    struct tazu_symmetric_cipher *cipher, struct tazu_byte_cursor to_decrypt, struct tazu_byte_buf *out);
int tazu_symmetric_cipher_finalize_encryption(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out);
int tazu_symmetric_cipher_finalize_decryption(struct tazu_symmetric_cipher *cipher, struct tazu_byte_buf *out);

/* Starts over with the stored key and iv; the state becomes ready on success. */
int tazu_symmetric_cipher_reset(struct tazu_symmetric_cipher *cipher);

/* Views of the stored material, valid until the cipher changes or is destroyed. */
struct tazu_byte_cursor tazu_symmetric_cipher_get_initialization_vector(const struct tazu_symmetric_cipher *cipher);
struct tazu_byte_cursor tazu_symmetric_cipher_get_key(const struct tazu_symmetric_cipher *cipher);
struct tazu_byte_cursor tazu_symmetric_cipher_get_tag(const struct tazu_symmetric_cipher *cipher);

/* Replaces the tag with a copy of |tag|; the old one is zeroed and released. */
void tazu_symmetric_cipher_set_tag(struct tazu_symmetric_cipher *cipher, struct tazu_byte_cursor tag);

bool tazu_symmetric_cipher_is_good(const struct tazu_symmetric_cipher *cipher);
int tazu_symmetric_cipher_get_state(const struct tazu_symmetric_cipher *cipher);

/* Appends |len_bytes| random bytes (counter mode: len_bytes - 4 random bytes and the big-endian value 1)
 * without growing |out|. Running out of room or of randomness is fatal. */
void tazu_symmetric_cipher_generate_initialization_vector(
    size_t len_bytes, bool is_counter_mode, struct tazu_byte_buf *out);
void tazu_symmetric_cipher_generate_key(size_t len_bytes, struct tazu_byte_buf *out);

/* Grows |buf| by |size| bytes when fewer than |size| are free. */
int tazu_symmetric_cipher_try_ensure_sufficient_buffer_space(struct tazu_byte_buf *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
