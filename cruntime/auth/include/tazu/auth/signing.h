#ifndef TAZU_AUTH_SIGNING_H
#define TAZU_AUTH_SIGNING_H

/* The signing entry, the names signing adds to a request, and SigV4a verification. Signing never changes the
 * signable; the caller applies the result. */

#include <tazu/auth/signing_config.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_credentials;
struct tazu_ecc_key_pair;
struct tazu_signable;
struct tazu_signing_result;
struct tazu_string;

extern const struct tazu_string *g_tazu_signing_content_header_name;             /* "x-kexo-content-sha256" */
extern const struct tazu_string *g_tazu_signing_authorization_header_name;       /* "Authorization" */
extern const struct tazu_string *g_tazu_signing_authorization_query_param_name;  /* "X-Kexo-Signature" */
extern const struct tazu_string *g_tazu_signing_algorithm_query_param_name;      /* "X-Kexo-Algorithm" */
extern const struct tazu_string *g_tazu_signing_credential_query_param_name;     /* "X-Kexo-Credential" */
extern const struct tazu_string *g_tazu_signing_date_name;                       /* "X-Kexo-Date" */
extern const struct tazu_string *g_tazu_signing_signed_headers_query_param_name; /* "X-Kexo-SignedHeaders" */
extern const struct tazu_string *g_tazu_signing_security_token_name;             /* "X-Kexo-Security-Token" */
extern const struct tazu_string *g_tazu_signing_stowasession_token_name;         /* "X-Kexo-Stowasession-Token" */
extern const struct tazu_string *g_tazu_signing_expires_query_param_name;        /* "X-Kexo-Expires" */
extern const struct tazu_string *g_tazu_signing_region_set_name;                 /* "X-Kexo-Region-Set" */

/* |result| is NULL on failure and valid only during the call. */
typedef void(tazu_signing_complete_fn)(struct tazu_signing_result *result, int error_code, void *userdata);

/* 0 when signing has completed (explicit credentials: the callback ran already) or has started (a provider was
 * asked); -1 when it did not start, and the callback will not run. |signable| and |config| must outlive the
 * completion. */
int tazu_sign_request_tazu(
    struct tazu_allocator *allocator,
    const struct tazu_signable *signable,
    const struct tazu_signing_config_tazu *config,
    tazu_signing_complete_fn *on_complete,
    void *userdata);

/* The signature cursor without "*" padding at either end. */
struct tazu_byte_cursor tazu_trim_padded_sigv4a_signature(struct tazu_byte_cursor signature);

/* 0 when the hex DER |signature_value| (padding allowed) verifies over SHA-256(|string_to_sign|). */
int tazu_validate_v4a_authorization_value(
    struct tazu_allocator *allocator,
    struct tazu_ecc_key_pair *ecc_key,
    struct tazu_byte_cursor string_to_sign,
    struct tazu_byte_cursor signature_value);

/* 0 when |signable| signed with |config| (SigV4a) yields exactly |expected_canonical_request| and |signature|
 * verifies against the P-256 public key given by its hex coordinates. */
int tazu_verify_sigv4a_signing(
    struct tazu_allocator *allocator,
    const struct tazu_signable *signable,
    const struct tazu_signing_config_tazu *config,
    struct tazu_byte_cursor expected_canonical_request,
    struct tazu_byte_cursor signature,
    struct tazu_byte_cursor ecc_key_pub_x,
    struct tazu_byte_cursor ecc_key_pub_y);

/* The P-256 key derived from access-key credentials (SP 800-108 counter mode over HMAC-SHA-256); NULL with
 * TAZU_ERROR_INVALID_ARGUMENT for missing arguments. */
struct tazu_ecc_key_pair *tazu_ecc_key_pair_new_ecdsa_p256_key_from_tazu_credentials(
    struct tazu_allocator *allocator, const struct tazu_credentials *credentials);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_AUTH_SIGNING_H */
