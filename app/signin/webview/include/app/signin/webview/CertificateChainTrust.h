#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Verifies a server's certificate chain (PEM texts, the server's own first) with OpenSSL against the anchors of
// |caFile| alone, for TLS server use and for |host| (a name, or an IP address literal). None when it verifies,
// else why not.
[[nodiscard]] std::optional<std::string> verifyServerCertificateChain(
    const std::vector<std::string> &chainPem, const std::filesystem::path &caFile, const std::string &host);

} // namespace app
