#ifndef TAZU_HTTP_PRIVATE_HEADERS_IMPL_H
#define TAZU_HTTP_PRIVATE_HEADERS_IMPL_H

/* What the protocol engines read of a header list beyond the public calls (implemented in request_response.c). */

#include <tazu/http/request_response.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The headers in order, |*count| of them, without a copy of each: valid until the headers change. */
const struct tazu_http_header *tazu_http_headers_array(const struct tazu_http_headers *headers, size_t *count);

#ifdef __cplusplus
}
#endif

#endif
