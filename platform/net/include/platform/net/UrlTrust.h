#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::net {

// A certificate read from its DER form.
class UrlCertificate {
public:
    // None when |der| is not one DER certificate.
    [[nodiscard]] static std::optional<UrlCertificate> fromDer(std::span<const std::uint8_t> der);
    [[nodiscard]] const std::vector<std::uint8_t> &der() const { return der_; }

private:
    explicit UrlCertificate(std::vector<std::uint8_t> der) : der_(std::move(der)) {}
    std::vector<std::uint8_t> der_;
};

// A certificate with its private key that a session shows to a server asking for one. Copies share the key.
class UrlClientIdentity {
public:
    // The first key and its certificate of a PKCS#12 file's bytes; other certificates in it (intermediates) are not
    // kept. None when the bytes are no PKCS#12, the password does not open them or they hold no key with a
    // certificate.
    [[nodiscard]] static std::optional<UrlClientIdentity>
    fromPkcs12(std::span<const std::uint8_t> bytes, const std::string &password);

    struct Keys;
    [[nodiscard]] const std::shared_ptr<const Keys> &keys() const { return keys_; }

private:
    explicit UrlClientIdentity(std::shared_ptr<const Keys> keys) : keys_(std::move(keys)) {}
    std::shared_ptr<const Keys> keys_;
};

// A session's anchors and the stores made of them (UrlTrustKeys.h).
class UrlSessionAnchors;

// The server's certificate chain of one new connection, while its TLS handshake waits for the verdict. Only valid
// during the trust callback that hands it over.
class UrlServerTrust {
public:
    // What evaluate() found.
    struct Evaluation {
        enum class Result { trusted, anchorsRejected, untrusted };
        Result result = Result::untrusted;
        // What the verification said ("unable to get local issuer certificate"); empty when trusted.
        std::string detail;
    };

    // |sessionAnchors|: the session's own anchors (the system's roots, or its CA file) with the stores made of them;
    // null when they could not be read.
    UrlServerTrust(void *storeContext, std::string host, UrlSessionAnchors *sessionAnchors)
        : storeContext_(storeContext), host_(std::move(host)), sessionAnchors_(sessionAnchors) {}

    [[nodiscard]] const std::string &host() const { return host_; }

    // Verifies the chain against the session's own anchors (the system's roots, or its CA file) and |anchors|
    // besides, the host name included. A chain to one of |anchors| is trusted without the session's anchors, which
    // are read (the system's roots are many) only for a chain that does not end there.
    [[nodiscard]] Evaluation evaluate(const std::vector<UrlCertificate> &anchors) const;

private:
    void *storeContext_;
    std::string host_;
    UrlSessionAnchors *sessionAnchors_;
};

// The answer to a server's trust or a client-certificate request.
enum class UrlChallengeDisposition {
    performDefaultHandling, // the session's own verification; no client certificate
    useCredential,          // trust the server as evaluated; show the identity given
    cancelChallenge,        // refuse the connection: the task fails as cancelled
};

} // namespace platform::net
