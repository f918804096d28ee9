// The QUIC transport on loopback: against ngtcp2's example HTTP/3 server (gtlsserver, with its ALPN), for the
// handshake, the certificate checks and the close; and against this module's listener, for the stream itself.
#include "QuicTestSupport.h"

#include "platform/remoting/QuicConnector.h"
#include "platform/remoting/QuicListener.h"
#include "platform/remoting/TransportError.h"
#include "platform/testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <numeric>

namespace {

using namespace platform::remoting;
using namespace platform::remoting::quictest;
using namespace std::chrono_literals;

// One set of keys and certificates for the process, made at first use, so the certificate a server
// presents and the CA file a client trusts come from the same set.
Pki &pki() {
    static Pki p;
    return p;
}

// A UDP port of 127.0.0.1 that nothing uses now.
std::uint16_t freeUdpPort() {
    return testsupport::unusedLoopbackPort(SOCK_DGRAM);
}

TransportEndpoint endpointAt(std::uint16_t port, std::string caFile = pki().path("ca.pem")) {
    TransportEndpoint at;
    at.host = "127.0.0.1";
    at.port = port;
    at.caFile = std::move(caFile);
    at.serverName = "localhost";
    at.connectTimeout = 3s;
    return at;
}

// ngtcp2's example server, once per test process, with the simulator-like certificate.
class Gtlsserver {
public:
    // The first test to ask starts the server and waits until it answers; the static's destructor
    // ends it when the process exits.
    static Gtlsserver &shared() {
        static Gtlsserver server;
        return server;
    }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    ~Gtlsserver() {
        // The guard matters after a failed fork: kill() with -1 signals every process it is
        // permitted to.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    Gtlsserver() {
        port_ = freeUdpPort();
        // The strings are made before the fork, because the child of a process with several
        // threads should make only async-signal-safe calls before it execs.
        const auto port = std::to_string(port_);
        const auto key = pki().path("server.key");
        const auto certificate = pki().path("server.pem");
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(
                QUORVEL_GTLSSERVER,
                "gtlsserver",
                "-q",
                "127.0.0.1",
                port.c_str(),
                key.c_str(),
                certificate.c_str(),
                static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // Up once a handshake succeeds: an attempt before it binds meets a closed port at once.
        QuicConnector h3({"h3"});
        // The deadline is checked between attempts, so one begun at 9.9 s may still use its own 3
        // s time-out.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto outcome = await(h3.connect(endpointAt(port_)));
            if (outcome.value) {
                (*outcome.value)->close();
                return;
            }
        }
        // Zero tells the tests that no handshake succeeded; each test that uses the server asserts
        // on it first.
        port_ = 0;
    }
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

TEST(QuicConnector, HandshakesWithAnHttp3ServerAndClosesCleanly) {
    auto &server = Gtlsserver::shared();
    ASSERT_NE(server.port(), 0) << "gtlsserver did not start";
    QuicConnector h3({"h3"});
    auto outcome = await(h3.connect(endpointAt(server.port())));
    ASSERT_TRUE(outcome.value) << outcome.error;
    auto transport = *outcome.value;
    EXPECT_EQ(transport->kind(), TransportKind::quic);
    // The recorder is attached before the close, so the close has somewhere to be reported.
    auto recorder = std::make_shared<Recorder>();
    transport->start(recorder);
    transport->close();
    ASSERT_TRUE(recorder->waitForClose());
    EXPECT_EQ(recorder->closes(), std::vector<std::string>{"closed"});
    // After the close, send() must refuse. The 4 leaves out the literal's terminating zero.
    EXPECT_FALSE(transport->send(std::as_bytes(std::span("late", 4))));
}

TEST(QuicConnector, RefusesAServerWhoseCertificateDoesNotFit) {
    auto &server = Gtlsserver::shared();
    ASSERT_NE(server.port(), 0) << "gtlsserver did not start";
    QuicConnector h3({"h3"});
    // Each case breaks one thing, and names the words its error must contain.
    struct Case {
        const char *name;
        TransportEndpoint at;
        const char *problem;
    };
    auto wrongHost = endpointAt(server.port());
    wrongHost.serverName = "other.example";
    auto wrongAddress = endpointAt(server.port());
    // The host dialled stays 127.0.0.1. Only the expected identity changes, and as it is an
    // address it is compared with the certificate's addresses and not sent as SNI.
    wrongAddress.serverName = "127.0.0.2";
    const Case cases[] = {
        {"another name", wrongHost, "does not match"},
        {"another address", wrongAddress, "does not match"},
        {"another root", endpointAt(server.port(), pki().path("other-ca.pem")), "not trusted"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = await(h3.connect(c.at));
        ASSERT_FALSE(outcome.value);
        std::string error = outcome.error;
        // Lower-cased so the checks do not hang on the TLS library's capitals. The parameter is
        // unsigned char because tolower() is undefined for negative values.
        std::transform(error.begin(), error.end(), error.begin(), [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_NE(error.find("certificate"), std::string::npos) << outcome.error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << outcome.error;
    }
    // Our own protocol is not the server's: the handshake fails rather than talk HTTP/3.
    QuicConnector ours;
    // The CA file and the name are the good ones here, which leaves the ALPN as the difference.
    auto outcome = await(ours.connect(endpointAt(server.port())));
    EXPECT_FALSE(outcome.value);
    EXPECT_NE(outcome.error.find("QUIC"), std::string::npos) << outcome.error;
}

TEST(QuicConnector, FailsAtOnceForAClosedPortAProxyAndWithinTheTimeOutForASilentOne) {
    QuicConnector connector;
    const auto start = std::chrono::steady_clock::now();
    auto closed = await(connector.connect(endpointAt(freeUdpPort())));
    EXPECT_FALSE(closed.value);
    EXPECT_NE(closed.error.find("port unreachable"), std::string::npos) << closed.error;
    // Two seconds is less than the endpoint's 3 s time-out, so passing shows that the closed port
    // was noticed and not just waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    auto proxied = endpointAt(freeUdpPort());
    proxied.proxy = {TransportProxy::Kind::custom, "127.0.0.1", 3128, std::string("user"), std::string("s3cret-pw")};
    auto refused = await(connector.connect(proxied));
    EXPECT_FALSE(refused.value);
    // The whole text is compared: the proxy's host and port appear in it, its user name and
    // password do not.
    EXPECT_EQ(refused.error, "QUIC cannot pass the HTTP proxy 127.0.0.1:3128");

    // A socket that takes the datagrams and never answers.
    const int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Bound with port 0, so the kernel picks a free port, which getsockname() then reports. As the
    // port is bound, no ICMP error comes back and the connector hears nothing at all.
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length), 0);
    auto at = endpointAt(ntohs(address.sin_port));
    at.connectTimeout = 400ms;
    const auto before = std::chrono::steady_clock::now();
    auto quiet = await(connector.connect(at));
    const auto took = std::chrono::steady_clock::now() - before;
    ::close(silent);
    EXPECT_FALSE(quiet.value);
    EXPECT_NE(quiet.error.find("timed out"), std::string::npos) << quiet.error;
    // The lower bound leaves 50 ms of slack under the 400 ms time-out; the upper one shows that
    // the shortened value was used to end the attempt.
    EXPECT_GE(took, 350ms);
    EXPECT_LT(took, 3s);
}

// The listener and the connector with this module's ALPN: a transport each side.
struct Pair {
    // Listens, connects, then waits for the accepted side. A failed connect throws, since gtest's
    // fatal assertions cannot be used in a constructor.
    Pair() {
        QuicListener::Options options;
        options.certificateFile = pki().path("server.pem");
        options.keyFile = pki().path("server.key");
        options.alpn = {QuicConnector::kAlpn};
        listener = QuicListener::listen(options, [this](std::shared_ptr<Transport> t) {
            // The transport may be handed over on another thread than the test's, so server is
            // written and first read under the mutex.
            std::lock_guard lock(mutex);
            server = std::move(t);
            accepted.notify_all();
        });
        auto outcome = await(connector.connect(endpointAt(listener->port())));
        if (!outcome.value) {
            throw std::runtime_error(outcome.error);
        }
        client = *outcome.value;
        std::unique_lock lock(mutex);
        // The client's connect can finish before the listener has handed over its side. The
        // predicate covers a notification sent before the wait began; after 5 s server stays null,
        // which the tests assert on.
        accepted.wait_for(lock, 5s, [&] { return server != nullptr; });
    }

    QuicConnector connector;
    std::unique_ptr<QuicListener> listener;
    std::mutex mutex;
    std::condition_variable accepted;
    std::shared_ptr<Transport> server;
    std::shared_ptr<Transport> client;
};

std::vector<std::byte> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Neighbouring bytes differ and the seed shifts the whole run, so lost or swapped pieces
        // show up. With seed 1, index 0 gives 1, index 1 gives 32, and index 9 gives 280, which
        // wraps to 24.
        bytes[i] = static_cast<std::byte>((i * 31 + seed) & 0xFF);
    }
    return bytes;
}

TEST(QuicTransport, CarriesTheStreamBothWaysPastItsWindowsInOrder) {
    Pair pair;
    ASSERT_TRUE(pair.server);
    auto atServer = std::make_shared<Recorder>();
    auto atClient = std::make_shared<Recorder>();
    // The client speaks first: the server learns of the stream from its first bytes.
    const auto hello = pattern(12, 1);
    ASSERT_TRUE(pair.client->send(hello));
    // The server starts after the client has sent, so this also covers bytes that may arrive
    // before anyone listens for them.
    pair.server->start(atServer);
    ASSERT_TRUE(atServer->waitForBytes(hello.size()));
    // Sent before the client started: held, then delivered.
    const auto early = pattern(1000, 2);
    ASSERT_TRUE(pair.server->send(early));
    // Several times the connection's window each way, in messages of many sizes.
    std::vector<std::byte> up;
    // Begins with the early bytes, as they were sent first and must be delivered first.
    std::vector<std::byte> down = early;
    // The sizes add up to 3,912,677 bytes each way, from a single byte to 3 MiB in one message.
    for (std::size_t size : {1u, 1400u, 65536u, 3u << 20, 12u, 700000u}) {
        // The seed is the size modulo 256, so 1400 gives 120 here and 127 for the other direction.
        // Data delivered to the wrong side would not compare equal.
        const auto a = pattern(size, static_cast<std::uint8_t>(size));
        const auto b = pattern(size, static_cast<std::uint8_t>(size + 7));
        ASSERT_TRUE(pair.client->send(a));
        ASSERT_TRUE(pair.server->send(b));
        up.insert(up.end(), a.begin(), a.end());
        down.insert(down.end(), b.begin(), b.end());
    }
    // Started after all the sends, so they had to be accepted while nobody was receiving at the
    // client.
    pair.client->start(atClient);
    ASSERT_TRUE(atServer->waitForBytes(hello.size() + up.size()));
    ASSERT_TRUE(atClient->waitForBytes(down.size()));
    auto got = atServer->bytes();
    EXPECT_TRUE(std::equal(hello.begin(), hello.end(), got.begin()));
    // The client's messages must follow the hello directly, joined in the order sent; message
    // borders are not part of what is checked.
    EXPECT_TRUE(std::equal(up.begin(), up.end(), got.begin() + static_cast<std::ptrdiff_t>(hello.size())));
    EXPECT_EQ(atClient->bytes(), down);

    // The client closes after what it queued: the server gets it all, then the close; each side hears once.
    const auto last = pattern(200000, 9);
    ASSERT_TRUE(pair.client->send(last));
    pair.client->close();
    EXPECT_FALSE(pair.client->send(last));
    ASSERT_TRUE(atServer->waitForClose());
    // The refused second send must add nothing: 12 + 3,912,677 + 200,000 makes 4,112,689 bytes.
    EXPECT_EQ(atServer->bytes().size(), hello.size() + up.size() + last.size());
    ASSERT_TRUE(atClient->waitForClose());
    EXPECT_EQ(atClient->closes().size(), 1u);
    EXPECT_EQ(atServer->closes().size(), 1u);
}

TEST(QuicTransport, AServersCloseReachesTheClientAndDroppingTheListenerEndsTheRest) {
    Pair pair;
    ASSERT_TRUE(pair.server);
    auto atServer = std::make_shared<Recorder>();
    auto atClient = std::make_shared<Recorder>();
    // The first bytes make the stream known to the server, so they come before anything is
    // expected there.
    ASSERT_TRUE(pair.client->send(pattern(12, 3)));
    pair.server->start(atServer);
    pair.client->start(atClient);
    ASSERT_TRUE(atServer->waitForBytes(12));
    const auto goodbye = pattern(5000, 4);
    ASSERT_TRUE(pair.server->send(goodbye));
    pair.server->close();
    ASSERT_TRUE(atClient->waitForClose());
    // Closing straight after a send must not cut it short: all 5000 bytes arrive before the close
    // is reported.
    EXPECT_EQ(atClient->bytes(), goodbye);
    // The client did not close, yet hears the same "closed" as a side that closes itself.
    EXPECT_EQ(atClient->closes(), std::vector<std::string>{"closed"});

    Pair second;
    ASSERT_TRUE(second.server);
    auto atSecondClient = std::make_shared<Recorder>();
    second.client->start(atSecondClient);
    ASSERT_TRUE(second.client->send(pattern(12, 5)));
    // The pair still holds the server's transport, so it is the listener's going, not the last
    // reference to that transport, that must end the connection.
    second.listener.reset();
    ASSERT_TRUE(atSecondClient->waitForClose());
}

} // namespace
