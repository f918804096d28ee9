#pragma once

#include <gnutls/gnutls.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::remoting::quic {

// GnuTLS certificate credentials, shared by the sessions made from them.
class TlsCredentials {
public:
    // Trust: the CA file alone when given, else the system's anchors. Throws TransportError (connectFailed).
    static std::shared_ptr<TlsCredentials> forClient(const std::string &caFile);
    // The server's certificate chain and key (PEM files). Throws TransportError (connectFailed).
    static std::shared_ptr<TlsCredentials> forServer(const std::string &certificateFile, const std::string &keyFile);
    ~TlsCredentials();
    TlsCredentials(const TlsCredentials &) = delete;
    TlsCredentials &operator=(const TlsCredentials &) = delete;

    [[nodiscard]] gnutls_certificate_credentials_t get() const noexcept { return credentials_; }

private:
    TlsCredentials();
    gnutls_certificate_credentials_t credentials_ = nullptr;
};

// One TLS 1.3 session configured for QUIC (ngtcp2's GnuTLS helper): |alpn| offered (client) or accepted (server),
// one of them required. The client sends |serverName| as SNI unless it is an address, and checks the certificate
// against it either way. Its pointer (gnutls_session_set_ptr) is the caller's to set. Throws TransportError.
class TlsSession {
public:
    static std::unique_ptr<TlsSession> client(
        std::shared_ptr<TlsCredentials> credentials,
        const std::string &serverName,
        const std::vector<std::string> &alpn);
    static std::unique_ptr<TlsSession>
    server(std::shared_ptr<TlsCredentials> credentials, const std::vector<std::string> &alpn);
    ~TlsSession();
    TlsSession(const TlsSession &) = delete;
    TlsSession &operator=(const TlsSession &) = delete;

    [[nodiscard]] gnutls_session_t get() const noexcept { return session_; }
    // The protocol the handshake chose, or empty.
    [[nodiscard]] std::string selectedAlpn() const;
    // Why the server's certificate was refused, or empty when it was not (or not looked at yet).
    [[nodiscard]] std::string certificateProblem() const;

private:
    TlsSession(std::shared_ptr<TlsCredentials> credentials, unsigned flags);
    void configure(bool server, const std::vector<std::string> &alpn);
    std::shared_ptr<TlsCredentials> credentials_;
    gnutls_session_t session_ = nullptr;
    std::string serverName_;
};

} // namespace platform::remoting::quic
