/*
 * Describes the shape of an elliptic-curve key pair: a reference-counted object whose operations
 * go through a vtable and whose backend state hangs off impl.
 */
#ifndef TAZU_CAL_PRIVATE_ECC_IMPL_H
#define TAZU_CAL_PRIVATE_ECC_IMPL_H

#include <tazu/cal/ecc.h>

#include <stdatomic.h>

struct tazu_ecc_key_pair_vtable {
    void (*destroy)(struct tazu_ecc_key_pair *key_pair);
    int (*derive_pub_key)(struct tazu_ecc_key_pair *key_pair);
    int (*sign_message)(
        const struct tazu_ecc_key_pair *key_pair,
        const struct tazu_byte_cursor *message,
        struct tazu_byte_buf *signature_output);
    int (*verify_signature)(
        const struct tazu_ecc_key_pair *key_pair,
        const struct tazu_byte_cursor *message,
        const struct tazu_byte_cursor *signature);
    size_t (*signature_length)(const struct tazu_ecc_key_pair *key_pair);
};

struct tazu_ecc_key_pair {
    struct tazu_allocator *allocator;
    atomic_size_t ref_count;
    enum tazu_ecc_curve_name curve_name;
    /* 0x04 | X | Y | d; the three views below point into it and are empty when absent. */
    struct tazu_byte_buf key_buf;
    /* With 32-byte coordinates X starts at offset 1, Y at 33 and d at 65, 97 bytes in total. The
       views stop being valid once key_buf is freed. */
    struct tazu_byte_buf pub_x;
    struct tazu_byte_buf pub_y;
    struct tazu_byte_buf priv_d;
    struct tazu_ecc_key_pair_vtable *vtable;
    void *impl;
};

#endif
