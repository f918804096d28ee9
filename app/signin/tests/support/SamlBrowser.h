#pragma once

#include "platform/testing/Python.h"

#include "platform/foundation/JsonCoding.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace testsupport {

// The system browser of a SAML sign-in, played by Python against the simulator's page hosts on loopback: it opens
// the start URL, follows the redirects to the identity provider, signs in with the simulator's user and gives the
// launch URL the identity provider sends it to.
inline std::string samlBrowserLaunchUrl(const std::string &startUrl, const std::filesystem::path &caFile) {
    static const char *script = R"PY(
import http.client, json, socket, ssl, sys, urllib.parse
request = json.load(open(sys.argv[1]))
context = ssl.create_default_context(cafile=request["caFile"])

def fetch(url, method="GET", body=None):
    parts = urllib.parse.urlsplit(url)
    connection = http.client.HTTPSConnection(parts.hostname, parts.port, context=context, timeout=10)
    connection.sock = context.wrap_socket(socket.create_connection(("127.0.0.1", parts.port), timeout=10),
                                          server_hostname=parts.hostname)
    headers = {"Content-Type": "application/x-www-form-urlencoded"} if body else {}
    connection.request(method, parts.path + ("?" + parts.query if parts.query else ""), body=body, headers=headers)
    answer = connection.getresponse()
    answer.read()
    return answer.status, answer.getheader("Location")

status, login = fetch(request["url"])
assert status == 302, "the start URL answered %d" % status
login_request = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(login).query))["request"]
form = urllib.parse.urlencode({"request": login_request, "username": "sim-user", "password": "sim-password"})
status, launch = fetch(login.split("?")[0], "POST", form)
assert status == 302 and launch.startswith("quorvel:"), "the identity provider answered %d %s" % (status, launch)
print(launch, end="")
)PY";
    platform::foundation::Value input = platform::foundation::Value::emptyObject();
    input.set("url", startUrl);
    input.set("caFile", caFile.string());
    auto result = runPython(script, platform::foundation::writeJson(input));
    if (result.status != 0) {
        throw std::runtime_error("the SAML browser failed: " + result.out);
    }
    return result.out;
}

} // namespace testsupport
