/*
 * Makes short-lived certificates by running openssl through the shell, for tests that need real
 * chains to verify. The one shared object creates them in its temporary folder when it is first
 * asked for, and tests then take them by file name, as a path or as PEM text. The order in the
 * constructor matters, since signing needs the extension files and the CA keys.
 */
#pragma once

#include "platform/testing/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace testsupport {

// Certificates made once with the openssl tool, all P-256: a CA ("ca.pem") with a server certificate for
// right.localhost and 127.0.0.1 ("server.pem", "server.key") and a client-only one for the same names
// ("client.pem"); another CA ("otherca.pem") with its own server certificate for the same names ("other.pem",
// "other.key").
class TestCertificates {
public:
    static constexpr const char *host = "right.localhost";

    // Made on the first call. If the constructor throws, the object stays unmade and the next call
    // tries again.
    static const TestCertificates &shared() {
        static TestCertificates certificates;
        return certificates;
    }

    [[nodiscard]] std::filesystem::path file(const std::string &name) const { return folder_.path() / name; }
    [[nodiscard]] std::string pem(const std::string &name) const {
        std::ifstream in(file(name));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    TestCertificates() {
        // Starts each command, because every run gets a new shell that has to enter the folder
        // itself.
        const std::string d = "cd " + folder_.path().string() + " && ";
        // With -nodes the keys are written without a passphrase, so openssl never stops to ask for
        // one.
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
        const std::string caExtensions =
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign";
        run(d +
            "printf 'subjectAltName=DNS:right.localhost,IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > "
            "server.ext && printf 'subjectAltName=DNS:right.localhost,IP:127.0.0.1\\nextendedKeyUsage=clientAuth\\n'"
            " > client.ext");
        for (const std::string ca : {"ca", "otherca"}) {
            run(d + "openssl req -x509" + ec + "-keyout " + ca + ".key -out " + ca + ".pem -days 2 -subj /CN=" + ca +
                caExtensions);
        }
        // "server" and "client" differ in the allowed key usage, "server" and "other" in the CA
        // that signs.
        sign(d, ec, "server", "ca", "server.ext");
        sign(d, ec, "client", "ca", "client.ext");
        sign(d, ec, "other", "otherca", "server.ext");
    }

    static void sign(
        const std::string &d,
        const std::string &ec,
        const std::string &name,
        const std::string &ca,
        const std::string &extensions) {
        run(d + "openssl req" + ec + "-keyout " + name + ".key -out " + name + ".csr -subj /CN=right.localhost && " +
            "openssl x509 -req -in " + name + ".csr -CA " + ca + ".pem -CAkey " + ca + ".key -CAcreateserial -out " +
            name + ".pem -days 2 -extfile " + extensions);
    }

    static void run(const std::string &command) {
        // The parentheses make the redirection cover a whole && chain, not just its last command.
        if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) != 0) {
            throw std::runtime_error("failed: " + command);
        }
    }

    TempFolder folder_;
};

} // namespace testsupport
