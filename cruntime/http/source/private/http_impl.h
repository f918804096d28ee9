#ifndef TAZU_HTTP_PRIVATE_HTTP_IMPL_H
#define TAZU_HTTP_PRIVATE_HTTP_IMPL_H

/* Lookups the codecs share: method and header-name enumerations, and what header lines may show in logs. */

#include <tazu/http/http.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Only these three methods are told apart; every other text, "POST" included, is unknown. */
enum tazu_http_method {
    TAZU_HTTP_METHOD_UNKNOWN = 0,
    TAZU_HTTP_METHOD_GET,
    TAZU_HTTP_METHOD_HEAD,
    TAZU_HTTP_METHOD_CONNECT,
    TAZU_HTTP_METHOD_COUNT,
};

enum tazu_http_header_name {
    TAZU_HTTP_HEADER_UNKNOWN = 0,
    TAZU_HTTP_HEADER_METHOD,
    TAZU_HTTP_HEADER_SCHEME,
    TAZU_HTTP_HEADER_AUTHORITY,
    TAZU_HTTP_HEADER_PATH,
    TAZU_HTTP_HEADER_STATUS,
    TAZU_HTTP_HEADER_CONNECTION,
    TAZU_HTTP_HEADER_CONTENT_LENGTH,
    TAZU_HTTP_HEADER_EXPECT,
    TAZU_HTTP_HEADER_TRANSFER_ENCODING,
    TAZU_HTTP_HEADER_COOKIE,
    TAZU_HTTP_HEADER_SET_COOKIE,
    TAZU_HTTP_HEADER_HOST,
    TAZU_HTTP_HEADER_CACHE_CONTROL,
    TAZU_HTTP_HEADER_MAX_FORWARDS,
    TAZU_HTTP_HEADER_PRAGMA,
    TAZU_HTTP_HEADER_RANGE,
    TAZU_HTTP_HEADER_TE,
    TAZU_HTTP_HEADER_CONTENT_ENCODING,
    TAZU_HTTP_HEADER_CONTENT_TYPE,
    TAZU_HTTP_HEADER_CONTENT_RANGE,
    TAZU_HTTP_HEADER_TRAILER,
    TAZU_HTTP_HEADER_WWW_AUTHENTICATE,
    TAZU_HTTP_HEADER_AUTHORIZATION,
    TAZU_HTTP_HEADER_PROXY_AUTHENTICATE,
    TAZU_HTTP_HEADER_PROXY_AUTHORIZATION,
    TAZU_HTTP_HEADER_AGE,
    TAZU_HTTP_HEADER_EXPIRES,
    TAZU_HTTP_HEADER_DATE,
    TAZU_HTTP_HEADER_LOCATION,
    TAZU_HTTP_HEADER_RETRY_AFTER,
    TAZU_HTTP_HEADER_VARY,
    TAZU_HTTP_HEADER_WARNING,
    TAZU_HTTP_HEADER_UPGRADE,
    TAZU_HTTP_HEADER_KEEP_ALIVE,
    TAZU_HTTP_HEADER_PROXY_CONNECTION,
    TAZU_HTTP_HEADER_COUNT,
};

/* Stops the process with a fatal log line unless tazu_http_library_init ran. */
void tazu_http_fatal_assert_library_initialized(void);

/* Exact, case-sensitive; unknown when absent. */
enum tazu_http_method tazu_http_str_to_method(struct tazu_byte_cursor cursor);
/* Names compared ignoring ASCII case. */
enum tazu_http_header_name tazu_http_str_to_header_name(struct tazu_byte_cursor cursor);
/* Exact comparison, for names already in lower case (HTTP/2). */
enum tazu_http_header_name tazu_http_lowercase_str_to_header_name(struct tazu_byte_cursor cursor);

/* Headers whose values are secrets: authorization, proxy-authorization, cookie, set-cookie, x-kexo-security-token. */
bool tazu_http_header_value_is_secret(struct tazu_byte_cursor name);
/* What a log line may show of a header's value: the value, or a mask for a secret one. */
struct tazu_byte_cursor tazu_http_header_value_for_log(struct tazu_byte_cursor name, struct tazu_byte_cursor value);

#ifdef __cplusplus
}
#endif

#endif
