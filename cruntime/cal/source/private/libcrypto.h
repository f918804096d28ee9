#ifndef TAZU_CAL_PRIVATE_LIBCRYPTO_H
#define TAZU_CAL_PRIVATE_LIBCRYPTO_H

#include <openssl/evp.h>

/* Algorithms fetched once at library initialisation; before it, or after clean-up, each getter falls back
 * to libcrypto's implicit fetch. */
const EVP_MD *tazu_libcrypto_md5(void);
const EVP_MD *tazu_libcrypto_sha1(void);
const EVP_MD *tazu_libcrypto_sha256(void);
EVP_MAC *tazu_libcrypto_hmac(void);

void tazu_libcrypto_init(void);
void tazu_libcrypto_clean_up(void);

/* Raises |error| after dropping the libcrypto error queue of this thread; returns -1. */
int tazu_libcrypto_raise(int error);

#endif
