/* Stands in for connections through a proxy until they are built: such a connect fails at once. */

#include "private/proxy_impl.h"

#include <tazu/common/error.h>

int tazu_http_client_connect_via_proxy(const struct tazu_http_client_connection_options *options) {
    (void)options;
    return tazu_raise_error(TAZU_ERROR_UNIMPLEMENTED);
}
