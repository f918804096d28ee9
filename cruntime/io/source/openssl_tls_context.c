/* The TLS contexts over OpenSSL's libssl: the engine's SSL_CTX with the caller's trust store, identity (PEM or
 * PKCS#12), verification and ALPN list, and the server's choice among the client's protocols. */

#include <tazu/io/tls_channel_handler.h>

#include "openssl_tls_private.h"

#include <tazu/common/error.h>
#include <tazu/common/logging.h>
#include <tazu/io/io.h>
#include <tazu/io/tls_channel_handler_shared.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pthread.h>
#include <string.h>

/* Builds the reference-counted contexts from which TLS connections are made, and encodes and
   selects ALPN protocols. The client and server constructors clear the last error and hand over to
   s_ctx_new, which checks the options, creates the SSL_CTX and then loads the identity, the trust
   anchors and the verification mode, in that order. A failed step drops the sole reference, which
   runs this destructor, so it also has to cope with a context that is half built. Contexts that
   use the system's anchors share one store, guarded by a mutex. */
static void s_ctx_destroy(void *object) {
    struct tazu_openssl_tls_ctx *ctx = object;
    SSL_CTX_free(ctx->ssl_ctx);
    tazu_string_destroy(ctx->alpn_list);
    tazu_mem_release(ctx->ctx.alloc, ctx);
}

/* Certificates and keys must be ASCII (a UTF-8 byte-order mark is allowed). */
static bool s_is_ascii_or_utf8(struct tazu_byte_cursor text) {
    if (text.len == 0) {
        return true;
    }
    /* The mark settles the matter, and the bytes after it are not examined. */
    if (text.len >= 3 && text.ptr[0] == 0xEF && text.ptr[1] == 0xBB && text.ptr[2] == 0xBF) {
        return true;
    }
    if (text.len > 3 && ((text.ptr[0] == 0xFF && text.ptr[1] == 0xFE && text.ptr[2] == 0 && text.ptr[3] == 0) ||
                         (text.ptr[0] == 0 && text.ptr[1] == 0 && text.ptr[2] == 0xFE && text.ptr[3] == 0xFF))) {
        return false;
    }
    /* A UTF-16 byte-order mark means two-byte characters, which the PEM reader could not parse. */
    if (text.len >= 2 &&
        ((text.ptr[0] == 0xFF && text.ptr[1] == 0xFE) || (text.ptr[0] == 0xFE && text.ptr[1] == 0xFF))) {
        return false;
    }
    /* Without a mark, a single byte outside ASCII is enough to refuse the text: 0x41 passes, 0xC3
       does not. */
    for (size_t i = 0; i < text.len; ++i) {
        if (text.ptr[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

/* Takes the first certificate in the text as the leaf and the ones after it as its chain, so the
   order of the file matters. The key must belong to the leaf, or the identity is refused. */
static int s_use_pem_identity(SSL_CTX *ssl_ctx, const struct tazu_byte_buf *cert, const struct tazu_byte_buf *key) {
    int result = TAZU_OP_ERR;
    BIO *cert_bio = BIO_new_mem_buf(cert->buffer, (int)cert->len);
    BIO *key_bio = BIO_new_mem_buf(key->buffer, (int)key->len);
    X509 *leaf = cert_bio ? PEM_read_bio_X509(cert_bio, NULL, NULL, NULL) : NULL;
    EVP_PKEY *pkey = key_bio ? PEM_read_bio_PrivateKey(key_bio, NULL, NULL, NULL) : NULL;
    if (leaf == NULL || pkey == NULL || SSL_CTX_use_certificate(ssl_ctx, leaf) != 1 ||
        SSL_CTX_use_PrivateKey(ssl_ctx, pkey) != 1 || SSL_CTX_check_private_key(ssl_ctx) != 1) {
        goto done;
    }
    X509 *extra = NULL;
    /* Reading past the last certificate also ends with NULL and leaves an error in OpenSSL's
       queue, which the cleanup below clears even on success. */
    while ((extra = PEM_read_bio_X509(cert_bio, NULL, NULL, NULL)) != NULL) {
        if (SSL_CTX_add_extra_chain_cert(ssl_ctx, extra) != 1) {
            /* Adding an extra chain certificate hands it over to the context, so it is freed here
               just when the call failed. */
            X509_free(extra);
            goto done;
        }
    }
    result = TAZU_OP_SUCCESS;
done:
    ERR_clear_error();
    /* The context took its own references to the leaf and the key, so these are released on
       success and failure alike. */
    X509_free(leaf);
    EVP_PKEY_free(pkey);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    return result;
}

static int
s_use_pkcs12_identity(SSL_CTX *ssl_ctx, const struct tazu_byte_buf *pkcs12, const struct tazu_byte_buf *pwd) {
    int result = TAZU_OP_ERR;
    char password[1024];
    /* One byte is reserved for the terminator, so 1023 bytes is the longest password accepted. */
    if (pwd->len >= sizeof(password)) {
        return TAZU_OP_ERR;
    }
    /* PKCS12_parse expects a C string while the option is a counted buffer, hence the terminated
       copy. A zero byte inside the password would end it early. */
    memcpy(password, pwd->buffer, pwd->len);
    password[pwd->len] = '\0';
    /* The decoder moves the pointer it is given, so it gets a copy and the options stay unchanged. */
    const unsigned char *p = pkcs12->buffer;
    PKCS12 *p12 = d2i_PKCS12(NULL, &p, (long)pkcs12->len);
    EVP_PKEY *pkey = NULL;
    X509 *leaf = NULL;
    STACK_OF(X509) *chain = NULL;
    if (p12 == NULL || PKCS12_parse(p12, password, &pkey, &leaf, &chain) != 1 || leaf == NULL || pkey == NULL ||
        SSL_CTX_use_certificate(ssl_ctx, leaf) != 1 || SSL_CTX_use_PrivateKey(ssl_ctx, pkey) != 1 ||
        SSL_CTX_check_private_key(ssl_ctx) != 1) {
        goto done;
    }
    for (int i = 0; chain && i < sk_X509_num(chain); ++i) {
        X509 *extra = sk_X509_value(chain, i);
        /* Unlike the call used for PEM, this one takes a reference of its own, so the whole chain
           is freed below in every case. */
        if (SSL_CTX_add1_chain_cert(ssl_ctx, extra) != 1) {
            goto done;
        }
    }
    result = TAZU_OP_SUCCESS;
done:
    /* Wipes the password from the stack before returning. A plain memset could be optimized away,
       as the array is not read again. */
    OPENSSL_cleanse(password, sizeof(password));
    ERR_clear_error();
    PKCS12_free(p12);
    EVP_PKEY_free(pkey);
    X509_free(leaf);
    sk_X509_pop_free(chain, X509_free);
    return result;
}

/* A custom CA file replaces the trust store: only its anchors count. */
static int s_use_custom_ca(SSL_CTX *ssl_ctx, const struct tazu_byte_buf *ca_file) {
    X509_STORE *store = X509_STORE_new();
    BIO *bio = BIO_new_mem_buf(ca_file->buffer, (int)ca_file->len);
    int count = 0;
    X509 *cert = NULL;
    while (bio && (cert = PEM_read_bio_X509(bio, NULL, NULL, NULL)) != NULL) {
        if (X509_STORE_add_cert(store, cert) == 1) {
            ++count;
        }
        /* The store keeps its own reference to a certificate it accepted, so ours is dropped
           either way. */
        X509_free(cert);
    }
    BIO_free(bio);
    ERR_clear_error();
    /* A file without one usable certificate is an error, so that a wrong file shows up here and
       not later as failing handshakes. */
    if (count == 0) {
        X509_STORE_free(store);
        return TAZU_OP_ERR;
    }
    /* Ownership of the store passes to the context, which is why it is not freed on this path. */
    SSL_CTX_set_cert_store(ssl_ctx, store);
    return TAZU_OP_SUCCESS;
}

/* The system's anchors, read once for the whole process: reading the bundle costs far more than a handshake, and
 * every client context without a CA file of its own (the engine's, each credential provider's) trusts the same
 * roots. A failed read is not kept, so a later context tries again. */
static pthread_mutex_t s_default_store_lock = PTHREAD_MUTEX_INITIALIZER;
/* Read and written under s_default_store_lock. Once set it is kept for the life of the process. */
static X509_STORE *s_default_store;

static int s_use_default_trust_store(SSL_CTX *ssl_ctx) {
    pthread_mutex_lock(&s_default_store_lock);
    if (s_default_store == NULL) {
        X509_STORE *store = X509_STORE_new();
        if (store != NULL && X509_STORE_set_default_paths(store) == 1) {
            s_default_store = store;
        } else {
            X509_STORE_free(store);
        }
    }
    int result = TAZU_OP_ERR;
    if (s_default_store != NULL) {
        /* The set1 form adds a reference, so freeing one context does not take the store away from
           the others or from this cache. */
        SSL_CTX_set1_cert_store(ssl_ctx, s_default_store);
        result = TAZU_OP_SUCCESS;
    }
    pthread_mutex_unlock(&s_default_store_lock);
    return result;
}

static int s_alpn_select(
    SSL *ssl, const unsigned char **out, unsigned char *outlen, const unsigned char *in, unsigned int inlen, void *arg);

int tazu_openssl_alpn_wire(const struct tazu_string *list, struct tazu_byte_buf *out) {
    struct tazu_byte_cursor all = tazu_byte_cursor_from_string(list);
    struct tazu_byte_cursor name = {0};
    /* Each separator turns into the length byte of the name after it, and the first name needs one
       more. "h2;http/1.1" has 11 characters and becomes 12 bytes: 2, "h2", 8, "http/1.1". */
    if (tazu_byte_buf_init(out, tazu_default_allocator(), all.len + 1)) {
        return TAZU_OP_ERR;
    }
    while (tazu_byte_cursor_next_split(&all, ';', &name)) {
        /* The length has to fit in one byte and may not be zero. One bad name rejects the whole
           list, and the buffer is cleaned up here, so callers free it just after success. */
        if (name.len == 0 || name.len > 255) {
            tazu_byte_buf_clean_up(out);
            return TAZU_OP_ERR;
        }
        tazu_byte_buf_write_u8(out, (uint8_t)name.len);
        tazu_byte_buf_write_from_whole_cursor(out, name);
    }
    return TAZU_OP_SUCCESS;
}

static int s_alpn_select(
    SSL *ssl,
    const unsigned char **out,
    unsigned char *outlen,
    const unsigned char *in,
    unsigned int inlen,
    void *arg) {
    (void)ssl;
    struct tazu_openssl_tls_ctx *ctx = arg;
    if (ctx->alpn_list == NULL) {
        return SSL_TLSEXT_ERR_NOACK;
    }
    struct tazu_byte_buf wire;
    if (tazu_openssl_alpn_wire(ctx->alpn_list, &wire)) {
        return SSL_TLSEXT_ERR_NOACK;
    }
    unsigned char *selected = NULL;
    /* Our list is passed first, so the server's order of preference decides when both sides share
       several protocols. */
    int rc = SSL_select_next_proto(&selected, outlen, wire.buffer, (unsigned int)wire.len, in, inlen);
    int result = SSL_TLSEXT_ERR_NOACK;
    /* Without a common protocol the extension is left unanswered, and the handshake continues with
       no protocol selected instead of failing. */
    if (rc == OPENSSL_NPN_NEGOTIATED) {
        /* Point into the client's list, which outlives this call. */
        for (unsigned int i = 0; i < inlen; i += 1u + in[i]) {
            /* Walks the client's length-prefixed names: for 2, "h2", 8, "http/1.1" the entries
               start at 0 and 3. The selected pointer may lie in wire, which is freed below, so the
               match is looked up again here. */
            if (in[i] == *outlen && memcmp(in + i + 1, selected, *outlen) == 0) {
                *out = in + i + 1;
                result = SSL_TLSEXT_ERR_OK;
                break;
            }
        }
    }
    tazu_byte_buf_clean_up(&wire);
    return result;
}

static struct tazu_tls_ctx *
s_ctx_new(struct tazu_allocator *alloc, const struct tazu_tls_ctx_options *options, bool is_server) {
    tazu_tls_init_static_state(alloc);
    if (options->cipher_pref != TAZU_IO_TLS_CIPHER_SYSTEM_DEFAULT) {
        TAZU_LOGF_ERROR(
            TAZU_LS_IO_TLS, "static: TLS Cipher Preference is not supported: %d.", (int)options->cipher_pref);
        tazu_raise_error(TAZU_IO_TLS_CIPHER_PREF_UNSUPPORTED);
        return NULL;
    }
    int min_version = 0;
    switch (options->minimum_tls_version) {
        case TAZU_IO_SSLv3:
            /* SSL 3.0 is broken; asking for it as the floor is refused rather than honoured. */
            TAZU_LOGF_ERROR(TAZU_LS_IO_TLS, "static: SSL 3.0 is not supported as a minimum version.");
            tazu_raise_error(TAZU_IO_TLS_VERSION_UNSUPPORTED);
            return NULL;
        case TAZU_IO_TLSv1:
            min_version = TLS1_VERSION;
            break;
        case TAZU_IO_TLSv1_1: /* as the platform engine: TLS 1.1 is raised to 1.2 */
        case TAZU_IO_TLSv1_2:
            min_version = TLS1_2_VERSION;
            break;
        case TAZU_IO_TLSv1_3:
            min_version = TLS1_3_VERSION;
            break;
        default:
            /* The system default. OpenSSL's own floor lets TLS 1.0 and 1.1 through with RSA key exchange, so ours is
             * TLS 1.2. */
            min_version = TLS1_2_VERSION;
            break;
    }

    struct tazu_openssl_tls_ctx *ctx = tazu_mem_calloc(alloc, 1, sizeof(*ctx));
    ctx->ctx.alloc = alloc;
    ctx->ctx.impl = ctx;
    ctx->verify_peer = options->verify_peer;
    ctx->is_server = is_server;
    /* Set up before the first step that can fail, because the error path frees the context by
       releasing this reference. */
    tazu_ref_count_init(&ctx->ctx.ref_count, ctx, s_ctx_destroy);
    ctx->ssl_ctx = SSL_CTX_new(is_server ? TLS_server_method() : TLS_client_method());
    if (ctx->ssl_ctx == NULL) {
        goto error;
    }
    if (SSL_CTX_set_min_proto_version(ctx->ssl_ctx, min_version) != 1) {
        goto error;
    }
    SSL_CTX_set_mode(ctx->ssl_ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (options->alpn_list) {
        ctx->alpn_list = tazu_string_new_from_string(alloc, options->alpn_list);
    }

    /* A complete PEM pair takes precedence, and PKCS#12 is looked at just when the certificate or
       the key is missing. With neither, the context has no identity. */
    if (tazu_tls_options_buf_is_set(&options->certificate) && tazu_tls_options_buf_is_set(&options->private_key)) {
        TAZU_LOGF_DEBUG(TAZU_LS_IO_TLS, "static: certificate and key have been set, setting them up now.");
        if (!s_is_ascii_or_utf8(tazu_byte_cursor_from_buf(&options->certificate))) {
            TAZU_LOGF_ERROR(TAZU_LS_IO_TLS, "static: failed to import certificate, must be ASCII/UTF-8 encoded");
            tazu_raise_error(TAZU_IO_FILE_VALIDATION_FAILURE);
            goto error;
        }
        if (!s_is_ascii_or_utf8(tazu_byte_cursor_from_buf(&options->private_key))) {
            TAZU_LOGF_ERROR(TAZU_LS_IO_TLS, "static: failed to import private key, must be ASCII/UTF-8 encoded");
            tazu_raise_error(TAZU_IO_FILE_VALIDATION_FAILURE);
            goto error;
        }
        if (s_use_pem_identity(ctx->ssl_ctx, &options->certificate, &options->private_key)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_TLS,
                "static: failed to import certificate and private key with error %d.",
                TAZU_IO_FILE_VALIDATION_FAILURE);
            tazu_raise_error(TAZU_IO_FILE_VALIDATION_FAILURE);
            goto error;
        }
    } else if (tazu_tls_options_buf_is_set(&options->pkcs12)) {
        TAZU_LOGF_DEBUG(TAZU_LS_IO_TLS, "static: a pkcs#12 certificate and key has been set, setting it up now.");
        if (s_use_pkcs12_identity(ctx->ssl_ctx, &options->pkcs12, &options->pkcs12_password)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_TLS,
                "static: failed to import pkcs#12 certificate with error %d.",
                TAZU_IO_FILE_VALIDATION_FAILURE);
            tazu_raise_error(TAZU_IO_FILE_VALIDATION_FAILURE);
            goto error;
        }
    }

    if (tazu_tls_options_buf_is_set(&options->ca_file)) {
        TAZU_LOGF_DEBUG(TAZU_LS_IO_TLS, "static: loading custom CA file.");
        if (s_use_custom_ca(ctx->ssl_ctx, &options->ca_file)) {
            TAZU_LOGF_ERROR(
                TAZU_LS_IO_TLS, "static: failed to import custom CA with error %d", TAZU_IO_FILE_VALIDATION_FAILURE);
            tazu_raise_error(TAZU_IO_FILE_VALIDATION_FAILURE);
            goto error;
        }
    } else if (options->verify_peer && s_use_default_trust_store(ctx->ssl_ctx)) {
        /* The system's anchors are needed just for verification. With verification off and no CA
           file, no store is loaded and a missing one is no error. */
        tazu_raise_error(TAZU_IO_TLS_ERROR_DEFAULT_TRUST_STORE_NOT_FOUND);
        goto error;
    }
    if (options->verify_peer) {
        /* A server must also demand a certificate, since SSL_VERIFY_PEER alone would let a client
           connect without presenting one. */
        SSL_CTX_set_verify(
            ctx->ssl_ctx, is_server ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT : SSL_VERIFY_PEER, NULL);
    } else {
        SSL_CTX_set_verify(ctx->ssl_ctx, SSL_VERIFY_NONE, NULL);
    }
    if (is_server) {
        SSL_CTX_set_alpn_select_cb(ctx->ssl_ctx, s_alpn_select, ctx);
    }
    return &ctx->ctx;

error:
    /* Steps that raised a precise error keep it. The test relies on the constructors having reset
       the last error beforehand; this general code covers failures from OpenSSL calls that raised
       nothing. */
    if (tazu_last_error() == 0) {
        tazu_raise_error(TAZU_IO_TLS_CTX_ERROR);
    }
    ERR_clear_error();
    {
        /* Releasing the context runs cleanup code that might change the last error, so it is saved
           and raised again for the caller. */
        int saved = tazu_last_error();
        tazu_tls_ctx_release(&ctx->ctx);
        tazu_raise_error(saved);
    }
    return NULL;
}

struct tazu_tls_ctx *tazu_tls_client_ctx_new(struct tazu_allocator *alloc, const struct tazu_tls_ctx_options *options) {
    /* Without this, an error left by an earlier, unrelated call would be taken for the cause when
       s_ctx_new fails. */
    tazu_reset_error();
    return s_ctx_new(alloc, options, false);
}

struct tazu_tls_ctx *tazu_tls_server_ctx_new(struct tazu_allocator *alloc, const struct tazu_tls_ctx_options *options) {
    tazu_reset_error();
    return s_ctx_new(alloc, options, true);
}
