/*
 * Drives UrlSession over real connections to local servers and checks what the caller gets and
 * what the server saw. The simulator plays scripted answers and records requests, while OpenSSL
 * servers with freshly made certificates cover trust and client identity. Most loads block through
 * syncWait; the cancellation and concurrency tests use dataTask callbacks guarded by a mutex and a
 * condition variable. The simulator is shared by the whole process, so its fixture resets it
 * before each test, and scripts must be set before the request they answer.
 */
#include "platform/net/UrlSession.h"

#include "platform/async/SyncWait.h"
#include "platform/core/CloseOnExec.h"
#include "platform/testing/OpenSslServer.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <set>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::net::urlsessiontest {

using namespace platform::foundation;
using namespace std::chrono_literals;
using testsupport::OpenSslServer;
using testsupport::Simulator;

Url url(const std::string &text) {
    return *Url::parse(text);
}

// Without a jar from the caller the session gets a new one, so cookies cannot leak from one test
// to another. The simulator's CA file is needed for its certificate to be accepted, and the
// timeout keeps a stuck request from hanging the run.
std::shared_ptr<UrlSession> simSession(std::shared_ptr<HttpCookieStorage> cookies = nullptr) {
    UrlSessionConfiguration configuration;
    configuration.caFile = Simulator::shared().caFile();
    configuration.cookieStorage = cookies ? cookies : std::make_shared<HttpCookieStorage>();
    configuration.timeoutInterval = 10s;
    return UrlSession::create(configuration);
}

// Takes the request by value, so a caller can load the same request again, as the identity test
// does.
UrlLoadResult load(UrlSession &session, UrlRequest request) {
    return platform::async::syncWait(session.load(std::move(request)));
}

// Absent data and an empty body both give an empty string; a test that must tell them apart has to
// look at result.data.
std::string bodyText(const UrlLoadResult &result) {
    return result.data ? std::string(result.data->begin(), result.data->end()) : std::string();
}

// ASSERT needs a function returning void and cannot stand in a constructor, hence this helper. On
// failure it returns from here only, and the caller goes on to its next command.
void run(const std::string &command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Certificates made once: a server CA with a localhost server, a server for another host, and a client CA with
// a client identity exported as PKCS#12.
class Certificates {
public:
    // The static is built at the first call, so a run without trust tests starts no openssl
    // commands for it. Later calls share the same files.
    static const Certificates &shared() {
        static Certificates certificates;
        return certificates;
    }
    std::filesystem::path file(const char *name) const { return folder_.path() / name; }

private:
    // The order matters: each CA must exist before the certificate it signs. The keys are left
    // unencrypted so that openssl asks for no passphrase, and the one-day validity is enough
    // because the files are made anew in each process.
    Certificates() {
        std::string d = folder_.path().string();
        std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
        run("cd " + d + " && openssl req -x509" + ec + "-keyout ca.key -out ca.pem -days 1 -subj /CN=TestCA" +
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
        run("cd " + d + " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > san.ext && openssl req" + ec +
            "-keyout server.key -out server.csr -subj /CN=localhost && openssl x509 -req -in server.csr -CA ca.pem"
            " -CAkey ca.key -CAcreateserial -out server.pem -days 1 -extfile san.ext");
        // This one signs itself, so the same file can serve as the server's certificate and as a
        // session's CA file.
        run("cd " + d + " && openssl req -x509" + ec + "-keyout other.key -out other.pem -days 1 -subj /CN=other.test" +
            " -addext subjectAltName=DNS:other.test");
        run("cd " + d + " && openssl req -x509" + ec +
            "-keyout clientca.key -out clientca.pem -days 1 -subj /CN=ClientCA" +
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
        // The export password must match the one in the identity test's configuration.
        run("cd " + d + " && openssl req" + ec + "-keyout client.key -out client.csr -subj /CN=client && " +
            "openssl x509 -req -in client.csr -CA clientca.pem -CAkey clientca.key -CAcreateserial -out client.pem "
            "-days 1"
            " && openssl pkcs12 -export -in client.pem -inkey client.key -out client.p12 -passout pass:secret");
    }
    testsupport::TempFolder folder_;
};

class UrlSessionAgainstSimulator : public ::testing::Test {
protected:
    // Clears scripts and recorded requests, so indices into requests() count from the test's own
    // first request.
    void SetUp() override { Simulator::shared().reset(); }
};

TEST_F(UrlSessionAgainstSimulator, SendsHeadersBodyAndStoredCookiesAsCurlDoes) {
    auto cookies = std::make_shared<HttpCookieStorage>();
    auto base = url(Simulator::shared().url("/"));
    // The empty domains take the host of base. For a request below /api, "a" and "b" match, while
    // "c" is held back by its path.
    cookies->setCookies(
        {{"a", "1", "", "/", false, false, {}},
         {"b", "2", "", "/api", true, false, {}},
         {"c", "3", "", "/other", false, false, {}}},
        base);
    auto session = simSession(cookies);
    UrlRequest request(url(Simulator::shared().url("/api/enduser/regionalSettings")));
    request.httpMethod = "POST";
    request.addValue("application/json", "Content-Type");
    // The two names differ only in case and must end up as one header, with the values joined in
    // the order they were added.
    request.addValue("one", "X-Twice");
    request.addValue("two", "x-twice");
    request.httpBody = std::vector<std::uint8_t>{'{', '}'};
    auto result = load(*session, request);
    // The text after << is evaluated only when the assertion fails, so the error is dereferenced
    // only when there is one.
    ASSERT_FALSE(result.error) << result.error->description() << " " << result.error->detail();
    EXPECT_EQ(result.response->statusCode, 200);

    // The same cookie jar handed to curl itself.
    testsupport::TempFolder folder;
    // The columns are domain, subdomains included, path, secure, expiry, name and value; an expiry
    // of 0 means a session cookie. The rows mirror the three cookies stored above.
    std::ofstream(folder.path() / "jar") << "localhost\tFALSE\t/\tFALSE\t0\ta\t1\n"
                                         << "localhost\tFALSE\t/api\tTRUE\t0\tb\t2\n"
                                         << "localhost\tFALSE\t/other\tFALSE\t0\tc\t3\n";
    // The path differs from the session's request, but both lie below /api, so the same cookies
    // apply.
    run("curl -s --cacert " + Simulator::shared().caFile().string() + " -b " + (folder.path() / "jar").string() +
        " -o /dev/null " + Simulator::shared().url("/api/catalog"));

    auto requests = Simulator::shared().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Simulator::header(requests[0], "Cookie"), Simulator::header(requests[1], "Cookie"));
    // The literal pins the order, longer path first, so that two equal but wrong headers cannot
    // pass.
    EXPECT_EQ(Simulator::header(requests[0], "Cookie"), "b=2; a=1");
    EXPECT_EQ(Simulator::header(requests[0], "X-Twice"), "one, two");
    EXPECT_EQ(Simulator::header(requests[0], "Content-Type"), "application/json");
    EXPECT_EQ(*requests[0].find("body")->ifString(), "{}");
    EXPECT_EQ(*requests[0].find("method")->ifString(), "POST");
}

TEST_F(UrlSessionAgainstSimulator, StoresTheCookiesAnAnswerSetsAndSendsThemNextTime) {
    auto cookies = std::make_shared<HttpCookieStorage>();
    auto session = simSession(cookies);
    // Max-Age=0 expires "t" at once, which leaves "s" as the one cookie in the jar.
    Simulator::shared().script(
        "GET",
        "/api/sping",
        R"([{"empty": true, "setCookies": ["s=abc; Path=/; Secure; HttpOnly", "t=1; Max-Age=0"]}])");
    auto ping = load(*session, UrlRequest(url(Simulator::shared().url("/api/sping"))));
    ASSERT_FALSE(ping.error);
    ASSERT_EQ(cookies->allCookies().size(), 1u);
    EXPECT_EQ(cookies->allCookies()[0].value, "abc");
    EXPECT_TRUE(cookies->allCookies()[0].isHTTPOnly);
    (void)load(*session, UrlRequest(url(Simulator::shared().url("/api/stack"))));
    // The jar still holds "s" at this point, so an empty Cookie header shows that the flag alone
    // kept it back.
    UrlRequest without(url(Simulator::shared().url("/api/stack")));
    without.httpShouldHandleCookies = false;
    (void)load(*session, without);
    auto requests = Simulator::shared().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Simulator::header(requests[1], "Cookie"), "s=abc");
    EXPECT_EQ(Simulator::header(requests[2], "Cookie"), "");
}

TEST_F(UrlSessionAgainstSimulator, EndsEveryKindOfAnswerOnce) {
    auto session = simSession();
    struct Case {
        const char *name;
        const char *answers;
        int status;
        std::optional<UrlError::Code> error;
        bool hasData;
    };
    // An unusual status is a normal result with data, not an error. A status of 0 stands for no
    // response at all: the refused redirect ends without one, whereas the cut answer keeps its 200
    // but gives up its partial data.
    const Case cases[] = {
        {"empty", R"([{"empty": true}])", 200, std::nullopt, true},
        {"600", R"([{"status": 600}])", 600, std::nullopt, true},
        {"302 without Location", R"([{"status": 302}])", 302, std::nullopt, true},
        {"redirect to https", R"([{"status": 302, "headers": {"Location": "/api/stack"}}])", 200, std::nullopt, true},
        {"redirect to http",
         R"([{"status": 307, "headers": {"Location": "http://localhost/x"}}])",
         0,
         UrlError::Code::secureConnectionRequired,
         false},
        {"cut mid-answer",
         R"([{"json": {"a": "bbbbbbbbbbbbbbbbbbbb"}, "cut": true}])",
         200,
         UrlError::Code::networkConnectionLost,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Simulator::shared().script("GET", "/api/catalog", c.answers);
        auto result = load(*session, UrlRequest(url(Simulator::shared().url("/api/catalog"))));
        EXPECT_EQ(result.response ? result.response->statusCode : 0, c.status);
        EXPECT_EQ(result.error ? std::optional(result.error->code()) : std::nullopt, c.error);
        EXPECT_EQ(result.data.has_value(), c.hasData);
    }
    auto redirected = Simulator::shared().requests();
    // Index 3 is the request that was answered with the redirect, after one request for each of
    // the three earlier cases. Index 4 is therefore the followed one, its relative Location
    // resolved against the first URL.
    EXPECT_EQ(*redirected[4].find("path")->ifString(), "/api/stack");
}

TEST_F(UrlSessionAgainstSimulator, TimesOutAndCancelsRequestsThatGetNoAnswer) {
    // This one script leaves both requests of the test unanswered, the one that times out and the
    // one that is cancelled.
    Simulator::shared().script("GET", "/api/catalog", R"([{"never": true}])", true);
    auto session = simSession();
    UrlRequest request(url(Simulator::shared().url("/api/catalog")));
    // The request's own limit must win over the session's 10 seconds; the check for less than 5
    // seconds below tells the two apart.
    request.timeoutInterval = 300ms;
    auto started = std::chrono::steady_clock::now();
    auto timedOut = load(*session, request);
    ASSERT_TRUE(timedOut.error);
    EXPECT_EQ(timedOut.error->code(), UrlError::Code::timedOut);
    EXPECT_EQ(timedOut.error->description(), "The request timed out.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    platform::async::CancellationToken token;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<UrlLoadResult> cancelled;
    session->dataTask(
        UrlRequest(url(Simulator::shared().url("/api/catalog"))),
        [&](UrlLoadResult result) {
            std::lock_guard lock(mutex);
            cancelled = std::move(result);
            changed.notify_all();
        },
        token);
    // The mutex is not held here, since a callback run from within cancel() would need it. Should
    // the callback finish before the wait begins, the predicate finds the result already set and
    // no wakeup is lost.
    token.cancel();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return cancelled.has_value(); }));
    EXPECT_EQ(cancelled->error->code(), UrlError::Code::cancelled);
}

TEST_F(UrlSessionAgainstSimulator, HundredConcurrentRequestsEachEndOnce) {
    auto session = simSession();
    // Even numbers get this delayed answer and odd ones go to another path, so slow and quick
    // requests overlap.
    Simulator::shared().script("GET", "/api/stack", R"([{"delayMs": 20, "empty": true}])", true);
    constexpr int kRequests = 100;
    std::mutex mutex;
    std::condition_variable changed;
    // A multiset keeps duplicates, so a callback that ran twice for one number shows as a count of
    // 2.
    std::multiset<int> ended;
    for (int i = 0; i < kRequests; ++i) {
        // The number is captured by value because the loop moves on before the callback runs. The
        // rest is captured by reference and must outlive the requests.
        session->dataTask(
            UrlRequest(url(Simulator::shared().url(i % 2 == 0 ? "/api/stack" : "/api/catalog"))),
            [&, i](UrlLoadResult result) {
                std::lock_guard lock(mutex);
                EXPECT_FALSE(result.error) << result.error->detail();
                ended.insert(i);
                changed.notify_all();
            });
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return ended.size() == kRequests; }));
    // Reaching 100 entries is not enough: one request ending twice could hide another that had not
    // ended, so the counts are checked one by one.
    for (int i = 0; i < kRequests; ++i) {
        EXPECT_EQ(ended.count(i), 1u) << i;
    }
}

// The sockets of this process that a program it starts would get (no close-on-exec), with what /proc names them.
std::vector<std::string> inheritableSockets() {
    std::vector<std::string> out;
    for (const auto &descriptor : platform::core::inheritableDescriptors()) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (descriptor.target.rfind("socket:", 0) == 0) {
            out.push_back(std::to_string(descriptor.fd) + " -> " + descriptor.target);
        }
    }
    return out;
}

// A session's sockets (its connection, kept for the next request, and the pair libcurl wakes its worker through)
// are close-on-exec: the processes the program starts, a web engine's among them, get none.
TEST_F(UrlSessionAgainstSimulator, HoldsNoSocketAProgramItStartsWouldGet) {
    auto session = simSession();
    auto result = load(*session, UrlRequest(url(Simulator::shared().url("/api/catalog"))));
    ASSERT_FALSE(result.error) << result.error->description() << " " << result.error->detail();
    // The session is still in scope, so its kept connection is open while the descriptors are
    // listed. The list covers the whole process, so an inheritable socket opened by other code
    // here fails the test too.
    EXPECT_EQ(inheritableSockets(), std::vector<std::string>{});
}

TEST(UrlSessionTrust, RefusesAnotherCaAndAnotherHost) {
    const auto &certs = Certificates::shared();
    // This server presents the certificate for other.test, although the request below asks for
    // localhost.
    OpenSslServer other({"-cert", certs.file("other.pem").string(), "-key", certs.file("other.key").string()});
    OpenSslServer local({"-cert", certs.file("server.pem").string(), "-key", certs.file("server.key").string()});

    UrlSessionConfiguration trustsOther;
    // With the server's own certificate as anchor the chain is accepted, and the host name is the
    // one thing left to refuse.
    trustsOther.caFile = certs.file("other.pem");
    // The temporary session lives until the end of the full expression, and load blocks within it,
    // so the session outlasts its request.
    auto wrongHost = load(
        *UrlSession::create(trustsOther), UrlRequest(url("https://localhost:" + std::to_string(other.port()) + "/")));
    ASSERT_TRUE(wrongHost.error);
    EXPECT_EQ(wrongHost.error->code(), UrlError::Code::serverCertificateUntrusted);

    // The simulator's CA alone does not vouch for a server of another CA, whatever the system trusts.
    UrlSessionConfiguration trustsSimulator;
    trustsSimulator.caFile = Simulator::shared().caFile();
    auto otherCa = load(
        *UrlSession::create(trustsSimulator),
        UrlRequest(url("https://localhost:" + std::to_string(local.port()) + "/")));
    ASSERT_TRUE(otherCa.error);
    EXPECT_EQ(otherCa.error->code(), UrlError::Code::serverCertificateUntrusted);

    // The default configuration names no CA file, so the system's roots decide, and the test CA
    // made for this run is not among them.
    auto systemRoots = load(
        *UrlSession::create(UrlSessionConfiguration{}),
        UrlRequest(url("https://localhost:" + std::to_string(local.port()) + "/")));
    ASSERT_TRUE(systemRoots.error);
    EXPECT_EQ(systemRoots.error->code(), UrlError::Code::serverCertificateUntrusted);

    // A CA file that cannot be read fails the connection, rather than trusting nothing or the system's roots.
    UrlSessionConfiguration missingFile;
    missingFile.caFile = certs.file("ca.pem").parent_path() / "no-such-ca.pem";
    auto unreadable = load(
        *UrlSession::create(missingFile), UrlRequest(url("https://localhost:" + std::to_string(local.port()) + "/")));
    ASSERT_TRUE(unreadable.error);
    // The code differs from the untrusted one above: here the anchors could not be read, so no
    // verdict on the certificate was reached.
    EXPECT_EQ(unreadable.error->code(), UrlError::Code::secureConnectionFailed);

    // One session's anchors serve each of its connections: a second server is trusted as the first was.
    UrlSessionConfiguration trustsLocal;
    trustsLocal.caFile = certs.file("ca.pem");
    OpenSslServer second({"-cert", certs.file("server.pem").string(), "-key", certs.file("server.key").string()});
    auto session = UrlSession::create(trustsLocal);
    // The second server listens on its own port, so the first connection cannot be reused and a
    // new one has to draw on the session's anchors again.
    for (const auto *server : {&local, &second}) {
        auto answered = load(*session, UrlRequest(url("https://localhost:" + std::to_string(server->port()) + "/")));
        EXPECT_FALSE(answered.error) << answered.error->detail();
    }
    auto trusted = load(
        *UrlSession::create(trustsLocal), UrlRequest(url("https://localhost:" + std::to_string(local.port()) + "/")));
    EXPECT_FALSE(trusted.error) << trusted.error->detail();
}

TEST(UrlSessionTrust, ShowsAPkcs12IdentityToAServerThatRequiresOne) {
    const auto &certs = Certificates::shared();
    // -Verify makes the server demand a client certificate, and the depth of 1 covers a client
    // certificate signed directly by the client CA.
    OpenSslServer server(
        {"-cert",
         certs.file("server.pem").string(),
         "-key",
         certs.file("server.key").string(),
         "-Verify",
         "1",
         "-CAfile",
         certs.file("clientca.pem").string()});
    UrlRequest request(url("https://localhost:" + std::to_string(server.port()) + "/"));

    UrlSessionConfiguration anonymous;
    anonymous.caFile = certs.file("ca.pem");
    auto refused = load(*UrlSession::create(anonymous), request);
    // Under TLS 1.3 the server's refusal can arrive after the client has finished its side of the
    // handshake, so the error may surface at different points. The check asks only that there is
    // one.
    EXPECT_TRUE(refused.error);

    // Copying the anonymous configuration leaves the identity as the only difference between the
    // refused and the answered load.
    UrlSessionConfiguration identified = anonymous;
    identified.clientIdentity =
        ClientIdentity{ClientIdentity::Format::pkcs12, certs.file("client.p12"), std::nullopt, std::string("secret")};
    auto answered = load(*UrlSession::create(identified), request);
    ASSERT_FALSE(answered.error) << answered.error->detail();
    EXPECT_EQ(answered.response->statusCode, 200);
    // The server's status page prints this phrase when the client showed no certificate.
    EXPECT_EQ(bodyText(answered).find("no client certificate available"), std::string::npos);
}

} // namespace platform::net::urlsessiontest
