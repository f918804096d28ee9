#pragma once

// The request-signing oracle of signing_oracle.py (hashlib, hmac), read from that file: the one Python signer of
// the C runtime's, the facade's, the client runtime's tests and the simulator's. kSigningRules is the script's
// definitions without its entry point; the script run with kSigningOracleMain after them reads a JSON list of cases
// from the file sys.argv[1] names and prints the list of results; with kSignatureCheckingServer after them it serves
// on 127.0.0.1, printing "PORT <n>", and answers 200 "signature ok" or 403 with the reason for every request.

#ifndef TAZU_AUTH_TEST_SUPPORT_DIR
#error "TAZU_AUTH_TEST_SUPPORT_DIR names cruntime/auth/tests/support: the auth tests and the clean environment set it"
#endif

#include <fstream>
#include <sstream>
#include <string>

namespace authtest {

// The path of the script itself, for tests that run it as a program.
inline const std::string kSigningOraclePath = std::string(TAZU_AUTH_TEST_SUPPORT_DIR) + "/signing_oracle.py";

namespace detail {
inline std::string signingRules() {
    std::ifstream file(kSigningOraclePath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    const std::string script = text.str();
    // Empty when the file cannot be read: every run of the oracle then fails and says so.
    const std::size_t entry = script.find("\nif __name__ == '__main__':");
    return script.substr(0, entry);
}
} // namespace detail

inline const std::string kSigningRules = detail::signingRules();
inline constexpr const char *kSigningOracleMain = "\nmain()\n";
inline constexpr const char *kSignatureCheckingServer = "\nserve()\n";

} // namespace authtest
