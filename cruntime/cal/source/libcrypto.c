/*
 * Keeps OpenSSL algorithm objects fetched once at init, and clears OpenSSL's error queue when
 * raising an error.
 */
#include "private/libcrypto.h"

#include <tazu/common/error.h>

#include <openssl/err.h>

static EVP_MD *s_md5;
static EVP_MD *s_sha1;
static EVP_MD *s_sha256;
static EVP_MAC *s_hmac;

const EVP_MD *tazu_libcrypto_md5(void) {
    return s_md5 != NULL ? s_md5 : EVP_md5();
}

const EVP_MD *tazu_libcrypto_sha1(void) {
    return s_sha1 != NULL ? s_sha1 : EVP_sha1();
}

const EVP_MD *tazu_libcrypto_sha256(void) {
    return s_sha256 != NULL ? s_sha256 : EVP_sha256();
}

/* Unlike the digests this has no fallback: it is NULL before init, after clean up, or if the fetch
   failed. */
EVP_MAC *tazu_libcrypto_hmac(void) {
    return s_hmac;
}

void tazu_libcrypto_init(void) {
    s_md5 = EVP_MD_fetch(NULL, "MD5", NULL);
    s_sha1 = EVP_MD_fetch(NULL, "SHA1", NULL);
    s_sha256 = EVP_MD_fetch(NULL, "SHA256", NULL);
    s_hmac = EVP_MAC_fetch(NULL, "HMAC", NULL);
    /* A failed fetch leaves entries in OpenSSL's error queue, though the digest getters can do
       without the fetched object. */
    ERR_clear_error();
}

void tazu_libcrypto_clean_up(void) {
    EVP_MAC_free(s_hmac);
    s_hmac = NULL;
    EVP_MD_free(s_sha256);
    s_sha256 = NULL;
    EVP_MD_free(s_sha1);
    s_sha1 = NULL;
    EVP_MD_free(s_md5);
    s_md5 = NULL;
}

int tazu_libcrypto_raise(int error) {
    ERR_clear_error();
    return tazu_raise_error(error);
}
