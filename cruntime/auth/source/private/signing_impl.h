#ifndef TAZU_AUTH_SIGNING_IMPL_H
#define TAZU_AUTH_SIGNING_IMPL_H

/* One signing operation's state and the steps that fill it: canonical request, string to sign, authorization
 * value (canonical_request.c builds them; signing.c owns the state). Used by the signing entry and by SigV4a
 * verification. */

#include <tazu/auth/signing.h>
#include <tazu/auth/signing_result.h>

#include <tazu/common/byte_buf.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_credentials;
struct tazu_signable;

struct tazu_signing_state_tazu {
    struct tazu_allocator *allocator;
    const struct tazu_signable *signable;
    tazu_signing_complete_fn *on_complete;
    void *userdata;

    /* A copy whose region, service and signed-body cursors point into |config_string_buffer|; holds references on
     * the credentials and the provider. */
    struct tazu_signing_config_tazu config;
    struct tazu_byte_buf config_string_buffer;

    struct tazu_signing_result result;
    int error_code;

    struct tazu_byte_buf canonical_request;
    struct tazu_byte_buf string_to_sign;
    struct tazu_byte_buf signed_headers;
    struct tazu_byte_buf canonical_header_block;
    struct tazu_byte_buf payload_hash;
    struct tazu_byte_buf credential_scope;
    struct tazu_byte_buf access_credential_scope;
    struct tazu_byte_buf date;
    struct tazu_byte_buf signature;
    struct tazu_byte_buf string_to_sign_payload;
    struct tazu_byte_buf scratch_buf;

    char expiration_array[32];
};

/* Runs the configuration check first; NULL with its error. */
struct tazu_signing_state_tazu *tazu_signing_state_new(
    struct tazu_allocator *allocator,
    const struct tazu_signing_config_tazu *config,
    const struct tazu_signable *signable,
    tazu_signing_complete_fn *on_complete,
    void *userdata);
void tazu_signing_state_destroy(struct tazu_signing_state_tazu *state);

/* Replaces the state's credentials (a reference is taken, the old one dropped). */
void tazu_signing_state_set_credentials(
    struct tazu_signing_state_tazu *state, const struct tazu_credentials *credentials);

int tazu_signing_build_canonical_request(struct tazu_signing_state_tazu *state);
int tazu_signing_build_string_to_sign(struct tazu_signing_state_tazu *state);
int tazu_signing_build_authorization_value(struct tazu_signing_state_tazu *state);

/* The canonical request with the values of session-token headers and query parameters replaced, for log lines. */
int tazu_signing_append_masked_canonical_request(
    struct tazu_byte_cursor canonical_request, struct tazu_byte_buf *out_masked);

/* Built once by the library's initialisation. */
int tazu_signing_init_signing_tables(struct tazu_allocator *allocator);
void tazu_signing_clean_up_signing_tables(void);

/* Constant time over equal-length big-endian numbers: |*comparison_result| is -1, 0 or 1;
 * different lengths: TAZU_ERROR_INVALID_ARGUMENT. */
int tazu_be_bytes_compare_constant_time(
    const struct tazu_byte_buf *lhs_raw_be_bigint,
    const struct tazu_byte_buf *rhs_raw_be_bigint,
    int *comparison_result);
/* Adds one in place, wrapping to zero. */
void tazu_be_bytes_add_one_constant_time(struct tazu_byte_buf *raw_be_bigint);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_AUTH_SIGNING_IMPL_H */
