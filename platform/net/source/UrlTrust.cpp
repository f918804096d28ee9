/*
 * Decodes certificates and client identities, and checks a server's chain again with OpenSSL
 * against anchors that a session or a caller supplies. An evaluation borrows the leaf, the
 * untrusted chain and the parameters of an existing store context, gets an X509_STORE from the
 * session's anchors and verifies in a fresh context. The session's anchors hold one store of their
 * own, filled in steps as it is needed, and a short list of stores built for added anchors. They
 * own these stores and hand out plain pointers. Their methods lock the same mutex again in nested
 * calls, so it has to be recursive.
 */
#include "platform/net/UrlTrust.h"

#include "UrlTrustKeys.h"

#include "platform/foundation/FileIO.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <algorithm>
#include <climits>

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

// Adds the certificates and revocation lists of the PEM file |path| to |store|, as X509_STORE_load_file does, read
// through a descriptor of our own: OpenSSL opens the file without close-on-exec, here on a session's worker, while
// the main thread may start a process. False when the file cannot be read, holds neither, or one is refused.
bool loadPemFile(X509_STORE *store, const std::filesystem::path &path) {
    std::string contents;
    // A true result from readFile means failure. The size is limited because BIO_new_mem_buf takes
    // an int, and a negative length would make it measure the data as a C string.
    if (platform::foundation::readFile(path, contents) || contents.size() > INT_MAX) {
        return false;
    }
    // The BIO reads from contents without copying, so contents must outlive it; declared first, it
    // is destroyed last.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(contents.data(), static_cast<int>(contents.size())), &BIO_free);
    STACK_OF(X509_INFO) *items = bio ? PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (items == nullptr) {
        return false;
    }
    // Counts certificates and revocation lists, not PEM blocks: two certificates and one list give
    // 3, while a file with just a private key gives 0 and fails.
    int added = 0;
    bool refused = false;
    for (int i = 0; i < sk_X509_INFO_num(items) && !refused; ++i) {
        const X509_INFO *item = sk_X509_INFO_value(items, i);
        if (item->x509 != nullptr) {
            refused = X509_STORE_add_cert(store, item->x509) != 1;
            ++added;
        }
        if (item->crl != nullptr && !refused) {
            refused = X509_STORE_add_crl(store, item->crl) != 1;
            ++added;
        }
    }
    // The store took its own references to what was added, so the parsed items can go.
    sk_X509_INFO_pop_free(items, X509_INFO_free);
    return added > 0 && !refused;
}

// The parsed bytes are thrown away; 16 of them fit either family. An IPv6 literal has to come
// without brackets, since inet_pton refuses them and the host would then count as a name.
bool isIpLiteral(const std::string &host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

} // namespace

std::optional<UrlCertificate> UrlCertificate::fromDer(std::span<const std::uint8_t> der) {
    const unsigned char *cursor = der.data();
    std::unique_ptr<X509, CertificateDeleter> certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    // d2i_X509 moves the cursor past what it decoded, so trailing bytes are refused: a 900-byte
    // certificate in a 904-byte span leaves the cursor 4 short of the end.
    if (!certificate || cursor != der.data() + der.size()) {
        // OpenSSL's error queue belongs to the thread, and an entry left in it could be taken for
        // the failure of a later TLS call there.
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
    // A parse can succeed on an archive that lacks a key or a certificate, so both are checked.
    // The free functions accept null, whichever is missing.
    if (parsed != 1 || key == nullptr || certificate == nullptr) {
        ERR_clear_error();
        EVP_PKEY_free(key);
        X509_free(certificate);
        return std::nullopt;
    }
    // Ownership of both pointers passes to Keys; nothing here frees them after this.
    return UrlClientIdentity(std::make_shared<const Keys>(certificate, key));
}

UrlSessionAnchors::~UrlSessionAnchors() {
    for (const Made &made : made_) {
        X509_STORE_free(made.store);
    }
    X509_STORE_free(own_);
}

X509_STORE *UrlSessionAnchors::store() {
    std::lock_guard lock(mutex_);
    if (!read_) {
        // Set before the attempt, so the first outcome stands: a CA file that failed to load is
        // not read again.
        read_ = true;
        own_ = X509_STORE_new();
        if (own_ != nullptr && caFile_) {
            usable_ = loadPemFile(own_, *caFile_);
        } else {
            // The system's roots (OpenSSL's default file and folder) are read when a verification first needs them.
            usable_ = own_ != nullptr;
            rootsPending_ = usable_;
        }
        ERR_clear_error();
    }
    // A store left partly filled by a failed load stays in own_ for the destructor but is not
    // handed out.
    return usable_ ? own_ : nullptr;
}

X509_STORE *UrlSessionAnchors::loaded() {
    std::lock_guard lock(mutex_);
    // Called first because store() decides whether the system's roots are still pending.
    X509_STORE *own = store();
    if (own != nullptr && rootsPending_) {
        rootsPending_ = false;
        if (X509_STORE_set_default_paths(own) != 1) {
            // From here on store() returns null as well.
            usable_ = false;
            own = nullptr;
        }
        ERR_clear_error();
    }
    return own;
}

X509_STORE *UrlSessionAnchors::storeOf(const std::vector<UrlCertificate> &anchors, bool withOwn) {
    std::lock_guard lock(mutex_);
    for (const Made &made : made_) {
        // The comparison is by DER bytes and in order, so the same two anchors given the other way
        // round get a second store.
        if (made.withOwn == withOwn && made.anchors.size() == anchors.size() &&
            std::equal(anchors.begin(), anchors.end(), made.anchors.begin(), [](const auto &anchor, const auto &der) {
                return anchor.der() == der;
            })) {
            return made.store;
        }
    }
    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    if (!store) {
        return nullptr;
    }
    // Without usable anchors of the session's own, the store holds just the given ones.
    if (X509_STORE *own = withOwn ? loaded() : nullptr) {
        STACK_OF(X509) *certificates = X509_STORE_get1_all_certs(own);
        for (int i = 0; certificates != nullptr && i < sk_X509_num(certificates); ++i) {
            X509_STORE_add_cert(store.get(), sk_X509_value(certificates, i));
        }
        sk_X509_pop_free(certificates, X509_free);
    }
    Made made{{}, withOwn, nullptr};
    for (const UrlCertificate &anchor : anchors) {
        const unsigned char *cursor = anchor.der().data();
        std::unique_ptr<X509, CertificateDeleter> certificate(
            d2i_X509(nullptr, &cursor, static_cast<long>(anchor.der().size())));
        // One bad anchor fails the whole set, and nothing is kept for it.
        if (!certificate || X509_STORE_add_cert(store.get(), certificate.get()) != 1) {
            ERR_clear_error();
            return nullptr;
        }
        made.anchors.push_back(anchor.der());
    }
    // A session meets few sets of anchors; a long-lived one that meets many keeps the latest.
    constexpr std::size_t kKept = 8;
    // Entries are added one at a time, so the size cannot step over the limit. The ninth set frees
    // the store made first; finding an entry again does not move it back.
    if (made_.size() == kKept) {
        X509_STORE_free(made_.front().store);
        made_.erase(made_.begin());
    }
    made.store = store.release();
    made_.push_back(std::move(made));
    return made_.back().store;
}

namespace {

// Verifies the chain of |original| against |store| with its parameters, for |host|.
UrlServerTrust::Evaluation verify(X509_STORE_CTX *original, X509_STORE *store, const std::string &host) {
    using Evaluation = UrlServerTrust::Evaluation;
    std::unique_ptr<X509_STORE_CTX, StoreContextDeleter> context(X509_STORE_CTX_new());
    if (X509_STORE_CTX_init(
            context.get(), store, X509_STORE_CTX_get0_cert(original), X509_STORE_CTX_get0_untrusted(original)) != 1) {
        ERR_clear_error();
        return {Evaluation::Result::untrusted, "the chain cannot be evaluated"};
    }
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(context.get());
    // Copied before the host is set, so that the host given here replaces any name the copied
    // parameters carry.
    X509_VERIFY_PARAM_set1(param, X509_STORE_CTX_get0_param(original));
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    // An address is matched against the certificate's IP entries, a name against its DNS names.
    if (isIpLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    }
    if (X509_verify_cert(context.get()) == 1) {
        return {Evaluation::Result::trusted, {}};
    }
    // The reason is kept in the context, not in the error queue, so clearing the queue does not
    // lose it.
    const int error = X509_STORE_CTX_get_error(context.get());
    ERR_clear_error();
    return {Evaluation::Result::untrusted, X509_verify_cert_error_string(error)};
}

} // namespace

UrlServerTrust::Evaluation UrlServerTrust::evaluate(const std::vector<UrlCertificate> &anchors) const {
    auto *original = static_cast<X509_STORE_CTX *>(storeContext_);
    const Evaluation rejected{Evaluation::Result::anchorsRejected, "an anchor certificate cannot be used"};
    if (anchors.empty()) {
        // The session's store as it is; an empty one when its anchors could not be read.
        X509_STORE *own = sessionAnchors_ != nullptr ? sessionAnchors_->loaded() : nullptr;
        if (own != nullptr) {
            return verify(original, own, host_);
        }
        // No chain can end in an empty store, so this comes out as untrusted; anchorsRejected is
        // left for the anchors passed in.
        std::unique_ptr<X509_STORE, StoreDeleter> empty(X509_STORE_new());
        return verify(original, empty.get(), host_);
    }
    if (sessionAnchors_ == nullptr) {
        // This local object owns the store it makes, so verification has to finish before the
        // return destroys it.
        UrlSessionAnchors none(std::nullopt);
        X509_STORE *store = none.storeOf(anchors, false);
        return store != nullptr ? verify(original, store, host_) : rejected;
    }
    // A chain to an added anchor is trusted whatever the session's own anchors hold; only a chain that does not end
    // there is tried again against them all.
    X509_STORE *added = sessionAnchors_->storeOf(anchors, false);
    if (added == nullptr) {
        return rejected;
    }
    // This first pass does not call loaded(), so a chain that ends at an added anchor is accepted
    // without reading the system's roots.
    Evaluation evaluation = verify(original, added, host_);
    if (evaluation.result == Evaluation::Result::trusted) {
        return evaluation;
    }
    X509_STORE *all = sessionAnchors_->storeOf(anchors, true);
    return all != nullptr ? verify(original, all, host_) : rejected;
}

} // namespace platform::net
