#ifndef TAZU_AUTH_CREDENTIALS_H
#define TAZU_AUTH_CREDENTIALS_H

/* Credentials, the immutable reference-counted identity every provider produces and the signer consumes, and the
 * provider interface with the providers that need no I/O (anonymous, static, environment, delegate). */

#include <tazu/common/byte_buf.h>
#include <tazu/common/linked_list.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
#include <atomic>
#define TAZU_AUTH_ATOMIC(T) std::atomic<T>
extern "C" {
#else
#define TAZU_AUTH_ATOMIC(T) _Atomic(T)
#endif

struct tazu_allocator;
struct tazu_string;
struct tazu_ecc_key_pair;
struct tazu_credentials;
struct tazu_credentials_provider;

/* Expiration of credentials that never expire. */
#define TAZU_CREDENTIALS_NEVER_EXPIRES UINT64_MAX

enum tazu_credentials_identity_type {
    TAZU_CREDENTIALS_IDENTITY_ACCESS_KEY = 0,
    TAZU_CREDENTIALS_IDENTITY_TOKEN = 1,
    TAZU_CREDENTIALS_IDENTITY_ANONYMOUS = 2,
    TAZU_CREDENTIALS_IDENTITY_ECC = 3,
};

/* An empty cursor (no pointer or no length) means absent. */
struct tazu_credentials_options {
    struct tazu_byte_cursor access_key_id;
    struct tazu_byte_cursor secret_access_key;
    struct tazu_byte_cursor session_token;
    struct tazu_byte_cursor account_id;
    uint64_t expiration_timepoint_seconds;
};

/* ---- credentials: each constructor returns one reference, or NULL ---- */

/* TAZU_ERROR_INVALID_ARGUMENT when the access key id or the secret access key is empty. */
struct tazu_credentials *tazu_credentials_new(
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor access_key_id_cursor,
    struct tazu_byte_cursor secret_access_key_cursor,
    struct tazu_byte_cursor session_token_cursor,
    uint64_t expiration_timepoint_seconds);
struct tazu_credentials *
tazu_credentials_new_with_options(struct tazu_allocator *allocator, const struct tazu_credentials_options *options);
struct tazu_credentials *tazu_credentials_new_from_string(
    struct tazu_allocator *allocator,
    const struct tazu_string *access_key_id,
    const struct tazu_string *secret_access_key,
    const struct tazu_string *session_token,
    uint64_t expiration_timepoint_seconds);
struct tazu_credentials *tazu_credentials_new_anonymous(struct tazu_allocator *allocator);
/* TAZU_ERROR_INVALID_ARGUMENT when the token has no pointer or no length. */
struct tazu_credentials *tazu_credentials_new_token(
    struct tazu_allocator *allocator, struct tazu_byte_cursor token, uint64_t expiration_timepoint_seconds);
/* Takes one reference on |ecc_key|. An empty access key id or no key logs an error and gives NULL. */
struct tazu_credentials *tazu_credentials_new_ecc(
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor access_key_id,
    struct tazu_ecc_key_pair *ecc_key,
    struct tazu_byte_cursor session_token,
    uint64_t expiration_timepoint_in_seconds);
/* ECC credentials with the P-256 key derived from access-key credentials. */
struct tazu_credentials *tazu_credentials_new_ecc_from_tazu_credentials(
    struct tazu_allocator *allocator, const struct tazu_credentials *credentials);

/* NULL is ignored. The last release wipes the secrets and frees the object. */
void tazu_credentials_acquire(const struct tazu_credentials *credentials);
void tazu_credentials_release(const struct tazu_credentials *credentials);

/* Views into the credentials (empty when the identity has no such part); no copy. */
struct tazu_byte_cursor tazu_credentials_get_access_key_id(const struct tazu_credentials *credentials);
struct tazu_byte_cursor tazu_credentials_get_secret_access_key(const struct tazu_credentials *credentials);
struct tazu_byte_cursor tazu_credentials_get_session_token(const struct tazu_credentials *credentials);
struct tazu_byte_cursor tazu_credentials_get_account_id(const struct tazu_credentials *credentials);
struct tazu_byte_cursor tazu_credentials_get_token(const struct tazu_credentials *credentials);
uint64_t tazu_credentials_get_expiration_timepoint_seconds(const struct tazu_credentials *credentials);
/* No reference added; NULL unless ECC. */
struct tazu_ecc_key_pair *tazu_credentials_get_ecc_key_pair(const struct tazu_credentials *credentials);
bool tazu_credentials_is_anonymous(const struct tazu_credentials *credentials);
enum tazu_credentials_identity_type tazu_credentials_get_identity_type(const struct tazu_credentials *credentials);

/* ---- the provider interface ---- */

/* The credentials are lent for the call: keep them with tazu_credentials_acquire. */
typedef void(tazu_on_get_credentials_callback_fn)(
    struct tazu_credentials *credentials, int error_code, void *user_data);

typedef int(tazu_credentials_provider_get_credentials_fn)(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data);
typedef void(tazu_credentials_provider_destroy_fn)(struct tazu_credentials_provider *provider);

struct tazu_credentials_provider_vtable {
    /* 0: the callback runs exactly once, now or later, on any thread; -1: it does not run. */
    tazu_credentials_provider_get_credentials_fn *get_credentials;
    tazu_credentials_provider_destroy_fn *destroy;
};

typedef void(tazu_credentials_provider_shutdown_completed_fn)(void *user_data);

/* Called once, as the last step of the provider's teardown. */
struct tazu_credentials_provider_shutdown_options {
    tazu_credentials_provider_shutdown_completed_fn *shutdown_callback;
    void *shutdown_user_data;
};

struct tazu_credentials_provider {
    struct tazu_credentials_provider_vtable *vtable;
    struct tazu_allocator *allocator;
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    void *impl;
    TAZU_AUTH_ATOMIC(uint64_t) ref_count;
};

/* A caller parked by a provider that queues requests; holds a reference on the provider. */
struct tazu_credentials_query {
    struct tazu_linked_list_node node;
    struct tazu_credentials_provider *provider;
    tazu_on_get_credentials_callback_fn *callback;
    void *user_data;
};

int tazu_credentials_provider_get_credentials(
    struct tazu_credentials_provider *provider, tazu_on_get_credentials_callback_fn callback, void *user_data);
/* NULL accepted. */
struct tazu_credentials_provider *tazu_credentials_provider_acquire(struct tazu_credentials_provider *provider);
/* NULL accepted; the last reference calls the destroy slot. Returns NULL. */
struct tazu_credentials_provider *tazu_credentials_provider_release(struct tazu_credentials_provider *provider);
/* Calls the destroy slot at once; for failed construction paths. */
void tazu_credentials_provider_destroy(struct tazu_credentials_provider *provider);
/* Sets vtable, allocator and impl, count 1; the caller sets the shutdown options. */
void tazu_credentials_provider_init_base(
    struct tazu_credentials_provider *provider,
    struct tazu_allocator *allocator,
    struct tazu_credentials_provider_vtable *vtable,
    void *impl);
void tazu_credentials_provider_invoke_shutdown_callback(struct tazu_credentials_provider *provider);

void tazu_credentials_query_init(
    struct tazu_credentials_query *query,
    struct tazu_credentials_provider *provider,
    tazu_on_get_credentials_callback_fn *callback,
    void *user_data);
void tazu_credentials_query_clean_up(struct tazu_credentials_query *query);

/* ---- providers without I/O ---- */

struct tazu_credentials_provider_static_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_byte_cursor access_key_id;
    struct tazu_byte_cursor secret_access_key;
    struct tazu_byte_cursor session_token;
    struct tazu_byte_cursor account_id;
};

struct tazu_credentials_provider_environment_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
};

typedef int(tazu_credentials_provider_delegate_get_credentials_fn)(
    void *delegate_user_data, tazu_on_get_credentials_callback_fn callback, void *callback_user_data);

struct tazu_credentials_provider_delegate_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    tazu_credentials_provider_delegate_get_credentials_fn *get_credentials;
    void *delegate_user_data;
};

/* |shutdown_options| may be NULL. */
struct tazu_credentials_provider *tazu_credentials_provider_new_anonymous(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_shutdown_options *shutdown_options);
/* NULL with TAZU_ERROR_INVALID_ARGUMENT when the key id or the secret is empty. */
struct tazu_credentials_provider *tazu_credentials_provider_new_static(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_static_options *options);
/* Reads TAZU_ACCESS_KEY_ID, TAZU_SECRET_ACCESS_KEY, TAZU_SESSION_TOKEN and TAZU_ACCOUNT_ID on every call. */
struct tazu_credentials_provider *tazu_credentials_provider_new_environment(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_environment_options *options);
struct tazu_credentials_provider *tazu_credentials_provider_new_delegate(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_delegate_options *options);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_AUTH_CREDENTIALS_H */
