/*
 * Carries TLS settings from plain option records to a running channel handler. A caller fills
 * context options through an initialiser and the setters, builds a reference-counted client or
 * server context from them, and starts per-connection options from that context. The connection
 * options add the server name, ALPN list, time-out and callbacks, and go with a channel slot into
 * the creation of a handler. A client handler must then be told to start negotiating;
 * tazu_channel_setup_client_tls covers slot, handler and start in one call. A separate group of
 * declarations describes private key operations answered by a caller-supplied object.
 */
#ifndef TAZU_IO_TLS_CHANNEL_HANDLER_H
#define TAZU_IO_TLS_CHANNEL_HANDLER_H

/* TLS for channels: context options (shared by many connections), the reference-counted context built from them,
 * per-connection options, and the TLS handler that sits between the socket handler and the application. The options
 * are in tls_options.c; over OpenSSL, the context is in openssl_tls_context.c and the handler in
 * openssl_tls_channel_handler.c. */

#include <tazu/common/byte_buf.h>
#include <tazu/common/ref_count.h>
#include <tazu/common/string.h>
#include <tazu/io/channel.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Values 0 to 4 rise with the protocol version and can be compared as numbers, but
   TAZU_IO_TLS_VER_SYS_DEFAULTS cannot: 128 is greater than TAZU_IO_TLSv1_3 (4), although it also
   admits TLS 1.2, which is 3. Test for it before any comparison. */
enum tazu_tls_versions {
    TAZU_IO_SSLv3 = 0, /* refused: never negotiated */
    TAZU_IO_TLSv1 = 1,
    TAZU_IO_TLSv1_1 = 2,
    TAZU_IO_TLSv1_2 = 3,
    TAZU_IO_TLSv1_3 = 4,
    TAZU_IO_TLS_VER_SYS_DEFAULTS = 128, /* TLS 1.2 or later */
};

/* The one preference is 0, so a zeroed options record already selects the system default. */
enum tazu_tls_cipher_pref {
    TAZU_IO_TLS_CIPHER_SYSTEM_DEFAULT = 0,
};

enum tazu_tls_key_operation_type {
    TAZU_TLS_KEY_OPERATION_UNKNOWN = 0,
    TAZU_TLS_KEY_OPERATION_SIGN = 1,
    TAZU_TLS_KEY_OPERATION_DECRYPT = 2,
};

enum tazu_tls_signature_algorithm {
    TAZU_TLS_SIGNATURE_UNKNOWN = 0,
    TAZU_TLS_SIGNATURE_RSA = 1,
    TAZU_TLS_SIGNATURE_ECDSA = 2,
};

enum tazu_tls_hash_algorithm {
    TAZU_TLS_HASH_UNKNOWN = 0,
    TAZU_TLS_HASH_SHA1 = 1,
    TAZU_TLS_HASH_SHA224 = 2,
    TAZU_TLS_HASH_SHA256 = 3,
    TAZU_TLS_HASH_SHA384 = 4,
    TAZU_TLS_HASH_SHA512 = 5,
};

/* Left incomplete here, so holders see it only as a pointer and read it through the
   tazu_tls_key_operation_get_ functions. */
struct tazu_tls_key_operation;
struct tazu_custom_key_op_handler;

struct tazu_custom_key_op_handler_vtable {
    /* Returns nothing, so the outcome travels through the operation itself:
       tazu_tls_key_operation_complete hands over the output,
       tazu_tls_key_operation_complete_with_error an error code. */
    void (*on_key_operation)(struct tazu_custom_key_op_handler *handler, struct tazu_tls_key_operation *operation);
};

struct tazu_custom_key_op_handler {
    void *impl;
    const struct tazu_custom_key_op_handler_vtable *vtable;
    struct tazu_ref_count ref_count;
};

struct tazu_tls_ctx_options {
    struct tazu_allocator *allocator;
    /* Zeroing alone leaves 0 here, which is TAZU_IO_SSLv3 and makes context creation fail, so a
       usable record needs a real version set. */
    enum tazu_tls_versions minimum_tls_version;
    enum tazu_tls_cipher_pref cipher_pref;
    /* A buffer in this record counts as filled when it has an allocator (see
       tazu_tls_options_buf_is_set), so zeroed buffers read as not given. */
    struct tazu_byte_buf ca_file;
    struct tazu_string *ca_path;
    struct tazu_string *alpn_list;
    struct tazu_byte_buf certificate;
    struct tazu_byte_buf private_key;
    /* The other form of credentials: a PKCS#12 bundle holds certificate and key together, in place
       of the two separate buffers above. */
    struct tazu_byte_buf pkcs12;
    struct tazu_byte_buf pkcs12_password;
    struct tazu_string *keychain_path;
    size_t max_fragment_size;
    bool verify_peer;
    void *ctx_options_extension;
    struct tazu_custom_key_op_handler *custom_key_op_handler;
};

struct tazu_tls_ctx {
    struct tazu_allocator *alloc;
    void *impl;
    struct tazu_ref_count ref_count;
};

typedef void(tazu_tls_on_negotiation_result_fn)(
    struct tazu_channel_handler *handler, struct tazu_channel_slot *slot, int error_code, void *user_data);
typedef void(tazu_tls_on_data_read_fn)(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    struct tazu_byte_buf *buffer,
    void *user_data);
typedef void(tazu_tls_on_error_fn)(
    struct tazu_channel_handler *handler,
    struct tazu_channel_slot *slot,
    int err,
    const char *message,
    void *user_data);

/* Unlike the context options, this record keeps no allocator, which is why the setters that store
   strings in it take one as an argument. */
struct tazu_tls_connection_options {
    struct tazu_string *alpn_list;
    struct tazu_string *server_name;
    tazu_tls_on_negotiation_result_fn *on_negotiation_result;
    tazu_tls_on_data_read_fn *on_data_read;
    tazu_tls_on_error_fn *on_error;
    /* One pointer serves all three callbacks, so it has to lead to whatever each of them needs. */
    void *user_data;
    struct tazu_tls_ctx *ctx;
    bool advertise_alpn_message;
    /* The shared negotiation state takes 0 as no time-out; otherwise the channel is shut down with
       TAZU_IO_TLS_NEGOTIATION_TIMEOUT if negotiation has not completed in time. */
    uint32_t timeout_ms;
};

/* ---- context options (every initialiser zeroes the record first; a failed one leaves it cleaned) ---- */

void tazu_tls_ctx_options_init_default_client(struct tazu_tls_ctx_options *options, struct tazu_allocator *allocator);
/* For mutual TLS, where the client also proves its identity: the certificate and the private key
   must belong together. Both are passed as bytes here and as file paths in the _from_path form. */
int tazu_tls_ctx_options_init_client_mtls(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *cert,
    const struct tazu_byte_cursor *pkey);
int tazu_tls_ctx_options_init_client_mtls_from_path(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    const char *cert_path,
    const char *pkey_path);
/* A single bundle replaces the certificate and key pair. The password is a cursor with an explicit
   length, also in the _from_path form, where only the bundle is named by a C string. */
int tazu_tls_ctx_options_init_client_mtls_pkcs12(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor *pkcs12,
    struct tazu_byte_cursor *pkcs_pwd);
int tazu_tls_ctx_options_init_client_mtls_pkcs12_from_path(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    const char *pkcs12_path,
    const struct tazu_byte_cursor *pkcs_pwd);
/* A server has to present a certificate, so this takes credentials and can fail, whereas the
   default client initialiser needs none and returns void. */
int tazu_tls_ctx_options_init_default_server(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor *cert,
    struct tazu_byte_cursor *pkey);
int tazu_tls_ctx_options_init_default_server_from_path(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    const char *cert_path,
    const char *pkey_path);
int tazu_tls_ctx_options_init_server_pkcs12(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor *pkcs12,
    struct tazu_byte_cursor *pkcs_password);
int tazu_tls_ctx_options_init_server_pkcs12_from_path(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    const char *pkcs12_path,
    struct tazu_byte_cursor *pkcs_password);
/* Not available here: TAZU_ERROR_UNIMPLEMENTED / TAZU_ERROR_PLATFORM_NOT_SUPPORTED. */
int tazu_tls_ctx_options_init_client_mtls_with_custom_key_operations(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    struct tazu_custom_key_op_handler *custom,
    struct tazu_byte_cursor *cert_file_contents);
int tazu_tls_ctx_options_init_client_mtls_from_system_path(
    struct tazu_tls_ctx_options *options, struct tazu_allocator *allocator, const char *cert_reg_path);
int tazu_tls_ctx_options_init_default_server_from_system_path(
    struct tazu_tls_ctx_options *options, struct tazu_allocator *allocator, const char *cert_reg_path);

int tazu_tls_ctx_options_set_keychain_path(
    struct tazu_tls_ctx_options *options, struct tazu_byte_cursor *keychain_path_cursor);
int tazu_tls_ctx_options_set_alpn_list(struct tazu_tls_ctx_options *options, const char *alpn_list);
/* Turning this on for a client makes a server name compulsory: set it on the connection options
   before tazu_tls_client_handler_new, which otherwise refuses them. */
void tazu_tls_ctx_options_set_verify_peer(struct tazu_tls_ctx_options *options, bool verify_peer);
/* Sets a floor, not an exact version: with TAZU_IO_TLSv1_2, a peer offering TLS 1.3 is still
   acceptable. TAZU_IO_SSLv3 can be stored here, but the refusal comes later, when the context is
   created. */
void tazu_tls_ctx_options_set_minimum_tls_version(
    struct tazu_tls_ctx_options *options, enum tazu_tls_versions minimum_tls_version);
void tazu_tls_ctx_options_set_tls_cipher_preference(
    struct tazu_tls_ctx_options *options, enum tazu_tls_cipher_pref cipher_pref);
void tazu_tls_ctx_options_set_extension_data(struct tazu_tls_ctx_options *options, void *extension_data);
/* Once only: TAZU_ERROR_INVALID_STATE the second time. */
int tazu_tls_ctx_options_override_default_trust_store(
    struct tazu_tls_ctx_options *options, const struct tazu_byte_cursor *ca_file);
/* Both arguments are C strings naming places to load from, while the function above receives its
   trust data through a cursor. */
int tazu_tls_ctx_options_override_default_trust_store_from_path(
    struct tazu_tls_ctx_options *options, const char *ca_path, const char *ca_file);
void tazu_tls_ctx_options_clean_up(struct tazu_tls_ctx_options *options);

/* ---- connection options ---- */

void tazu_tls_connection_options_init_from_ctx(
    struct tazu_tls_connection_options *conn_options, struct tazu_tls_ctx *ctx);
/* |to| must be zeroed or valid; it is cleaned first. */
int tazu_tls_connection_options_copy(
    struct tazu_tls_connection_options *to, const struct tazu_tls_connection_options *from);
void tazu_tls_connection_options_clean_up(struct tazu_tls_connection_options *connection_options);
/* Sets the three callbacks and their common user_data together, so changing one callback means
   passing the others again. */
void tazu_tls_connection_options_set_callbacks(
    struct tazu_tls_connection_options *conn_options,
    tazu_tls_on_negotiation_result_fn *on_negotiation_result,
    tazu_tls_on_data_read_fn *on_data_read,
    tazu_tls_on_error_fn *on_error,
    void *user_data);
/* Call this before creating the handler. The name tells the server which host is wanted and is
   what a verifying client matches the certificate against. */
int tazu_tls_connection_options_set_server_name(
    struct tazu_tls_connection_options *conn_options,
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *server_name);
/* A connection has a list field of its own, apart from the one in the context options, so this
   call does not touch options that other connections share. */
int tazu_tls_connection_options_set_alpn_list(
    struct tazu_tls_connection_options *conn_options, struct tazu_allocator *allocator, const char *alpn_list);

/* ---- contexts and handlers ---- */

/* NULL with the error set. A minimum version of SSL 3.0 is refused with TAZU_IO_TLS_VERSION_UNSUPPORTED. */
struct tazu_tls_ctx *tazu_tls_client_ctx_new(struct tazu_allocator *alloc, const struct tazu_tls_ctx_options *options);
struct tazu_tls_ctx *tazu_tls_server_ctx_new(struct tazu_allocator *alloc, const struct tazu_tls_ctx_options *options);
/* Balance each acquire with one tazu_tls_ctx_release; many connections can share a context, and
   the count decides how long it lives. */
struct tazu_tls_ctx *tazu_tls_ctx_acquire(struct tazu_tls_ctx *ctx);
void tazu_tls_ctx_release(struct tazu_tls_ctx *ctx);

/* A client verifying its peer needs a server name: without one, TAZU_ERROR_INVALID_ARGUMENT. */
struct tazu_channel_handler *tazu_tls_client_handler_new(
    struct tazu_allocator *allocator, struct tazu_tls_connection_options *options, struct tazu_channel_slot *slot);
/* There is no start call for the server side, because in TLS the client sends the first message
   and the server answers it. */
struct tazu_channel_handler *tazu_tls_server_handler_new(
    struct tazu_allocator *allocator, struct tazu_tls_connection_options *options, struct tazu_channel_slot *slot);
/* Any thread; hops to the channel's thread. */
int tazu_tls_client_handler_start_negotiation(struct tazu_channel_handler *handler);
/* The protocol is an outcome of the handshake, so ask only after negotiation has succeeded. */
struct tazu_byte_buf tazu_tls_handler_protocol(struct tazu_channel_handler *handler);
struct tazu_byte_buf tazu_tls_handler_server_name(struct tazu_channel_handler *handler);
bool tazu_tls_is_alpn_available(void);
bool tazu_tls_is_cipher_pref_supported(enum tazu_tls_cipher_pref cipher_pref);
void tazu_tls_init_static_state(struct tazu_allocator *alloc);
void tazu_tls_clean_up_static_state(void);

/* New slot right of |right_of| with a client TLS handler, negotiation started. */
int tazu_channel_setup_client_tls(struct tazu_channel_slot *right_of, struct tazu_tls_connection_options *tls_options);

/* ---- key operations (never issued by the handler here) ---- */

struct tazu_custom_key_op_handler *tazu_custom_key_op_handler_acquire(struct tazu_custom_key_op_handler *handler);
struct tazu_custom_key_op_handler *tazu_custom_key_op_handler_release(struct tazu_custom_key_op_handler *handler);
void tazu_custom_key_op_handler_perform_operation(
    struct tazu_custom_key_op_handler *handler, struct tazu_tls_key_operation *operation);
void tazu_tls_key_operation_complete(struct tazu_tls_key_operation *operation, struct tazu_byte_cursor output);
/* The failing counterpart of tazu_tls_key_operation_complete; an operation ends through one of the
   two, not both. */
void tazu_tls_key_operation_complete_with_error(struct tazu_tls_key_operation *operation, int error_code);
struct tazu_byte_cursor tazu_tls_key_operation_get_input(const struct tazu_tls_key_operation *operation);
enum tazu_tls_key_operation_type tazu_tls_key_operation_get_type(const struct tazu_tls_key_operation *operation);
enum tazu_tls_signature_algorithm
tazu_tls_key_operation_get_signature_algorithm(const struct tazu_tls_key_operation *operation);
enum tazu_tls_hash_algorithm
tazu_tls_key_operation_get_digest_algorithm(const struct tazu_tls_key_operation *operation);
const char *tazu_tls_hash_algorithm_str(enum tazu_tls_hash_algorithm hash);
const char *tazu_tls_signature_algorithm_str(enum tazu_tls_signature_algorithm signature);
const char *tazu_tls_key_operation_type_str(enum tazu_tls_key_operation_type operation_type);

#ifdef __cplusplus
}
#endif

#endif
