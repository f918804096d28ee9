#pragma once

#include "platform/net/UrlTrust.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <mutex>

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

// A session's own anchors (its CA file, or the system's roots) in one store shared by its connections and trust
// checks, and the stores that trust evaluations make of added anchors, each made once and kept: the system's
// roots are read only when a verification needs them, since they are many, and never copied for each connection.
class UrlSessionAnchors {
public:
    explicit UrlSessionAnchors(std::optional<std::filesystem::path> caFile) : caFile_(std::move(caFile)) {}
    UrlSessionAnchors(const UrlSessionAnchors &) = delete;
    UrlSessionAnchors &operator=(const UrlSessionAnchors &) = delete;
    ~UrlSessionAnchors();

    // The session's store for a new connection's TLS context, its CA file read at the first call; null when the
    // file cannot be read. The system's roots are not read yet.
    [[nodiscard]] X509_STORE *store();
    // The same store with every anchor read, for a verification against it.
    [[nodiscard]] X509_STORE *loaded();
    // A store of |anchors| alone, or (|withOwn|) of the session's anchors and |anchors|; null when one of |anchors|
    // cannot be used. Made at the first call for the same anchors and kept.
    [[nodiscard]] X509_STORE *storeOf(const std::vector<UrlCertificate> &anchors, bool withOwn);

private:
    struct Made {
        std::vector<std::vector<std::uint8_t>> anchors;
        bool withOwn = false;
        X509_STORE *store = nullptr;
    };

    std::recursive_mutex mutex_;
    const std::optional<std::filesystem::path> caFile_;
    X509_STORE *own_ = nullptr;
    bool read_ = false;
    bool usable_ = false;
    bool rootsPending_ = false;
    std::vector<Made> made_;
};

} // namespace platform::net
