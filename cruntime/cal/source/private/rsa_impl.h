/*
 * Defines the contract between the generic RSA functions and a backend: a reference-counted pair,
 * a vtable of four operations, and an opaque impl pointer. The generic side checks input sizes and
 * then calls through the vtable.
 */
#ifndef TAZU_CAL_PRIVATE_RSA_IMPL_H
#define TAZU_CAL_PRIVATE_RSA_IMPL_H

#include <tazu/cal/rsa.h>

#include <stdatomic.h>

struct tazu_rsa_key_pair_vtable {
    int (*encrypt)(
        const struct tazu_rsa_key_pair *key_pair,
        enum tazu_rsa_encryption_algorithm algorithm,
        struct tazu_byte_cursor plaintext,
        struct tazu_byte_buf *out);
    int (*decrypt)(
        const struct tazu_rsa_key_pair *key_pair,
        enum tazu_rsa_encryption_algorithm algorithm,
        struct tazu_byte_cursor ciphertext,
        struct tazu_byte_buf *out);
    int (*sign)(
        const struct tazu_rsa_key_pair *key_pair,
        enum tazu_rsa_signature_algorithm algorithm,
        struct tazu_byte_cursor digest,
        struct tazu_byte_buf *out);
    int (*verify)(
        const struct tazu_rsa_key_pair *key_pair,
        enum tazu_rsa_signature_algorithm algorithm,
        struct tazu_byte_cursor digest,
        struct tazu_byte_cursor signature);
};

struct tazu_rsa_key_pair {
    struct tazu_allocator *allocator;
    struct tazu_rsa_key_pair_vtable *vtable;
    atomic_size_t ref_count;
    /* Run when the last reference is released; it must free the backend keys, the DER copies and
       the pair itself. */
    void (*destroy)(struct tazu_rsa_key_pair *key_pair);
    size_t key_size_in_bits;
    /* Only the buffer for the imported half is filled; the other keeps length 0. */
    struct tazu_byte_buf priv;
    struct tazu_byte_buf pub;
    void *impl;
};

/* Zeroes and frees both DER copies. */
void tazu_rsa_key_pair_base_clean_up(struct tazu_rsa_key_pair *key_pair);

#endif
