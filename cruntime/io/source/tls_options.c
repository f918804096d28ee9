/*
 * Builds and tears down the settings used to create TLS contexts and connections. Each context
 * initialiser starts from the client defaults, then loads a certificate and key from memory or
 * disk, and wipes everything if a step fails; the server variants reuse the client ones and turn
 * peer verification off. Setters replace owned strings by copying first and freeing the old value
 * second. Connection options hold a counted reference to their context, and key-operation handlers
 * are reference counted too.
 */
#include <tazu/io/tls_channel_handler.h>

#include <tazu/common/error.h>
#include <tazu/common/file.h>
#include <tazu/common/logging.h>
#include <tazu/io/io.h>
#include <tazu/io/pem.h>
#include <tazu/io/tls_channel_handler_shared.h>

#include <string.h>

/* Zeroing first matters beyond the defaults: clean-up and the trust store checks both treat a zero
   field as not set. No certificate is loaded, and the peer is verified. */
void tazu_tls_ctx_options_init_default_client(struct tazu_tls_ctx_options *options, struct tazu_allocator *allocator) {
    memset(options, 0, sizeof(*options));
    options->allocator = allocator;
    options->minimum_tls_version = TAZU_IO_TLS_VER_SYS_DEFAULTS;
    options->cipher_pref = TAZU_IO_TLS_CIPHER_SYSTEM_DEFAULT;
    options->verify_peer = true;
    options->max_fragment_size = g_tazu_channel_max_fragment_size;
}

/* Buffers that hold keys or passwords go through the secure variant, which wipes their contents
   before freeing. The final memset drops the stale pointers, and with them the allocator, so the
   options need a fresh init before reuse. */
void tazu_tls_ctx_options_clean_up(struct tazu_tls_ctx_options *options) {
    tazu_byte_buf_clean_up(&options->ca_file);
    tazu_string_destroy(options->ca_path);
    tazu_byte_buf_clean_up(&options->certificate);
    tazu_byte_buf_clean_up_secure(&options->private_key);
    tazu_byte_buf_clean_up_secure(&options->pkcs12);
    tazu_byte_buf_clean_up_secure(&options->pkcs12_password);
    tazu_string_destroy(options->keychain_path);
    tazu_string_destroy(options->alpn_list);
    tazu_custom_key_op_handler_release(options->custom_key_op_handler);
    memset(options, 0, sizeof(*options));
}

/* Copies PEM text and normalises it in place. On failure the target may still hold an allocated
   buffer, which the caller has to release. The message is logged only when the PEM check fails,
   not when the copy does. */
static int s_copy_and_sanitize(
    struct tazu_byte_buf *to,
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *from,
    const char *message) {
    if (tazu_byte_buf_init_copy_from_cursor(to, allocator, *from)) {
        return TAZU_OP_ERR;
    }
    if (tazu_sanitize_pem(to, allocator)) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_TLS, "%s", message);
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

static const char s_bad_cert[] = "static: Invalid certificate. File must contain PEM encoded data";
static const char s_bad_key[] = "static: Invalid private key. File must contain PEM encoded data";
static const char s_bad_ca[] = "static: Invalid CA file. File must contain PEM encoded data";

/* Both inputs are copied, so the caller may free them after return. On failure the options are
   already cleaned up and hold nothing. */
int tazu_tls_ctx_options_init_client_mtls(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *cert,
    const struct tazu_byte_cursor *pkey) {
    tazu_tls_ctx_options_init_default_client(options, allocator);
    /* The certificate is handled first and a failure there skips the key. If only the key fails,
       clean-up also frees the certificate loaded before it. */
    if (s_copy_and_sanitize(&options->certificate, allocator, cert, s_bad_cert) ||
        s_copy_and_sanitize(&options->private_key, allocator, pkey, s_bad_key)) {
        tazu_tls_ctx_options_clean_up(options);
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

/* Same contract as s_copy_and_sanitize, but the bytes come from a file: a read failure returns
   without logging here, and the caller releases the buffer. */
static int
s_read_and_sanitize(struct tazu_byte_buf *to, struct tazu_allocator *allocator, const char *path, const char *message) {
    if (tazu_byte_buf_init_from_file(to, allocator, path)) {
        return TAZU_OP_ERR;
    }
    if (tazu_sanitize_pem(to, allocator)) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_TLS, "%s", message);
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

/* Reads both files immediately, so later changes on disk do not affect these options. */
int tazu_tls_ctx_options_init_client_mtls_from_path(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    const char *cert_path,
    const char *pkey_path) {
    tazu_tls_ctx_options_init_default_client(options, allocator);
    if (s_read_and_sanitize(&options->certificate, allocator, cert_path, s_bad_cert) ||
        s_read_and_sanitize(&options->private_key, allocator, pkey_path, s_bad_key)) {
        tazu_tls_ctx_options_clean_up(options);
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

/* PKCS#12 is a binary container holding both certificate and key, so unlike the PEM variants
   nothing is sanitised and the content is not checked at this point. The password is copied as
   well. */
int tazu_tls_ctx_options_init_client_mtls_pkcs12(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor *pkcs12,
    struct tazu_byte_cursor *pkcs_pwd) {
    tazu_tls_ctx_options_init_default_client(options, allocator);
    if (tazu_byte_buf_init_copy_from_cursor(&options->pkcs12, allocator, *pkcs12) ||
        tazu_byte_buf_init_copy_from_cursor(&options->pkcs12_password, allocator, *pkcs_pwd)) {
        tazu_tls_ctx_options_clean_up(options);
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

/* Only the container is read from disk; the password still comes from memory. A failure of either
   step wipes both. */
int tazu_tls_ctx_options_init_client_mtls_pkcs12_from_path(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    const char *pkcs12_path,
    const struct tazu_byte_cursor *pkcs_pwd) {
    tazu_tls_ctx_options_init_default_client(options, allocator);
    if (tazu_byte_buf_init_from_file(&options->pkcs12, allocator, pkcs12_path) ||
        tazu_byte_buf_init_copy_from_cursor(&options->pkcs12_password, allocator, *pkcs_pwd)) {
        tazu_tls_ctx_options_clean_up(options);
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

/* Takes the same certificate and key path as a mutual TLS client, so ownership and failure
   behaviour are identical. */
int tazu_tls_ctx_options_init_default_server(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor *cert,
    struct tazu_byte_cursor *pkey) {
    if (tazu_tls_ctx_options_init_client_mtls(options, allocator, cert, pkey)) {
        return TAZU_OP_ERR;
    }
    /* Has to follow the client initialiser, which sets verify_peer to true. A server that wants
       client certificates must turn it back on through the setter. */
    options->verify_peer = false;
    return TAZU_OP_SUCCESS;
}

int tazu_tls_ctx_options_init_default_server_from_path(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    const char *cert_path,
    const char *pkey_path) {
    if (tazu_tls_ctx_options_init_client_mtls_from_path(options, allocator, cert_path, pkey_path)) {
        return TAZU_OP_ERR;
    }
    options->verify_peer = false;
    return TAZU_OP_SUCCESS;
}

/* When the client initialiser fails it has already cleaned up, so the error is passed on without
   further work. */
int tazu_tls_ctx_options_init_server_pkcs12(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    struct tazu_byte_cursor *pkcs12,
    struct tazu_byte_cursor *pkcs_password) {
    if (tazu_tls_ctx_options_init_client_mtls_pkcs12(options, allocator, pkcs12, pkcs_password)) {
        return TAZU_OP_ERR;
    }
    options->verify_peer = false;
    return TAZU_OP_SUCCESS;
}

int tazu_tls_ctx_options_init_server_pkcs12_from_path(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    const char *pkcs12_path,
    struct tazu_byte_cursor *pkcs_password) {
    if (tazu_tls_ctx_options_init_client_mtls_pkcs12_from_path(options, allocator, pkcs12_path, pkcs_password)) {
        return TAZU_OP_ERR;
    }
    options->verify_peer = false;
    return TAZU_OP_SUCCESS;
}

/* Always fails with TAZU_ERROR_UNIMPLEMENTED and takes no reference on the handler, so the
   caller's own reference is unaffected. */
int tazu_tls_ctx_options_init_client_mtls_with_custom_key_operations(
    struct tazu_tls_ctx_options *options,
    struct tazu_allocator *allocator,
    struct tazu_custom_key_op_handler *custom,
    struct tazu_byte_cursor *cert_file_contents) {
    (void)allocator;
    (void)custom;
    (void)cert_file_contents;
    /* Leaves the options in the same all-zero state that clean-up produces, rather than holding
       whatever was in the caller's memory. */
    memset(options, 0, sizeof(*options));
    TAZU_LOGF_ERROR(
        TAZU_LS_IO_TLS, "static: This platform does not currently support TLS with custom private key operations.");
    return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
}

/* Always fails here, after zeroing the options, because this certificate source exists only on
   Windows. */
int tazu_tls_ctx_options_init_client_mtls_from_system_path(
    struct tazu_tls_ctx_options *options, struct tazu_allocator *allocator, const char *cert_reg_path) {
    (void)allocator;
    (void)cert_reg_path;
    memset(options, 0, sizeof(*options));
    TAZU_LOGF_ERROR(TAZU_LS_IO_TLS, "static: System certificate path can only be set on Windows.");
    return tazu_raise_error(TAZU_ERROR_PLATFORM_NOT_SUPPORTED);
}

int tazu_tls_ctx_options_init_default_server_from_system_path(
    struct tazu_tls_ctx_options *options, struct tazu_allocator *allocator, const char *cert_reg_path) {
    /* The result is not needed: the call has logged the problem, raised the error and zeroed the
       options, and this function fails in every case. */
    tazu_tls_ctx_options_init_client_mtls_from_system_path(options, allocator, cert_reg_path);
    return TAZU_OP_ERR;
}

/* Still stores the path despite the warning. The options must have been initialised, since the
   copy uses their allocator. */
int tazu_tls_ctx_options_set_keychain_path(
    struct tazu_tls_ctx_options *options, struct tazu_byte_cursor *keychain_path_cursor) {
    TAZU_LOGF_WARN(TAZU_LS_IO_TLS, "static: Keychain path is deprecated.");
    struct tazu_string *copy = tazu_string_new_from_cursor(options->allocator, keychain_path_cursor);
    if (copy == NULL) {
        return TAZU_OP_ERR;
    }
    /* The old string is freed only once the new copy exists, so a failed allocation leaves the
       earlier path in force. */
    tazu_string_destroy(options->keychain_path);
    options->keychain_path = copy;
    return TAZU_OP_SUCCESS;
}

/* Can be called repeatedly, the last successful call winning; a failed one keeps the previous
   list. */
int tazu_tls_ctx_options_set_alpn_list(struct tazu_tls_ctx_options *options, const char *alpn_list) {
    struct tazu_string *copy = tazu_string_new_from_c_str(options->allocator, alpn_list);
    if (copy == NULL) {
        return TAZU_OP_ERR;
    }
    tazu_string_destroy(options->alpn_list);
    options->alpn_list = copy;
    return TAZU_OP_SUCCESS;
}

void tazu_tls_ctx_options_set_verify_peer(struct tazu_tls_ctx_options *options, bool verify_peer) {
    options->verify_peer = verify_peer;
}

void tazu_tls_ctx_options_set_minimum_tls_version(
    struct tazu_tls_ctx_options *options, enum tazu_tls_versions minimum_tls_version) {
    options->minimum_tls_version = minimum_tls_version;
}

void tazu_tls_ctx_options_set_tls_cipher_preference(
    struct tazu_tls_ctx_options *options, enum tazu_tls_cipher_pref cipher_pref) {
    options->cipher_pref = cipher_pref;
}

/* The pointer is stored as given and clean-up merely forgets it, so whoever supplied the data must
   keep it alive and free it. */
void tazu_tls_ctx_options_set_extension_data(struct tazu_tls_ctx_options *options, void *extension_data) {
    options->ctx_options_extension = extension_data;
}

/* May succeed only once per initialised options: a second CA file is refused with
   TAZU_ERROR_INVALID_STATE rather than replacing or extending the first. */
int tazu_tls_ctx_options_override_default_trust_store(
    struct tazu_tls_ctx_options *options, const struct tazu_byte_cursor *ca_file) {
    if (tazu_tls_options_buf_is_set(&options->ca_file)) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_TLS, "static: cannot override trust store multiple times");
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    if (s_copy_and_sanitize(&options->ca_file, options->allocator, ca_file, s_bad_ca)) {
        /* Frees whatever the helper left behind, so rejected CA data is not kept in the options. */
        tazu_byte_buf_clean_up_secure(&options->ca_file);
        return TAZU_OP_ERR;
    }
    return TAZU_OP_SUCCESS;
}

/* Accepts a directory, a file or both; a NULL argument is skipped, and two NULLs succeed without
   changing anything. Both values are prepared in locals and stored only when everything has
   worked, so a failure leaves the options untouched. */
int tazu_tls_ctx_options_override_default_trust_store_from_path(
    struct tazu_tls_ctx_options *options, const char *ca_path, const char *ca_file) {
    /* Each source is checked on its own, so setting a directory in one call and a file in a later
       one is allowed. Repeating either is not. */
    if ((ca_path && options->ca_path) || (ca_file && tazu_tls_options_buf_is_set(&options->ca_file))) {
        TAZU_LOGF_ERROR(TAZU_LS_IO_TLS, "static: cannot override trust store multiple times");
        return tazu_raise_error(TAZU_ERROR_INVALID_STATE);
    }
    struct tazu_string *path_copy = NULL;
    struct tazu_byte_buf file_copy;
    /* The error path cleans this buffer even when the file could not be read, so it must start out
       zeroed. */
    memset(&file_copy, 0, sizeof(file_copy));
    if (ca_path) {
        path_copy = tazu_string_new_from_c_str(options->allocator, ca_path);
        if (path_copy == NULL) {
            return TAZU_OP_ERR;
        }
    }
    if (ca_file && s_read_and_sanitize(&file_copy, options->allocator, ca_file, s_bad_ca)) {
        /* If the directory was copied but the file is not valid PEM, the copy is dropped here and
           options->ca_path stays as it was. */
        tazu_string_destroy_secure(path_copy);
        tazu_byte_buf_clean_up_secure(&file_copy);
        return TAZU_OP_ERR;
    }
    if (path_copy) {
        options->ca_path = path_copy;
    }
    if (ca_file) {
        /* Ownership of the buffer moves into the options with this struct assignment; the local
           must not be cleaned up afterwards. */
        options->ca_file = file_copy;
    }
    return TAZU_OP_SUCCESS;
}

/* ---- connection options ---- */

void tazu_tls_connection_options_init_from_ctx(
    struct tazu_tls_connection_options *conn_options, struct tazu_tls_ctx *ctx) {
    memset(conn_options, 0, sizeof(*conn_options));
    /* Holds its own reference, so the caller may release theirs while these options are in use.
       Clean-up gives it back. */
    conn_options->ctx = tazu_tls_ctx_acquire(ctx);
    /* The default is 10000 ms, or ten seconds. */
    conn_options->timeout_ms = 10000;
}

/* Makes an independent copy: strings are duplicated and the context gains a reference, while
   callbacks and user_data are shared as plain pointers. The destination must be initialised or
   zeroed beforehand because its old contents are released, and it must not be the source itself. */
int tazu_tls_connection_options_copy(
    struct tazu_tls_connection_options *to, const struct tazu_tls_connection_options *from) {
    tazu_tls_connection_options_clean_up(to);
    *to = *from;
    /* The struct assignment also copied the source's string pointers. Clearing them before
       anything can fail keeps the error path from freeing strings that still belong to the source. */
    to->alpn_list = NULL;
    to->server_name = NULL;
    /* Taken before the string copies, so the release done by clean-up on the error path is always
       matched. */
    to->ctx = tazu_tls_ctx_acquire(from->ctx);
    if (from->alpn_list) {
        to->alpn_list = tazu_string_new_from_string(tazu_default_allocator(), from->alpn_list);
        if (to->alpn_list == NULL) {
            goto error;
        }
    }
    if (from->server_name) {
        to->server_name = tazu_string_new_from_string(tazu_default_allocator(), from->server_name);
        if (to->server_name == NULL) {
            goto error;
        }
    }
    return TAZU_OP_SUCCESS;
error:
    /* Undoes whatever was copied so far and leaves the destination zeroed; its previous settings
       are not restored. */
    tazu_tls_connection_options_clean_up(to);
    return TAZU_OP_ERR;
}

/* Zeroing at the end means the struct no longer refers to the released context or strings, and
   lets it serve as a copy destination again. */
void tazu_tls_connection_options_clean_up(struct tazu_tls_connection_options *connection_options) {
    tazu_tls_ctx_release(connection_options->ctx);
    tazu_string_destroy(connection_options->alpn_list);
    tazu_string_destroy(connection_options->server_name);
    memset(connection_options, 0, sizeof(*connection_options));
}

/* Replaces all four values together, so passing NULL for a callback removes one set earlier.
   user_data is never freed here. */
void tazu_tls_connection_options_set_callbacks(
    struct tazu_tls_connection_options *conn_options,
    tazu_tls_on_negotiation_result_fn *on_negotiation_result,
    tazu_tls_on_data_read_fn *on_data_read,
    tazu_tls_on_error_fn *on_error,
    void *user_data) {
    conn_options->on_negotiation_result = on_negotiation_result;
    conn_options->on_data_read = on_data_read;
    conn_options->on_error = on_error;
    conn_options->user_data = user_data;
}

/* Copies the name, so the cursor's memory need not outlive the call. If that fails, the earlier
   name remains. */
int tazu_tls_connection_options_set_server_name(
    struct tazu_tls_connection_options *conn_options,
    struct tazu_allocator *allocator,
    const struct tazu_byte_cursor *server_name) {
    struct tazu_string *copy = tazu_string_new_from_cursor(allocator, server_name);
    if (copy == NULL) {
        return TAZU_OP_ERR;
    }
    tazu_string_destroy(conn_options->server_name);
    conn_options->server_name = copy;
    return TAZU_OP_SUCCESS;
}

/* Sets a list on the connection options alone, leaving the one stored in the context options as it
   is. */
int tazu_tls_connection_options_set_alpn_list(
    struct tazu_tls_connection_options *conn_options, struct tazu_allocator *allocator, const char *alpn_list) {
    struct tazu_string *copy = tazu_string_new_from_c_str(allocator, alpn_list);
    if (copy == NULL) {
        return TAZU_OP_ERR;
    }
    tazu_string_destroy(conn_options->alpn_list);
    conn_options->alpn_list = copy;
    return TAZU_OP_SUCCESS;
}

/* Returns its argument so that taking a reference and storing the pointer fit in one expression;
   NULL is passed through. */
struct tazu_tls_ctx *tazu_tls_ctx_acquire(struct tazu_tls_ctx *ctx) {
    if (ctx) {
        tazu_ref_count_acquire(&ctx->ref_count);
    }
    return ctx;
}

/* Accepts NULL, which clean-up depends on when the connection options were zeroed and never given
   a context. */
void tazu_tls_ctx_release(struct tazu_tls_ctx *ctx) {
    if (ctx) {
        tazu_ref_count_release(&ctx->ref_count);
    }
}

/* ---- key operations ---- */

struct tazu_custom_key_op_handler *tazu_custom_key_op_handler_acquire(struct tazu_custom_key_op_handler *handler) {
    if (handler) {
        tazu_ref_count_acquire(&handler->ref_count);
    }
    return handler;
}

/* Always returns NULL, so a caller can write handler = release(handler) and not keep a dangling
   pointer. */
struct tazu_custom_key_op_handler *tazu_custom_key_op_handler_release(struct tazu_custom_key_op_handler *handler) {
    if (handler) {
        tazu_ref_count_release(&handler->ref_count);
    }
    return NULL;
}

/* Hands the operation straight to the implementation. Unlike acquire and release, this does not
   accept a NULL handler. */
void tazu_custom_key_op_handler_perform_operation(
    struct tazu_custom_key_op_handler *handler, struct tazu_tls_key_operation *operation) {
    handler->vtable->on_key_operation(handler, operation);
}

void tazu_tls_key_operation_complete(struct tazu_tls_key_operation *operation, struct tazu_byte_cursor output) {
    (void)operation;
    (void)output;
}

void tazu_tls_key_operation_complete_with_error(struct tazu_tls_key_operation *operation, int error_code) {
    (void)operation;
    (void)error_code;
}

/* Yields an empty cursor whatever the operation, so callers must cope with zero-length input. */
struct tazu_byte_cursor tazu_tls_key_operation_get_input(const struct tazu_tls_key_operation *operation) {
    (void)operation;
    struct tazu_byte_cursor empty = {0};
    return empty;
}

/* Reports UNKNOWN for every operation, as do the two algorithm getters below; code that switches
   on these values needs a default branch. */
enum tazu_tls_key_operation_type tazu_tls_key_operation_get_type(const struct tazu_tls_key_operation *operation) {
    (void)operation;
    return TAZU_TLS_KEY_OPERATION_UNKNOWN;
}

enum tazu_tls_signature_algorithm
tazu_tls_key_operation_get_signature_algorithm(const struct tazu_tls_key_operation *operation) {
    (void)operation;
    return TAZU_TLS_SIGNATURE_UNKNOWN;
}

enum tazu_tls_hash_algorithm
tazu_tls_key_operation_get_digest_algorithm(const struct tazu_tls_key_operation *operation) {
    (void)operation;
    return TAZU_TLS_HASH_UNKNOWN;
}

/* Returns a static string that must not be freed. Values outside the list give a placeholder
   rather than NULL, so the result can go directly into a log format. */
const char *tazu_tls_hash_algorithm_str(enum tazu_tls_hash_algorithm hash) {
    switch (hash) {
        case TAZU_TLS_HASH_SHA1:
            return "SHA1";
        case TAZU_TLS_HASH_SHA224:
            return "SHA224";
        case TAZU_TLS_HASH_SHA256:
            return "SHA256";
        case TAZU_TLS_HASH_SHA384:
            return "SHA384";
        case TAZU_TLS_HASH_SHA512:
            return "SHA512";
        default:
            return "<UNKNOWN HASH ALGORITHM>";
    }
}

const char *tazu_tls_signature_algorithm_str(enum tazu_tls_signature_algorithm signature) {
    switch (signature) {
        case TAZU_TLS_SIGNATURE_RSA:
            return "RSA";
        case TAZU_TLS_SIGNATURE_ECDSA:
            return "ECDSA";
        default:
            return "<UNKNOWN SIGNATURE ALGORITHM>";
    }
}

/* Follows the same rule as the two name functions above: UNKNOWN and unlisted values share the
   placeholder text. */
const char *tazu_tls_key_operation_type_str(enum tazu_tls_key_operation_type operation_type) {
    switch (operation_type) {
        case TAZU_TLS_KEY_OPERATION_SIGN:
            return "SIGN";
        case TAZU_TLS_KEY_OPERATION_DECRYPT:
            return "DECRYPT";
        default:
            return "<UNKNOWN OPERATION TYPE>";
    }
}
