#ifndef TAZU_COMMON_HOST_UTILS_H
#define TAZU_COMMON_HOST_UTILS_H

#include <tazu/common/byte_buf.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* True for a dotted-quad IPv4 literal: four numbers below 256 of 1 to 3 digits each (leading zeros allowed), and
 * nothing after them but ASCII white space. Every byte of |host| counts, a NUL included. */
bool tazu_host_utils_is_ipv4(struct tazu_byte_cursor host);

/* True for an IPv6 literal without brackets ("::" stands for at least one zero group), optionally with a zone that
 * runs to the end: "%en0", or "%25en0" when |is_uri_encoded|, letters and digits only. Dotted IPv4 tails are not
 * accepted. */
bool tazu_host_utils_is_ipv6(struct tazu_byte_cursor host, bool is_uri_encoded);

#ifdef __cplusplus
}
#endif

#endif
