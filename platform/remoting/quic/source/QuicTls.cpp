/*
 * Prepares GnuTLS for ngtcp2's QUIC handshakes. Credentials are loaded first, with trust anchors
 * for a client or a certificate and key for a server, and sessions are then built on them. Both
 * sides go through configure(), which hooks in QUIC, then sets the ciphers, the credentials and
 * the ALPN list; a client session adds the server name and the certificate check. Setup failures
 * are thrown as TransportError, while the outcome of a handshake is read from the session
 * afterwards.
 */
#include "QuicTls.h"

#include "platform/remoting/TransportError.h"

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <arpa/inet.h>

namespace platform::remoting::quic {

namespace {

// TLS 1.3 only, with the ciphers QUIC's packet protection takes.
constexpr const char *kPriorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305";

[[noreturn]] void fail(const std::string &what, int code) {
    throw TransportError(TransportError::Code::connectFailed, "QUIC: " + what + ": " + gnutls_strerror(code));
}

bool isAddress(const std::string &name) {
    unsigned char bytes[sizeof(in6_addr)];
    return inet_pton(AF_INET, name.c_str(), bytes) == 1 || inet_pton(AF_INET6, name.c_str(), bytes) == 1;
}

} // namespace

TlsCredentials::TlsCredentials() {
    const int rv = gnutls_certificate_allocate_credentials(&credentials_);
    if (rv != GNUTLS_E_SUCCESS) {
        fail("TLS credentials", rv);
    }
}

TlsCredentials::~TlsCredentials() {
    gnutls_certificate_free_credentials(credentials_);
}

std::shared_ptr<TlsCredentials> TlsCredentials::forClient(const std::string &caFile) {
    auto credentials = std::shared_ptr<TlsCredentials>(new TlsCredentials());
    // Both calls return the number of certificates loaded, or a negative error.
    const int rv =
        caFile.empty()
            ? gnutls_certificate_set_x509_system_trust(credentials->credentials_)
            : gnutls_certificate_set_x509_trust_file(credentials->credentials_, caFile.c_str(), GNUTLS_X509_FMT_PEM);
    if (rv < 0) {
        fail(caFile.empty() ? "the system's anchors" : "the CA file", rv);
    }
    // Zero is no error to GnuTLS, but with no anchors the server's chain could not be verified, so
    // it is reported here and not as a puzzling handshake failure later.
    if (rv == 0) {
        throw TransportError(
            TransportError::Code::connectFailed,
            caFile.empty() ? "QUIC: the system has no anchors" : "QUIC: the CA file holds no certificate");
    }
    return credentials;
}

std::shared_ptr<TlsCredentials>
TlsCredentials::forServer(const std::string &certificateFile, const std::string &keyFile) {
    auto credentials = std::shared_ptr<TlsCredentials>(new TlsCredentials());
    // GnuTLS also compares the two here, so a key that belongs to another certificate fails at
    // setup.
    const int rv = gnutls_certificate_set_x509_key_file(
        credentials->credentials_, certificateFile.c_str(), keyFile.c_str(), GNUTLS_X509_FMT_PEM);
    if (rv < 0) {
        fail("the server's certificate and key", rv);
    }
    return credentials;
}

TlsSession::TlsSession(std::shared_ptr<TlsCredentials> credentials, unsigned flags)
    : credentials_(std::move(credentials)) {
    // QUIC does not use TLS's EndOfEarlyData message, hence the added flag.
    const int rv = gnutls_init(&session_, flags | GNUTLS_NO_END_OF_EARLY_DATA);
    if (rv != GNUTLS_E_SUCCESS) {
        session_ = nullptr;
        fail("a TLS session", rv);
    }
}

void TlsSession::configure(bool server, const std::vector<std::string> &alpn) {
    int rv = GNUTLS_E_SUCCESS;
    // The helper ties the session's handshake to ngtcp2 and returns 0 on success. Its callbacks
    // find the connection through the session pointer, which must therefore be set before the
    // handshake starts.
    if ((server ? ngtcp2_crypto_gnutls_configure_server_session(session_)
                : ngtcp2_crypto_gnutls_configure_client_session(session_)) != 0) {
        throw TransportError(TransportError::Code::connectFailed, "QUIC: the TLS session could not take QUIC");
    }
    if ((rv = gnutls_priority_set_direct(session_, kPriorities, nullptr)) != GNUTLS_E_SUCCESS) {
        fail("the TLS priorities", rv);
    }
    // GnuTLS keeps this pointer and makes no copy, which is why the session holds a shared
    // reference to the credentials.
    if ((rv = gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials_->get())) != GNUTLS_E_SUCCESS) {
        fail("the TLS credentials", rv);
    }
    std::vector<gnutls_datum_t> protocols;
    for (const auto &p : alpn) {
        // Each entry borrows the string's bytes, so alpn must stay unchanged until the call below
        // returns. The cast is there because gnutls_datum_t has no const form.
        protocols.push_back(
            {reinterpret_cast<unsigned char *>(const_cast<char *>(p.data())), static_cast<unsigned>(p.size())});
    }
    // Mandatory: without a protocol in common the handshake fails, where it would otherwise go on
    // with none chosen.
    rv = gnutls_alpn_set_protocols(
        session_, protocols.data(), static_cast<unsigned>(protocols.size()), GNUTLS_ALPN_MANDATORY);
    if (rv != GNUTLS_E_SUCCESS) {
        fail("the ALPN", rv);
    }
}

TlsSession::~TlsSession() {
    // The session is freed in the body, before the members go, so the credentials it points to are
    // still there.
    if (session_ != nullptr) {
        gnutls_deinit(session_);
    }
}

std::unique_ptr<TlsSession> TlsSession::client(
    std::shared_ptr<TlsCredentials> credentials, const std::string &serverName, const std::vector<std::string> &alpn) {
    auto session = std::unique_ptr<TlsSession>(new TlsSession(std::move(credentials), GNUTLS_CLIENT));
    session->configure(false, alpn);
    // Kept in the session object because GnuTLS stores the pointer given to the verify call below,
    // and reads it during the handshake.
    session->serverName_ = serverName;
    int rv = GNUTLS_E_SUCCESS;
    // SNI carries DNS names only, so for an address the call is skipped and rv stays at success.
    if (!isAddress(serverName) &&
        (rv = gnutls_server_name_set(session->session_, GNUTLS_NAME_DNS, serverName.data(), serverName.size())) !=
            GNUTLS_E_SUCCESS) {
        fail("the server name", rv);
    }
    // The chain against the anchors and the name (an address against the certificate's addresses), in the handshake.
    gnutls_session_set_verify_cert(session->session_, session->serverName_.c_str(), 0);
    return session;
}

std::unique_ptr<TlsSession>
TlsSession::server(std::shared_ptr<TlsCredentials> credentials, const std::vector<std::string> &alpn) {
    auto session = std::unique_ptr<TlsSession>(new TlsSession(std::move(credentials), GNUTLS_SERVER));
    session->configure(true, alpn);
    return session;
}

std::string TlsSession::selectedAlpn() const {
    gnutls_datum_t chosen{};
    if (gnutls_alpn_get_selected_protocol(session_, &chosen) != GNUTLS_E_SUCCESS) {
        return {};
    }
    // The bytes belong to the session; the copy lets the result outlive it.
    return std::string(reinterpret_cast<const char *>(chosen.data), chosen.size);
}

std::string TlsSession::certificateProblem() const {
    const unsigned status = gnutls_session_get_verify_cert_status(session_);
    if (status == 0) {
        return {};
    }
    gnutls_datum_t text{};
    if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) != GNUTLS_E_SUCCESS) {
        // Not empty, since an empty result would mean that there was no problem.
        return "the certificate was refused";
    }
    std::string problem(reinterpret_cast<const char *>(text.data), text.size);
    // GnuTLS allocated the text, so it is released with its own free once copied.
    gnutls_free(text.data);
    return problem;
}

} // namespace platform::remoting::quic
