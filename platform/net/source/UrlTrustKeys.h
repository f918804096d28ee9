#pragma once

#include "platform/net/UrlTrust.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace platform::net {

// The OpenSSL objects of a client identity; freed with the last copy of the identity.
struct UrlClientIdentity::Keys {
    X509 *certificate = nullptr;
    EVP_PKEY *key = nullptr;
    Keys(X509 *c, EVP_PKEY *k) : certificate(c), key(k) {}
    Keys(const Keys &) = delete;
    Keys &operator=(const Keys &) = delete;
    ~Keys() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

} // namespace platform::net
