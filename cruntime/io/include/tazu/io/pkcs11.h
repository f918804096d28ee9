#ifndef TAZU_IO_PKCS11_H
#define TAZU_IO_PKCS11_H

/* PKCS#11 (Cryptoki 2.20+) modules loaded at run time: tokens, sessions, private keys that never leave the token,
 * and a key-operation handler that signs and decrypts with them for TLS. */

#include <tazu/common/byte_buf.h>
#include <tazu/common/string.h>
#include <tazu/io/tls_channel_handler.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_pkcs11_lib;

enum tazu_pkcs11_lib_behavior {
    TAZU_PKCS11_LIB_DEFAULT_BEHAVIOR = 0,
    TAZU_PKCS11_LIB_OMIT_INITIALIZE = 1,
    TAZU_PKCS11_LIB_STRICT_INITIALIZE_FINALIZE = 2,
};

struct tazu_pkcs11_lib_options {
    struct tazu_byte_cursor filename; /* empty: the running program's own PKCS#11 functions */
    enum tazu_pkcs11_lib_behavior initialize_finalize_behavior;
};

/* The standard's handles, as unsigned longs. */
typedef unsigned long tazu_pkcs11_ulong;

struct tazu_pkcs11_lib *
tazu_pkcs11_lib_new(struct tazu_allocator *allocator, const struct tazu_pkcs11_lib_options *options);
struct tazu_pkcs11_lib *tazu_pkcs11_lib_acquire(struct tazu_pkcs11_lib *pkcs11_lib);
void tazu_pkcs11_lib_release(struct tazu_pkcs11_lib *pkcs11_lib);
/* A CK_FUNCTION_LIST_PTR. */
void *tazu_pkcs11_lib_get_function_list(struct tazu_pkcs11_lib *pkcs11_lib);

int tazu_pkcs11_lib_find_slot_with_token(
    struct tazu_pkcs11_lib *pkcs11_lib,
    const uint64_t *match_slot_id,
    const struct tazu_string *match_token_label,
    tazu_pkcs11_ulong *out_slot_id);
int tazu_pkcs11_lib_open_session(
    struct tazu_pkcs11_lib *pkcs11_lib, tazu_pkcs11_ulong slot_id, tazu_pkcs11_ulong *out_session_handle);
void tazu_pkcs11_lib_close_session(struct tazu_pkcs11_lib *pkcs11_lib, tazu_pkcs11_ulong session_handle);
int tazu_pkcs11_lib_login_user(
    struct tazu_pkcs11_lib *pkcs11_lib, tazu_pkcs11_ulong session_handle, const struct tazu_string *optional_user_pin);
int tazu_pkcs11_lib_find_private_key(
    struct tazu_pkcs11_lib *pkcs11_lib,
    tazu_pkcs11_ulong session_handle,
    const struct tazu_string *match_label,
    tazu_pkcs11_ulong *out_key_handle,
    tazu_pkcs11_ulong *out_key_type);
int tazu_pkcs11_lib_decrypt(
    struct tazu_pkcs11_lib *pkcs11_lib,
    tazu_pkcs11_ulong session_handle,
    tazu_pkcs11_ulong key_handle,
    tazu_pkcs11_ulong key_type,
    struct tazu_byte_cursor encrypted_input,
    struct tazu_allocator *allocator,
    struct tazu_byte_buf *out_data);
/* RSA keys: PKCS#1 v1.5 over the DigestInfo of |digest|; EC keys: ECDSA, DER-encoded. */
int tazu_pkcs11_lib_sign(
    struct tazu_pkcs11_lib *pkcs11_lib,
    tazu_pkcs11_ulong session_handle,
    tazu_pkcs11_ulong key_handle,
    tazu_pkcs11_ulong key_type,
    struct tazu_byte_cursor digest_data,
    struct tazu_allocator *allocator,
    enum tazu_tls_hash_algorithm digest_alg,
    enum tazu_tls_signature_algorithm signature_alg,
    struct tazu_byte_buf *out_signature);

int tazu_get_prefix_to_rsa_sig(enum tazu_tls_hash_algorithm digest_alg, struct tazu_byte_cursor *out_prefix);
/* DER INTEGER of a big-endian unsigned number, appended to |buffer| (no growth). */
int tazu_pkcs11_asn1_enc_ubigint(struct tazu_byte_buf *const buffer, struct tazu_byte_cursor bigint);
const char *tazu_pkcs11_ckr_str(tazu_pkcs11_ulong rv);

/* A key-operation handler signing and decrypting with one private key of one token. Empty cursors mean "none";
 * the PIN copy is wiped once login was tried. */
struct tazu_custom_key_op_handler *tazu_pkcs11_tls_op_handler_new(
    struct tazu_allocator *allocator,
    struct tazu_pkcs11_lib *pkcs11_lib,
    const struct tazu_byte_cursor *user_pin,
    const struct tazu_byte_cursor *match_token_label,
    const struct tazu_byte_cursor *match_private_key_label,
    const uint64_t *match_slot_id);

#ifdef __cplusplus
}
#endif

#endif
