#ifndef TAZU_HTTP_PRIVATE_PROXY_IMPL_H
#define TAZU_HTTP_PRIVATE_PROXY_IMPL_H

/* Connection set-up through a proxy. */

#include <tazu/http/connection.h>
#include <tazu/http/proxy.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Connects through the options' proxy (or the environment's); returns as tazu_http_client_connect does. */
int tazu_http_client_connect_via_proxy(const struct tazu_http_client_connection_options *options);

#ifdef __cplusplus
}
#endif

#endif
