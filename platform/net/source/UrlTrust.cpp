#include "platform/net/UrlTrust.h"

#include "UrlTrustKeys.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

namespace platform::net {

namespace {

struct StoreDeleter {
    void operator()(X509_STORE *store) const { X509_STORE_free(store); }
};
struct StoreContextDeleter {
    void operator()(X509_STORE_CTX *context) const { X509_STORE_CTX_free(context); }
};
struct CertificateDeleter {
    void operator()(X509 *certificate) const { X509_free(certificate); }
};

bool isIpLiteral(const std::string &host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

} // namespace

std::optional<UrlCertificate> UrlCertificate::fromDer(std::span<const std::uint8_t> der) {
    const unsigned char *cursor = der.data();
    std::unique_ptr<X509, CertificateDeleter> certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!certificate || cursor != der.data() + der.size()) {
        ERR_clear_error();
        return std::nullopt;
    }
    return UrlCertificate(std::vector<std::uint8_t>(der.begin(), der.end()));
}

std::optional<UrlClientIdentity>
UrlClientIdentity::fromPkcs12(std::span<const std::uint8_t> bytes, const std::string &password) {
    const unsigned char *cursor = bytes.data();
    PKCS12 *archive = d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size()));
    if (archive == nullptr) {
        ERR_clear_error();
        return std::nullopt;
    }
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    STACK_OF(X509) *others = nullptr;
    const int parsed = PKCS12_parse(archive, password.c_str(), &key, &certificate, &others);
    PKCS12_free(archive);
    // The intermediates are not shown.
    sk_X509_pop_free(others, X509_free);
    if (parsed != 1 || key == nullptr || certificate == nullptr) {
        ERR_clear_error();
        EVP_PKEY_free(key);
        X509_free(certificate);
        return std::nullopt;
    }
    return UrlClientIdentity(std::make_shared<const Keys>(certificate, key));
}

UrlServerTrust::Evaluation UrlServerTrust::evaluate(const std::vector<UrlCertificate> &anchors) const {
    auto *original = static_cast<X509_STORE_CTX *>(storeContext_);
    auto *sessionAnchors = static_cast<X509_STORE *>(sessionAnchors_);
    // The session's store as it is when no anchor is added; otherwise a store of its certificates and the anchors.
    std::unique_ptr<X509_STORE, StoreDeleter> store;
    if (sessionAnchors == nullptr || !anchors.empty()) {
        store.reset(X509_STORE_new());
        if (sessionAnchors != nullptr) {
            STACK_OF(X509) *own = X509_STORE_get1_all_certs(sessionAnchors);
            for (int i = 0; own != nullptr && i < sk_X509_num(own); ++i) {
                X509_STORE_add_cert(store.get(), sk_X509_value(own, i));
            }
            sk_X509_pop_free(own, X509_free);
        }
    }
    for (const UrlCertificate &anchor : anchors) {
        const unsigned char *cursor = anchor.der().data();
        std::unique_ptr<X509, CertificateDeleter> certificate(
            d2i_X509(nullptr, &cursor, static_cast<long>(anchor.der().size())));
        if (!certificate || X509_STORE_add_cert(store.get(), certificate.get()) != 1) {
            ERR_clear_error();
            return {Evaluation::Result::anchorsRejected, "an anchor certificate cannot be used"};
        }
    }
    std::unique_ptr<X509_STORE_CTX, StoreContextDeleter> context(X509_STORE_CTX_new());
    if (X509_STORE_CTX_init(
            context.get(),
            store ? store.get() : sessionAnchors,
            X509_STORE_CTX_get0_cert(original),
            X509_STORE_CTX_get0_untrusted(original)) != 1) {
        ERR_clear_error();
        return {Evaluation::Result::untrusted, "the chain cannot be evaluated"};
    }
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set1(param, X509_STORE_CTX_get0_param(original));
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    if (isIpLiteral(host_)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str());
    } else {
        X509_VERIFY_PARAM_set1_host(param, host_.c_str(), host_.size());
    }
    if (X509_verify_cert(context.get()) == 1) {
        return {Evaluation::Result::trusted, {}};
    }
    const int error = X509_STORE_CTX_get_error(context.get());
    ERR_clear_error();
    return {Evaluation::Result::untrusted, X509_verify_cert_error_string(error)};
}

} // namespace platform::net
