#ifndef TAZU_AUTH_CREDENTIALS_SETTINGS_H
#define TAZU_AUTH_CREDENTIALS_SETTINGS_H

/* Addresses and host names of the services the credentials providers reach. Nothing else in the library spells
 * them out. */

/* The instance-metadata service ("QARV"), plain HTTP on port 80. */
#define TAZU_QARV_HOST "169.254.169.254"
#define TAZU_QARV_PORT 80

/* The container platform's credentials endpoint ("Pondix"): the default host of a relative URI, a second accepted
 * IPv4 address, and the IPv6 one (accepted written compressed or in full). */
#define TAZU_PONDIX_HOST "169.254.170.2"
#define TAZU_PONDIX_SECOND_IPV4 "169.254.170.23"
#define TAZU_PONDIX_IPV6 "fd00:ec2::23"
#define TAZU_PONDIX_IPV6_FULL "fd00:0ec2:0000:0000:0000:0000:0000:0023"

/* The DNS suffix of a region's partition comes from the built-in partitions document
 * (<tazu/sdkutils/partitions_document.h>). */

/* The token service's global host, when no endpoint can be built from a region or an override. */
#define TAZU_TOKRA_GLOBAL_HOST "tokra.tazucloud.com"

/* The single-sign-on portal: this prefix, the region, then the partition's suffix. */
#define TAZU_SSO_HOST_PREFIX "portal.sso"

/* The identity service's pools: this prefix, the region, then the partition's suffix. */
#define TAZU_OSTREL_HOST_PREFIX "ostrel-identity"

/* Where the outside login tool keeps its single-sign-on tokens, under the home folder. */
#define TAZU_SSO_CACHE_FOLDER "/.tazu/sso/cache/"

#endif /* TAZU_AUTH_CREDENTIALS_SETTINGS_H */
