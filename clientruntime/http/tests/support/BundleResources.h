#pragma once

// The resources of the main bundle for a whole test executable, which the URL-session engine reads its anchors and
// identities from: a private CA ("ca.der") with a localhost certificate under it (server.pem, server.key), another
// CA ("other.der") with a client identity under it ("client.p12", passphrase "secret"). Made once.

#include "platform/foundation/Bundle.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

class BundleResources {
public:
    static BundleResources &shared() {
        static BundleResources resources;
        return resources;
    }
    [[nodiscard]] std::filesystem::path file(const std::string &name) const { return folder_.path() / name; }

    // Runs |command| quietly; a failure fails the test.
    static void run(const std::string &command) {
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    }

private:
    BundleResources() {
        const std::string d = folder_.path().string();
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
        for (const char *ca : {"ca", "other"}) {
            run("cd " + d + " && openssl req -x509" + ec + "-keyout " + ca + ".key -out " + ca +
                ".pem -days 1 -subj /CN=" + ca +
                " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign && openssl x509 "
                "-in " +
                ca + ".pem -outform der -out " + ca + ".der");
        }
        run("cd " + d + " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > san.ext && openssl req" + ec +
            "-keyout server.key -out server.csr -subj /CN=localhost && openssl x509 -req -in server.csr -CA ca.pem"
            " -CAkey ca.key -CAcreateserial -out server.pem -days 1 -extfile san.ext");
        run("cd " + d + " && openssl req" + ec + "-keyout client.key -out client.csr -subj /CN=client && " +
            "openssl x509 -req -in client.csr -CA other.pem -CAkey other.key -CAcreateserial -out client.pem -days 1"
            " && openssl pkcs12 -export -in client.pem -inkey client.key -out client.p12 -passout pass:secret");
        platform::foundation::Bundle::setMain(
            std::make_shared<platform::foundation::Bundle>(platform::foundation::Bundle::Info{}, folder_.path()));
    }
    TempFolder folder_;
};

} // namespace testsupport
