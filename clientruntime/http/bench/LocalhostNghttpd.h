#pragma once

// One nghttpd for a benchmark run: HTTP/2 over TLS on 127.0.0.1 under a self-signed localhost certificate (cert.pem
// and key.pem in its folder, with bench-ca.der, the same certificate for a main bundle's anchor), serving the files
// of documents(). Stopped at the end (by its id).

#include "platform/testing/Nghttpd.h"
#include "platform/testing/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace benchsupport {

class LocalhostNghttpd {
public:
    // Throws std::runtime_error when the certificate cannot be made or nghttpd does not start.
    LocalhostNghttpd() {
        const auto dir = folder_.path();
        std::filesystem::create_directory(documents());
        const std::string make = "cd " + dir.string() +
                                 " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 "
                                 "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout "
                                 "key.pem -out cert.pem && openssl x509 -in cert.pem -outform der -out bench-ca.der";
        if (std::system((make + " >/dev/null 2>&1").c_str()) != 0) {
            throw std::runtime_error("openssl could not make a certificate");
        }
        nghttpd_ = std::make_unique<::testsupport::Nghttpd>(
            ::testsupport::Nghttpd::Options{documents(), dir / "cert.pem", dir / "key.pem"});
        if (nghttpd_->port() == 0) {
            throw std::runtime_error("nghttpd did not start: " + nghttpd_->log());
        }
    }

    [[nodiscard]] std::filesystem::path folder() const { return folder_.path(); }
    [[nodiscard]] std::filesystem::path documents() const { return folder_.path() / "docs"; }
    [[nodiscard]] std::string caFile() const { return (folder_.path() / "cert.pem").string(); }
    [[nodiscard]] std::uint16_t port() const { return nghttpd_->port(); }

private:
    ::testsupport::TempFolder folder_;
    std::unique_ptr<::testsupport::Nghttpd> nghttpd_;
};

} // namespace benchsupport
