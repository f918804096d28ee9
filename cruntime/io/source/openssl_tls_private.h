#ifndef TAZU_IO_OPENSSL_TLS_PRIVATE_H
#define TAZU_IO_OPENSSL_TLS_PRIVATE_H

/* What the OpenSSL TLS handler (openssl_tls_channel_handler.c) and its contexts (openssl_tls_context.c) share. */

#include <tazu/common/byte_buf.h>
#include <tazu/common/string.h>
#include <tazu/io/tls_channel_handler.h>

#include <openssl/ssl.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A context's impl. */
struct tazu_openssl_tls_ctx {
    struct tazu_tls_ctx ctx;
    SSL_CTX *ssl_ctx;
    struct tazu_string *alpn_list;
    bool verify_peer;
    bool is_server;
};

/* ";"-separated names into the wire form (length-prefixed), in |out| allocated from the default allocator; -1 when a
 * name is empty or longer than 255. */
int tazu_openssl_alpn_wire(const struct tazu_string *list, struct tazu_byte_buf *out);

#ifdef __cplusplus
}
#endif

#endif
