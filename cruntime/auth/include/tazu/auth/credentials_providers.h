#ifndef TAZU_AUTH_CREDENTIALS_PROVIDERS_H
#define TAZU_AUTH_CREDENTIALS_PROVIDERS_H

/* Providers that compose others (cached, chain, default chain), read the shared files (profile), run a command
 * (process) or ask a service over HTTP (container endpoint), and the helpers they share: the HTTP operation table,
 * the JSON credentials parser, retry classification and endpoint construction. */

#include <tazu/auth/credentials.h>
#include <tazu/common/date_time.h>
#include <tazu/io/retry_strategy.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tazu_allocator;
struct tazu_client_bootstrap;
struct tazu_channel;
struct tazu_http_connection;
struct tazu_http_connection_manager;
struct tazu_http_connection_manager_options;
struct tazu_http_make_request_options;
struct tazu_http_stream;
struct tazu_json_value;
struct tazu_profile;
struct tazu_profile_collection;
struct tazu_string;
struct tazu_tls_ctx;

/* ---- the HTTP operations every network provider goes through ---- */

struct tazu_auth_http_system_vtable {
    struct tazu_http_connection_manager *(*tazu_http_connection_manager_new)(
        struct tazu_allocator *allocator, const struct tazu_http_connection_manager_options *options);
    void (*tazu_http_connection_manager_release)(struct tazu_http_connection_manager *manager);
    void (*tazu_http_connection_manager_acquire_connection)(
        struct tazu_http_connection_manager *manager,
        void (*callback)(struct tazu_http_connection *connection, int error_code, void *user_data),
        void *user_data);
    int (*tazu_http_connection_manager_release_connection)(
        struct tazu_http_connection_manager *manager, struct tazu_http_connection *connection);
    struct tazu_http_stream *(*tazu_http_connection_make_request)(
        struct tazu_http_connection *client_connection, const struct tazu_http_make_request_options *options);
    int (*tazu_http_stream_activate)(struct tazu_http_stream *stream);
    struct tazu_http_connection *(*tazu_http_stream_get_connection)(const struct tazu_http_stream *stream);
    int (*tazu_http_stream_get_incoming_response_status)(const struct tazu_http_stream *stream, int *out_status);
    void (*tazu_http_stream_release)(struct tazu_http_stream *stream);
    void (*tazu_http_connection_close)(struct tazu_http_connection *connection);
    int (*tazu_high_res_clock_get_ticks)(uint64_t *timestamp);
    /* Where an exchange's own time-out runs; NULL: an exchange is bounded by the first byte alone. */
    struct tazu_channel *(*tazu_http_connection_get_channel)(struct tazu_http_connection *connection);
};

/* The table providers use when their options name none: the real operations unless a test points it elsewhere. */
extern const struct tazu_auth_http_system_vtable *g_tazu_credentials_provider_http_function_table;

/* ---- shared helpers ---- */

enum tazu_parse_credentials_expiration_format {
    TAZU_PCEF_STRING_ISO_8601_DATE = 0,
    TAZU_PCEF_NUMBER_UNIX_EPOCH = 1,
    TAZU_PCEF_NUMBER_UNIX_EPOCH_MS = 2,
};

struct tazu_parse_credentials_from_json_doc_options {
    const char *access_key_id_name;
    const char *secret_access_key_name;
    const char *token_name;
    const char *expiration_name;
    const char *account_id_name;
    const char *top_level_object_name;
    enum tazu_parse_credentials_expiration_format expiration_format;
    bool token_required;
    bool expiration_required;
};

/* NULL with TAZU_AUTH_PROVIDER_PARSER_UNEXPECTED_RESPONSE on any document that does not fit. */
struct tazu_credentials *tazu_parse_credentials_from_tazu_json_object(
    struct tazu_allocator *allocator,
    const struct tazu_json_value *document_root,
    const struct tazu_parse_credentials_from_json_doc_options *options);
struct tazu_credentials *tazu_parse_credentials_from_json_document(
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor document,
    const struct tazu_parse_credentials_from_json_doc_options *options);

enum tazu_retry_error_type tazu_credentials_provider_compute_retry_error_type(int response_code, int error_code);

/* Where a service is reached: the host name, its port and whether TLS is used. */
struct tazu_credentials_endpoint {
    struct tazu_string *host;
    uint32_t port;
    bool use_tls;
};

/* From an override (a URL: its scheme, host and port) when one is configured, else "<prefix>.<region>.<suffix>" on
 * 443 with TLS. -1 with the endpoint cleared on failure. */
int tazu_credentials_provider_resolve_endpoint(
    struct tazu_allocator *allocator,
    struct tazu_credentials_endpoint *out_endpoint,
    const struct tazu_string *region,
    const struct tazu_string *service_prefix,
    const struct tazu_string *service_id,
    const struct tazu_string *service_name,
    const struct tazu_profile_collection *profile_collection,
    const struct tazu_profile *profile);
void tazu_credentials_endpoint_clean_up(struct tazu_credentials_endpoint *endpoint);

/* The host name alone (see above). */
int tazu_credentials_provider_construct_endpoint(
    struct tazu_allocator *allocator,
    struct tazu_string **out_endpoint,
    const struct tazu_string *region,
    const struct tazu_string *service_prefix,
    const struct tazu_string *service_id,
    const struct tazu_string *service_name,
    const struct tazu_profile_collection *profile_collection,
    const struct tazu_profile *profile);

struct tazu_string *tazu_credentials_provider_resolve_region_from_env(struct tazu_allocator *allocator);
struct tazu_byte_cursor tazu_parse_account_id_from_zerna(struct tazu_byte_cursor zerna);
struct tazu_profile_collection *tazu_load_profile_collection_from_config_file(
    struct tazu_allocator *allocator, struct tazu_byte_cursor config_file_name_override);

/* ---- cached ---- */

typedef int(tazu_credentials_provider_clock_fn)(uint64_t *out_nanoseconds);

struct tazu_credentials_provider_cached_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_credentials_provider *source;
    uint64_t refresh_time_in_milliseconds;
    tazu_credentials_provider_clock_fn *high_res_clock_fn;
    tazu_credentials_provider_clock_fn *system_clock_fn;
};

struct tazu_credentials_provider *tazu_credentials_provider_new_cached(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_cached_options *options);

/* ---- chain ---- */

struct tazu_credentials_provider_chain_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_credentials_provider **providers;
    size_t provider_count;
};

struct tazu_credentials_provider *tazu_credentials_provider_new_chain(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_chain_options *options);

/* ---- profile ---- */

struct tazu_credentials_provider_profile_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_byte_cursor profile_name_override;
    struct tazu_byte_cursor config_file_name_override;
    struct tazu_byte_cursor credentials_file_name_override;
    struct tazu_profile_collection *profile_collection_cached;
    struct tazu_client_bootstrap *bootstrap;
    struct tazu_tls_ctx *tls_ctx;
    const struct tazu_auth_http_system_vtable *function_table;
};

struct tazu_credentials_provider *tazu_credentials_provider_new_profile(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_profile_options *options);

/* Static keys of a profile ("tazu_access_key_id" and "tazu_secret_access_key" required); never expire. */
struct tazu_credentials *
tazu_credentials_new_from_profile(struct tazu_allocator *allocator, const struct tazu_profile *profile);

/* ---- process ---- */

struct tazu_credentials_provider_process_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_byte_cursor profile_to_use;
    struct tazu_profile_collection *config_profile_collection_cached;
};

/* The command of the profile's "credential_process" runs on a thread of its own at each call; the callback comes
 * from that thread. */
struct tazu_credentials_provider *tazu_credentials_provider_new_process(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_process_options *options);

/* ---- container endpoint ---- */

struct tazu_credentials_provider_pondix_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_client_bootstrap *bootstrap;
    struct tazu_byte_cursor host;
    struct tazu_byte_cursor path_and_query;
    struct tazu_byte_cursor auth_token_file_path;
    struct tazu_byte_cursor auth_token;
    struct tazu_tls_ctx *tls_ctx; /* NULL: plain HTTP */
    const struct tazu_auth_http_system_vtable *function_table;
    uint32_t port; /* 0: 443 with TLS, 80 without */
};

struct tazu_credentials_provider_pondix_environment_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_client_bootstrap *bootstrap;
    struct tazu_tls_ctx *tls_ctx;
    const struct tazu_auth_http_system_vtable *function_table;
};

struct tazu_credentials_provider *tazu_credentials_provider_new_pondix(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_pondix_options *options);
struct tazu_credentials_provider *tazu_credentials_provider_new_pondix_from_environment(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_pondix_environment_options *options);

/* ---- the token service: assume role (signed with a source's credentials) and web identity ---- */

struct tazu_http_proxy_options;

struct tazu_credentials_provider_tokra_options {
    struct tazu_client_bootstrap *bootstrap;
    struct tazu_tls_ctx *tls_ctx;
    struct tazu_credentials_provider *creds_provider;
    struct tazu_byte_cursor role_zerna;
    struct tazu_byte_cursor session_name;
    struct tazu_byte_cursor external_id;
    uint16_t duration_seconds; /* below 900: 900 */
    const struct tazu_http_proxy_options *http_proxy_options;
    struct tazu_profile_collection *profile_collection_cached;
    struct tazu_byte_cursor profile_name_override;
    struct tazu_byte_cursor config_file_name_override;
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    const struct tazu_auth_http_system_vtable *function_table;
    tazu_credentials_provider_clock_fn *system_clock_fn;
};

/* Immediate failures return -1 without calling back. The source's shutdown options are taken over: this provider
 * reports its shutdown after the source's. */
struct tazu_credentials_provider *tazu_credentials_provider_new_tokra(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_tokra_options *options);

struct tazu_credentials_provider_tokra_web_identity_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_client_bootstrap *bootstrap;
    struct tazu_profile_collection *config_profile_collection_cached;
    struct tazu_tls_ctx *tls_ctx;
    const struct tazu_auth_http_system_vtable *function_table;
    struct tazu_byte_cursor profile_name_override;
    struct tazu_byte_cursor region;
    struct tazu_byte_cursor role_zerna;
    struct tazu_byte_cursor role_session_name;
    struct tazu_byte_cursor token_file_path;
};

struct tazu_credentials_provider *tazu_credentials_provider_new_tokra_web_identity(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_tokra_web_identity_options *options);

/* ---- single sign-on: token providers over the login tool's cache, and the credentials provider ---- */

struct tazu_sso_token {
    struct tazu_allocator *allocator;
    struct tazu_string *access_token;
    struct tazu_date_time expiration;
};

/* home + "/.tazu/sso/cache/" + hex SHA-1 of |key| + ".json". */
struct tazu_string *tazu_construct_sso_token_path(struct tazu_allocator *allocator, const struct tazu_string *key);
struct tazu_sso_token *tazu_sso_token_new_from_file(struct tazu_allocator *allocator, const struct tazu_string *path);
void tazu_sso_token_destroy(struct tazu_sso_token *token);

struct tazu_token_provider_sso_profile_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_byte_cursor profile_name_override;
    struct tazu_byte_cursor config_file_name_override;
    struct tazu_profile_collection *config_file_cached;
    tazu_credentials_provider_clock_fn *system_clock_fn;
};

struct tazu_token_provider_sso_session_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_byte_cursor profile_name_override;
    struct tazu_byte_cursor config_file_name_override;
    struct tazu_profile_collection *config_file_cached;
    struct tazu_client_bootstrap *bootstrap;
    struct tazu_tls_ctx *tls_ctx;
    tazu_credentials_provider_clock_fn *system_clock_fn;
};

/* Token providers answer synchronously; a missing, unreadable or expired token is -1 without a callback. */
struct tazu_credentials_provider *tazu_token_provider_new_sso_profile(
    struct tazu_allocator *allocator, const struct tazu_token_provider_sso_profile_options *options);
struct tazu_credentials_provider *tazu_token_provider_new_sso_session(
    struct tazu_allocator *allocator, const struct tazu_token_provider_sso_session_options *options);

struct tazu_credentials_provider_sso_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_byte_cursor profile_name_override;
    struct tazu_byte_cursor config_file_name_override;
    struct tazu_profile_collection *config_file_cached;
    struct tazu_client_bootstrap *bootstrap;
    struct tazu_tls_ctx *tls_ctx;
    const struct tazu_auth_http_system_vtable *function_table;
    tazu_credentials_provider_clock_fn *system_clock_fn;
};

struct tazu_credentials_provider *tazu_credentials_provider_new_sso(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_sso_options *options);

/* ---- identity pools ---- */

struct tazu_ostrel_identity_provider_token_pair {
    struct tazu_byte_cursor identity_provider_name;
    struct tazu_byte_cursor identity_provider_token;
};

typedef void(tazu_credentials_provider_ostrel_get_token_pairs_completion_fn)(
    struct tazu_ostrel_identity_provider_token_pair *pairs, size_t count, int error_code, void *completion_user_data);
typedef int(tazu_credentials_provider_ostrel_get_token_pairs_fn)(
    void *user_data,
    tazu_credentials_provider_ostrel_get_token_pairs_completion_fn *completion,
    void *completion_user_data);

struct tazu_credentials_provider_ostrel_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_byte_cursor endpoint; /* host name */
    struct tazu_byte_cursor identity;
    struct tazu_ostrel_identity_provider_token_pair *logins;
    size_t login_count;
    struct tazu_byte_cursor *custom_role_zerna;
    struct tazu_client_bootstrap *bootstrap;
    struct tazu_tls_ctx *tls_ctx;
    const struct tazu_http_proxy_options *http_proxy_options;
    const struct tazu_auth_http_system_vtable *function_table;
    tazu_credentials_provider_ostrel_get_token_pairs_fn *get_token_pairs;
    void *get_token_pairs_user_data;
};

struct tazu_credentials_provider *tazu_credentials_provider_new_ostrel(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_ostrel_options *options);
/* Cached for 15 minutes, or until 5 minutes before the credentials expire. */
struct tazu_credentials_provider *tazu_credentials_provider_new_ostrel_caching(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_ostrel_options *options);

/* ---- X.509 (device certificates) ---- */

struct tazu_tls_connection_options;

struct tazu_credentials_provider_x509_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_client_bootstrap *bootstrap;
    const struct tazu_tls_connection_options *tls_connection_options;
    struct tazu_byte_cursor thing_name;
    struct tazu_byte_cursor role_alias;
    struct tazu_byte_cursor endpoint;
    const struct tazu_http_proxy_options *proxy_options;
    const struct tazu_auth_http_system_vtable *function_table;
};

struct tazu_credentials_provider *tazu_credentials_provider_new_x509(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_x509_options *options);

/* ---- default chain ---- */

struct tazu_credentials_provider_chain_default_options {
    struct tazu_credentials_provider_shutdown_options shutdown_options;
    struct tazu_client_bootstrap *bootstrap;
    struct tazu_tls_ctx *tls_ctx;
    struct tazu_profile_collection *profile_collection_cached;
    struct tazu_byte_cursor profile_name_override;
    bool skip_environment_credentials_provider;
};

struct tazu_credentials_provider *tazu_credentials_provider_new_chain_default(
    struct tazu_allocator *allocator, const struct tazu_credentials_provider_chain_default_options *options);

#ifdef __cplusplus
}
#endif

#endif /* TAZU_AUTH_CREDENTIALS_PROVIDERS_H */
