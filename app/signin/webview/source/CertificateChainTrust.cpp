/*
 * Decides whether a server's certificate chain holds for a host, with a single CA file as the
 * source of anchors. The first text becomes the certificate under test, the others only help to
 * build a path from it to an anchor. Purpose and host are set on the context before the one
 * verification call, so its result covers chain, usage and name together. A step that fails
 * returns its reason at once, and only the end returns nullopt.
 */
#include "app/signin/webview/CertificateChainTrust.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace app {

namespace {

struct BioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};
struct StoreFree {
    void operator()(X509_STORE *store) const { X509_STORE_free(store); }
};
struct ContextFree {
    void operator()(X509_STORE_CTX *context) const { X509_STORE_CTX_free(context); }
};
// Frees the certificates along with the stack, so a certificate pushed onto it must have no other
// owner.
struct StackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};

std::unique_ptr<X509, X509Free> readCertificate(const std::string &pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return nullptr;
    }
    return std::unique_ptr<X509, X509Free>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

bool isIpLiteral(const std::string &host) {
    return host.find(':') != std::string::npos || host.find_first_not_of("0123456789.") == std::string::npos;
}

} // namespace

std::optional<std::string> verifyServerCertificateChain(
    const std::vector<std::string> &chainPem, const std::filesystem::path &caFile, const std::string &host) {
    if (chainPem.empty() || host.empty()) {
        return "no certificate or no host";
    }
    auto leaf = readCertificate(chainPem.front());
    if (!leaf) {
        return "the server's certificate is not PEM";
    }
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    for (std::size_t i = 1; i < chainPem.size(); ++i) {
        auto certificate = readCertificate(chainPem[i]);
        if (!certificate || sk_X509_push(untrusted.get(), certificate.get()) == 0) {
            return "a certificate of the chain is not PEM";
        }
        (void)certificate.release(); // owned by the stack now
    }
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store || X509_STORE_load_file(store.get(), caFile.c_str()) != 1) {
        // Entries left in the thread's OpenSSL error queue could mislead later code that reads it.
        ERR_clear_error();
        return "the CA file " + caFile.string() + " cannot be read";
    }
    std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
    // The context borrows the store, the leaf and the stack; they are declared before it and so
    // are destroyed after it.
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted.get()) != 1) {
        ERR_clear_error();
        return "OpenSSL could not start the verification";
    }
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    int named = isIpLiteral(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                  : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    if (named != 1) {
        ERR_clear_error();
        return "the host " + host + " cannot be checked";
    }
    if (X509_verify_cert(context.get()) != 1) {
        std::string reason = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
        ERR_clear_error();
        return reason;
    }
    return std::nullopt;
}

} // namespace app
