/*
 * Drives the URL-session engine at three levels: the building of a URL request, which needs no
 * network; whole requests against a scripted local server and two TLS servers; and the session
 * delegate, fed its events by hand. Over the network, request() builds the HTTPRequest, send()
 * blocks until the engine hands over a response, and the body is read from that response
 * afterwards, so a failure can surface at either step. The delegate tests put a record into a
 * shared Storage, call the delegate in a session's order and wait on the record's continuation.
 * The simulator is shared by the whole process, so its fixture resets it before each test.
 */
#include "clientruntime/URLSessionHTTPClient.h"

#include "clientruntime/ByteStreamError.h"
#include "clientruntime/HttpClientConfiguration.h"
#include "clientruntime/URIBuilder.h"
#include "clientruntime/URLSessionHTTPClientError.h"
#include "clientruntime/URLSessionTLSOptions.h"

#include "SessionDelegate.h"
#include "support/BundleResources.h"
#include "support/EngineTestSupport.h"
#include "support/RecordingTelemetry.h"

#include "platform/async/SyncWait.h"
#include "platform/testing/OpenSslServer.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace clientruntime;
using namespace std::chrono_literals;
using platform::net::UrlError;
using ::testsupport::MemoryStream;
using ::testsupport::pattern;
using ::testsupport::RecordedLog;
using ::testsupport::sha256Hex;
using ::testsupport::Simulator;

// Absent data and empty data both become an empty string, so a comparison through this helper
// cannot tell the two apart.
std::string text(const std::optional<Data> &data) {
    return data ? std::string(data->begin(), data->end()) : std::string();
}

using Resources = ::testsupport::BundleResources;

// Each call returns a new configuration, so a test may change its time-out or telemetry without
// touching another's. Only the certificate file behind it is shared.
std::shared_ptr<HttpClientConfiguration> simulatorConfiguration() {
    // The simulator's CA beside the others, once.
    static const bool added = [] {
        // The simulator's CA is a PEM file; the conversion puts a DER copy among the test
        // resources, under the name that the TLS options below ask for without its extension. It
        // has to be there before an engine evaluates the simulator's certificate.
        Resources::run(
            "openssl x509 -in " + Simulator::shared().caFile().string() + " -outform der -out " +
            Resources::shared().file("sim-ca.der").string());
        return true;
    }();
    (void)added;
    auto configuration = std::make_shared<HttpClientConfiguration>();
    configuration->setTlsConfiguration(std::make_shared<URLSessionTLSOptions>("sim-ca"));
    // In seconds. It bounds how long a broken test hangs, and the read-error test measures itself
    // against this value.
    configuration->setSocketTimeout(20);
    return configuration;
}

// The port's default is evaluated at each call that leaves it out, so a caller with its own port,
// such as the TLS test, does not reach for the simulator here. The URL always has the host
// "localhost", which the servers' certificates must match.
std::shared_ptr<HTTPRequest> request(
    HTTPMethodType method,
    std::string path,
    ByteStream body = ByteStream(),
    std::vector<URIQueryItem> query = {},
    std::uint16_t port = static_cast<std::uint16_t>(Simulator::shared().port())) {
    URI uri = URIBuilder()
                  .withScheme(URIScheme::https)
                  .withHost("localhost")
                  .withPort(port)
                  .withPath(path)
                  .withQueryItems(query)
                  .build();
    return std::make_shared<HTTPRequest>(method, uri, Headers(), std::move(body));
}

// Returns once the engine's task yields a response, which can be while the body is still arriving;
// a test that needs the whole exchange finished must also read the body. What the task throws is
// rethrown here, on the calling thread.
std::shared_ptr<HTTPResponse> send(URLSessionHTTPClient &engine, std::shared_ptr<HTTPRequest> request) {
    return platform::async::syncWait(engine.send(std::move(request)));
}

TEST(URLSessionHTTPClientRequest, BuildsTheUrlFromTheDestinationWhateverTheProtocolType) {
    struct Case {
        const char *name;
        URIScheme scheme;
        std::optional<std::uint16_t> port;
        std::optional<URIScheme> protocolType;
        std::vector<URIQueryItem> query;
        const char *url;
    };
    // A port is dropped from the URL only when it is the default of the request's own scheme: 80
    // goes for http but stays for https. The path and the query go in percent-encoded and must
    // come out unchanged, so "%20" does not turn into "%2520". A query item without a value is
    // written as its bare name, "b" and not "b=".
    const Case cases[] = {
        {"http on 80", URIScheme::http, 80, std::nullopt, {}, "http://h.test/a%20b"},
        {"https on 443", URIScheme::https, 443, std::nullopt, {}, "https://h.test/a%20b"},
        {"https without port", URIScheme::https, std::nullopt, std::nullopt, {}, "https://h.test/a%20b"},
        {"http on 8080", URIScheme::http, 8080, std::nullopt, {}, "http://h.test:8080/a%20b"},
        {"https on 80 keeps it", URIScheme::https, 80, std::nullopt, {}, "https://h.test:80/a%20b"},
        // The request's own scheme stands whatever the configured protocol type, as on the other engine.
        {"http under a configured https on 80", URIScheme::http, 80, URIScheme::https, {}, "http://h.test/a%20b"},
        {"http under a configured https on 8080",
         URIScheme::http,
         8080,
         URIScheme::https,
         {},
         "http://h.test:8080/a%20b"},
        {"https under a configured http", URIScheme::https, 443, URIScheme::http, {}, "https://h.test/a%20b"},
        {"query",
         URIScheme::https,
         std::nullopt,
         std::nullopt,
         {{"a", "1"}, {"b", std::nullopt}, {"c", "x%2Fy"}},
         "https://h.test/a%20b?a=1&b&c=x%2Fy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto configuration = std::make_shared<HttpClientConfiguration>();
        configuration->setProtocolType(c.protocolType);
        URLSessionHTTPClient engine(configuration);
        URI uri = URIBuilder()
                      .withScheme(c.scheme)
                      .withHost("h.test")
                      .withPort(c.port)
                      .withPath("/a%20b")
                      .withQueryItems(c.query)
                      .build();
        HTTPRequest request(HTTPMethodType::patch, uri, Headers(), ByteStream());
        // urlRequest is called directly and nothing is sent, so h.test need not exist.
        auto built = engine.urlRequest(request);
        EXPECT_EQ(built.url.absoluteString(), c.url);
        EXPECT_EQ(built.httpMethod, "PATCH");
    }
    URLSessionHTTPClient engine(std::make_shared<HttpClientConfiguration>());
    // The missing host has to be noticed while the URL is built, before there is a task that could
    // fail.
    HTTPRequest hostless(HTTPMethodType::get, URIBuilder().withHost("").build(), Headers(), ByteStream());
    try {
        (void)engine.urlRequest(hostless);
        ADD_FAILURE() << "a request without a host made a URL";
    } catch (const URLSessionHTTPClientError &error) {
        EXPECT_EQ(error.errorCase(), URLSessionHTTPClientError::Case::incompleteHTTPRequest);
    }
}

// Defaults are appended, not merged: a name that the request already has keeps its own values and
// gains the default as one more field. X-Both thus yields three fields, "one", "two" and
// "default", in that order.
TEST(URLSessionHTTPClientRequest, AddsDefaultHeadersAfterTheRequestsOwnAndEveryValue) {
    Headers defaults;
    defaults.add("X-Both", "default");
    defaults.add("X-Default", "d");
    auto configuration = std::make_shared<HttpClientConfiguration>(std::nullopt, 60.0, URIScheme::https, defaults);
    URLSessionHTTPClient engine(configuration);
    Headers own;
    own.add("X-Both", std::vector<std::string>{"one", "two"});
    HTTPRequest request(
        HTTPMethodType::post, URIBuilder().withHost("h.test").build(), own, ByteStream::data(Data{'h', 'i'}));
    auto built = engine.urlRequest(request);
    EXPECT_EQ(
        built.headerFields,
        (platform::net::UrlRequest::HeaderFields{
            {"X-Both", "one"}, {"X-Both", "two"}, {"X-Both", "default"}, {"X-Default", "d"}}));
    // A data body travels inside the URL request itself, unlike the stream bodies further down,
    // which are read piece by piece.
    EXPECT_EQ(built.httpBody, (Data{'h', 'i'}));
    EXPECT_FALSE(built.httpShouldHandleCookies);
}

TEST(HttpClientConfiguration, HoldsItsDefaultsAndIsSharedByItsHolders) {
    auto configuration = std::make_shared<HttpClientConfiguration>();
    EXPECT_FALSE(configuration->connectTimeout());
    EXPECT_EQ(configuration->socketTimeout(), 60.0);
    EXPECT_TRUE(configuration->defaultHeaders().isEmpty());
    EXPECT_EQ(configuration->maxConnections(), 50);
    EXPECT_EQ(configuration->protocolType(), URIScheme::https);
    EXPECT_FALSE(configuration->tlsConfiguration());
    EXPECT_FALSE(configuration->telemetry());
    // An explicit 0 is kept as given and not replaced by the default of 50.
    EXPECT_EQ(
        HttpClientConfiguration(std::nullopt, 60, URIScheme::https, Headers(), nullptr, nullptr, 0).maxConnections(),
        0);
    // A protocol type made absent later changes nothing: the destination's scheme is used either way.
    URLSessionHTTPClient engine(configuration);
    // A second pointer to the same object, not a copy: the change below reaches the configuration
    // that the engine was built with.
    auto other = configuration;
    other->setProtocolType(std::nullopt);
    HTTPRequest request(
        HTTPMethodType::get,
        URIBuilder().withScheme(URIScheme::http).withHost("h.test").build(),
        Headers(),
        ByteStream());
    // A destination built without a path gets "/".
    EXPECT_EQ(engine.urlRequest(request).url.absoluteString(), "http://h.test/");
    EXPECT_EQ(urlSessionConfiguration(*configuration).maximumConnectionsPerHost, 50);
    // With no cookie storage the session has nowhere to keep a cookie; the simulator test below
    // checks the effect over real requests.
    EXPECT_EQ(urlSessionConfiguration(*configuration).cookieStorage, nullptr);

    // The arguments are the anchor's name, the keystore's name and its password. A keystore counts
    // as provided only with its password, and without an anchor name there is no self-signed
    // certificate to use, so both answers are false here.
    URLSessionTLSOptions pathOnly(std::nullopt, "client", std::nullopt);
    EXPECT_FALSE(pathOnly.useProvidedKeystore());
    EXPECT_FALSE(pathOnly.useSelfSignedCertificate());
    EXPECT_TRUE(URLSessionTLSOptions("ca", "client", "secret").useProvidedKeystore());
}

class URLSessionHTTPClientAgainstSimulator : public ::testing::Test {
protected:
    // Scripts and recorded requests outlive a test, as the simulator is shared. Without the reset,
    // a test that counts requests would also count those of the tests before it.
    void SetUp() override { Simulator::shared().reset(); }
};

TEST_F(URLSessionHTTPClientAgainstSimulator, HandsOverTheResponseAtItsHeadAndKeepsAStatusNobodyNamed) {
    URLSessionHTTPClient engine(simulatorConfiguration());
    // The gate holds "second" back until the test opens it. An engine that waited for the whole
    // body would therefore not return from send() before its time-out, and the test would fail.
    Simulator::shared().script(
        "GET",
        "/pieces",
        R"([{"status": 299, "pieces": ["first", "second"], "gate": "g", "headers": [["X-One", "a"], ["x-one", "b"]]}])");
    auto response = send(engine, request(HTTPMethodType::get, "/pieces"));
    // A status outside the named ones is kept as received.
    EXPECT_EQ(rawValue(response->statusCode()), 299);
    // The two fields differ only in the case of their names, so they are gathered under one name,
    // in the order they arrived.
    EXPECT_EQ(response->headers().values("X-One"), (std::vector<std::string>{"a", "b"}));
    auto body = response->body().stream();
    ASSERT_TRUE(body);
    // Asks for up to 100 bytes but gets the 5 that are there: a read returns what has arrived and
    // does not wait to fill the request.
    EXPECT_EQ(text(platform::async::syncWait(body->readAsync(100))), "first");
    (void)Simulator::shared().control("POST", "gate", platform::foundation::readJson(R"({"name": "g"})"));
    EXPECT_EQ(text(platform::async::syncWait(body->readToEndAsync())), "second");
}

TEST_F(URLSessionHTTPClientAgainstSimulator, NeverStoresOrSendsCookiesAndMasksSecretsInItsLines) {
    RecordedLog log;
    URLSessionHTTPClient engine(simulatorConfiguration());
    // Path=/ covers every path on the host, so a cookie kept from this answer would be sent with
    // the next request.
    Simulator::shared().script("GET", "/cookie", R"([{"empty": true, "setCookies": ["s=1; Path=/"]}])");
    (void)send(engine, request(HTTPMethodType::get, "/cookie"));
    // One name is in mixed case and the other in lower case, and both values must be masked;
    // "keep" shows that other items are logged as they are.
    auto answer = send(
        engine,
        request(
            HTTPMethodType::get,
            "/api/sping",
            ByteStream(),
            {{"X-Kexo-Signature", "abc"}, {"keep", "k"}, {"x-kexo-security-token", "t"}}));
    (void)platform::async::syncWait(answer->data());
    auto requests = Simulator::shared().requests();
    // The simulator lists requests in the order they came, so index 1 is the one that would carry
    // the cookie.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Simulator::header(requests[1], "Cookie"), "");
    const std::string url = "https://localhost:" + std::to_string(Simulator::shared().port()) +
                            "/api/sping?X-Kexo-Signature=***&keep=k&x-kexo-security-token=***";
    EXPECT_TRUE(log.has("debug URLRequest(GET " + url + ") started"));
    // Either wording is accepted for a request without a body.
    EXPECT_TRUE(log.has("debug body is Data (0 bytes)") || log.has("debug body is empty"));
    // Only the signature's value is searched for in every line. The token's value is the single
    // letter "t", which ordinary words contain, so its masking is checked through the exact URL
    // above.
    for (const auto &line : log.lines()) {
        EXPECT_EQ(line.find("abc"), std::string::npos) << line;
    }
}

TEST_F(URLSessionHTTPClientAgainstSimulator, ReportsEachFailureToTheCallerOrTheBodyReader) {
    auto configuration = simulatorConfiguration();
    // Long enough for a loaded simulator to send its head, so that only the two silent rows reach it.
    configuration->setSocketTimeout(2);
    URLSessionHTTPClient engine(configuration);

    // Bound but never put into listening, so a connection to this port is refused. The socket
    // stays open until the end of the test, which keeps the port from being given to another
    // program in the meantime.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The port is left at 0, which lets the kernel pick a free one; getsockname then reads back
    // which it was, in network byte order.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const auto refusedPort = ntohs(address.sin_port);

    // Each row sets exactly one of the two errors. sendError means that no head arrived, so send()
    // itself throws; bodyError means that the head arrived and the caller has a response whose
    // body then fails.
    struct Case {
        const char *name;
        const char *answers;
        std::optional<std::uint16_t> port;
        std::optional<UrlError::Code> sendError;
        std::optional<UrlError::Code> bodyError;
    };
    const Case cases[] = {
        {"refused port", "[]", refusedPort, UrlError::Code::cannotConnectToHost, std::nullopt},
        {"closed before its head",
         R"([{"closeBeforeHead": true}])",
         std::nullopt,
         UrlError::Code::networkConnectionLost,
         std::nullopt},
        {"cut mid-body",
         R"([{"pieces": ["half"], "cutAfterPieces": true}])",
         std::nullopt,
         std::nullopt,
         UrlError::Code::networkConnectionLost},
        {"never answers", R"([{"never": true}])", std::nullopt, UrlError::Code::timedOut, std::nullopt},
        {"stalls mid-body",
         R"([{"pieces": ["half", "rest"], "gate": "never"}])",
         std::nullopt,
         std::nullopt,
         UrlError::Code::timedOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the answers for the one path that all rows use. The refused row needs none, as
        // its request never gets to the simulator.
        Simulator::shared().script("GET", "/fail", c.answers);
        auto sent = request(
            HTTPMethodType::get,
            "/fail",
            ByteStream(),
            {},
            c.port.value_or(static_cast<std::uint16_t>(Simulator::shared().port())));
        try {
            auto response = send(engine, sent);
            // A response where send() should have failed ends the whole test here, since there is
            // no sensible body to go on with.
            ASSERT_FALSE(c.sendError) << "answered " << rawValue(response->statusCode());
            try {
                (void)platform::async::syncWait(response->body().stream()->readToEndAsync());
                ADD_FAILURE() << "the body ended well";
            } catch (const UrlError &error) {
                // An error code never equals an empty optional, so an error that comes at the
                // wrong step fails the row, just as a wrong code does.
                EXPECT_EQ(error.code(), c.bodyError);
            }
        } catch (const UrlError &error) {
            EXPECT_EQ(error.code(), c.sendError) << error.detail();
        }
    }
    ::close(fd);
}

// The sizes lie around 16384, the most the engine may ask of a stream in one read: one byte less,
// exactly that, and one byte more, which takes a second read. Zero checks a stream that ends at
// once, and 64 MiB a body far larger than one read.
TEST_F(URLSessionHTTPClientAgainstSimulator, SendsStreamBodiesOfEverySizeByteForByte) {
    auto recording = std::make_shared<::testsupport::RecordingTelemetry>();
    auto configuration = simulatorConfiguration();
    configuration->setTelemetry(std::make_shared<HttpTelemetry>("URLSessionHTTPClient", recording));
    URLSessionHTTPClient engine(configuration);
    std::int64_t total = 0;
    for (std::size_t size :
         {std::size_t{0},
          std::size_t{1},
          std::size_t{16383},
          std::size_t{16384},
          std::size_t{16385},
          std::size_t{64} << 20}) {
        for (bool lengthKnown : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (lengthKnown ? " with a length" : " chunked"));
            // Clears the previous round's request, so that exactly one is expected below and index
            // 0 is this round's.
            Simulator::shared().reset();
            const Data bytes = pattern(size);
            auto stream = std::make_shared<MemoryStream>(bytes, true, lengthKnown);
            auto response = send(engine, request(HTTPMethodType::put, "/upload", ByteStream::stream(stream)));
            (void)platform::async::syncWait(response->data());
            // The largest single read that the engine asked for. A larger figure would mean that
            // it gathers the body in memory instead of streaming it.
            EXPECT_LE(stream->largestAsk.load(), 16384u);
            auto requests = Simulator::shared().requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(*requests[0].find("bodyLength")->ifInteger(), static_cast<std::int64_t>(size));
            // Comparing digests checks the order and the content of the bytes without the
            // simulator having to send 64 MiB back.
            EXPECT_EQ(*requests[0].find("bodySha256")->ifString(), sha256Hex(bytes));
            // The stream's knowledge of its length decides the framing: with a length the request
            // is not chunked, without one it is, even for an empty body.
            EXPECT_EQ(Simulator::header(requests[0], "Transfer-Encoding"), lengthKnown ? "" : "chunked");
            total += static_cast<std::int64_t>(size);
        }
    }
    const std::string address = "localhost:" + std::to_string(Simulator::shared().port());
    // Six sizes, each sent twice, make 2 * 67158017 = 134316034 bytes. Only body bytes are
    // counted; chunk framing and header fields would push the counter above the total.
    EXPECT_EQ(::testsupport::countedFor(*recording, "wrenfold.client.http.bytes_sent", address), total);
}

TEST_F(URLSessionHTTPClientAgainstSimulator, SendsTheWholeBodyAgainOnAFreshConnectionAndFailsAtOnceOnAReadError) {
    URLSessionHTTPClient engine(simulatorConfiguration());
    const Data bytes = pattern(100000);
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "seekable" : "not seekable");
        Simulator::shared().reset();
        // The first PUT loses its connection before any head and the second is answered. To
        // succeed, the engine has to send the body again from its first byte.
        Simulator::shared().script("PUT", "/upload", R"([{"closeBeforeHead": true}, {"empty": true}])");
        (void)platform::async::syncWait(send(engine, request(HTTPMethodType::get, "/api/sping"))->data());
        // Only a seekable stream can be taken back to its start. For the other one the engine must
        // give up with an error, because sending what is left of it would deliver a truncated
        // body.
        auto stream = std::make_shared<MemoryStream>(bytes, seekable);
        try {
            auto response = send(engine, request(HTTPMethodType::put, "/upload", ByteStream::stream(stream)));
            EXPECT_TRUE(seekable);
            EXPECT_EQ(rawValue(response->statusCode()), 200);
            auto requests = Simulator::shared().requests();
            ASSERT_EQ(requests.size(), 3u);
            // Index 0 is the GET, 1 the PUT that was cut off and 2 the resend, whose digest must
            // be that of all 100000 bytes.
            EXPECT_EQ(*requests[2].find("bodySha256")->ifString(), sha256Hex(bytes));
        } catch (const ByteStreamError &error) {
            EXPECT_FALSE(seekable);
            EXPECT_EQ(error.errorCase(), ByteStreamError::Case::streamNotSeeakble);
        }
    }
    // A read error reaches the caller now, not after the idle time-out (20 s here).
    auto failing = std::make_shared<MemoryStream>(bytes);
    // The failure lies inside the 100000 bytes, so it comes after the upload has begun.
    failing->failAt = 16384;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(send(engine, request(HTTPMethodType::post, "/upload", ByteStream::stream(failing))), ClientError);
    // Half of the 20 s time-out: slow machines have room, yet an error that had waited for the
    // time-out would still be caught.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(URLSessionHTTPClientAgainstSimulator, RecordsItsSpanDurationsBytesAndUsage) {
    auto recording = std::make_shared<::testsupport::RecordingTelemetry>();
    auto configuration = simulatorConfiguration();
    configuration->setTelemetry(std::make_shared<HttpTelemetry>("URLSessionHTTPClient", recording));
    URLSessionHTTPClient engine(configuration);
    Simulator::shared().script("GET", "/bytes", R"([{"body": "0123456789"}])");
    auto response = send(engine, request(HTTPMethodType::get, "/bytes"));
    // The body is read to its end before the telemetry is looked at, as the ten bytes are counted
    // only as they arrive.
    EXPECT_EQ(text(platform::async::syncWait(response->data())), "0123456789");
    EXPECT_EQ(
        ::testsupport::countedFor(
            *recording,
            "wrenfold.client.http.bytes_received",
            "localhost:" + std::to_string(Simulator::shared().port())),
        10);
    for (const char *histogram :
         {"wrenfold.client.http.connections.acquire_duration",
          "wrenfold.client.http.requests.queued_duration",
          "wrenfold.client.http.connections.uptime"}) {
        // One request leaves one value in each histogram; a second would mean that a stage was
        // recorded twice.
        EXPECT_EQ(recording->valuesOf(histogram).size(), 1u) << histogram;
    }
    auto spans = recording->spans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].name, "HTTP");
    EXPECT_EQ(spans[0].tracerScope, "URLSessionHTTPClient");
    EXPECT_TRUE(spans[0].ended);
    // The limit comes from the configuration, whose default of 50 connections was left alone.
    EXPECT_EQ(engine.telemetry()->httpMetricsUsage().connectionsLimit, 50);
    EXPECT_EQ(recording->loggers(), (std::vector<std::string>{"URLSessionHTTPClient"}));
}

// A streamed task that no session runs: the delegate is driven as the session would, with what no server makes.
class FakeTask final : public platform::net::UrlStreamTask {
public:
    // The URL must parse, as the result is dereferenced unchecked.
    explicit FakeTask(std::string_view url = "https://h.test/x") : request_(*platform::foundation::Url::parse(url)) {}
    // The same number for every task: records are found by the task's address, so equal
    // identifiers do not mix them up.
    std::uint64_t taskIdentifier() const override { return 7; }
    const platform::net::UrlRequest &originalRequest() const override { return request_; }
    // Neither call does anything, so a task makes progress only through the events that a test
    // passes to the delegate.
    void resume() override {}
    void cancel() override {}

private:
    platform::net::UrlRequest request_;
};

TEST(URLSessionHTTPClientDelegate, EndsTheCasesNoServerMakes) {
    RecordedLog log;
    auto telemetry = URLSessionHTTPClient::noOpURLSessionHTTPClientTelemetry();
    // Shared with the delegate, so that the test can add and remove the records that the delegate
    // looks up. Access to the connections goes through its lock.
    auto storage = std::make_shared<detail::Storage>();
    detail::SessionDelegate delegate(
        storage, telemetry, telemetry->loggerProvider()->getLogger("URLSessionHTTPClient"), nullptr);
    // One task a case: a completion removes its record later, on a thread of its own.
    std::vector<std::unique_ptr<FakeTask>> tasks;
    // Drops a record as if it had been lost. Whoever still depends on it must get an error and not
    // wait for ever: the caller if no head has come, otherwise the reader of the body.
    auto forget = [&](FakeTask &task) {
        std::lock_guard lock(storage->lock);
        storage->connections.erase(&task);
    };
    // Registers a record for a new task and runs |act| while its caller waits.
    auto drive = [&](const std::function<void(FakeTask &)> &act) -> std::shared_ptr<HTTPResponse> {
        // The tasks are kept until the test ends. Were one freed earlier, a new task could get its
        // address, and the late removal of the old record would take the new one. The reference
        // stays valid when the vector grows, because only the owning pointers move.
        FakeTask &task = *tasks.emplace_back(std::make_unique<FakeTask>());
        // The lambda is a coroutine and its captures live in the lambda object, not in the
        // coroutine's frame. That object lasts until syncWait returns because both are part of one
        // full expression; keep them together.
        return platform::async::syncWait([&]() -> platform::async::Task<std::shared_ptr<HTTPResponse>> {
            auto waiting =
                platform::async::withContinuation<std::shared_ptr<HTTPResponse>>([&](detail::ResponseContinuation c) {
                    {
                        // The inner braces release the lock before |act| runs, since |act| may be
                        // forget, which takes the same lock on this thread.
                        std::lock_guard lock(storage->lock);
                        storage->connections[&task] = std::make_shared<detail::Connection>(nullptr, c, telemetry);
                    }
                    // The record must be in place by now: the delegate finds the waiting caller
                    // only through it.
                    act(task);
                });
            co_return co_await waiting;
        }());
    };
    struct Case {
        const char *name;
        std::function<void(FakeTask &)> act;
        URLSessionHTTPClientError::Case expected;
    };
    // A null response stands for one that is not HTTP. The last row calls no delegate method at
    // all; removing the record is enough to wake the caller with an error.
    const Case cases[] = {
        {"not HTTP",
         [&](FakeTask &task) { delegate.didReceiveResponse(task, nullptr); },
         URLSessionHTTPClientError::Case::responseNotHTTP},
        {"ended without an answer",
         [&](FakeTask &task) { delegate.didComplete(task, std::nullopt); },
         URLSessionHTTPClientError::Case::closedBeforeResponse},
        {"record gone while waiting", forget, URLSessionHTTPClientError::Case::unresumedConnection},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)drive(c.act);
            ADD_FAILURE() << "answered";
        } catch (const URLSessionHTTPClientError &error) {
            EXPECT_EQ(error.errorCase(), c.expected);
        }
    }
    EXPECT_TRUE(log.has("error Received non-HTTP urlResponse"));
    // The log speaks of the task and not of the caller: a completion without an error is logged as
    // succeeded, although the caller in that row got closedBeforeResponse.
    EXPECT_TRUE(log.has("debug URLRequest(GET https://h.test/x) succeeded"));

    platform::net::HttpUrlResponse head{
        *platform::foundation::Url::parse("https://h.test/x"), 200, {{"A", "1"}}, "HTTP/1.1"};
    // Keeps the task's address beyond drive(), so that its record can be removed once the response
    // is out. The task itself is still owned by |tasks|.
    FakeTask *answered = nullptr;
    auto response = drive([&](FakeTask &task) {
        answered = &task;
        delegate.didReceiveResponse(task, &head);
        // The session's turn ends: the held response goes to its caller.
        delegate.didFinishTurn();
    });
    EXPECT_EQ(response->headers().value("A"), "1");
    // The caller already has its response, so the loss can be told only through the body's stream,
    // which must end with an error and not look complete.
    forget(*answered);
    try {
        (void)platform::async::syncWait(response->body().stream()->readToEndAsync());
        ADD_FAILURE() << "the body ended well";
    } catch (const URLSessionHTTPClientError &error) {
        EXPECT_EQ(error.errorCase(), URLSessionHTTPClientError::Case::unclosedResponseStream);
    }

    // A task that ends in the same turn as its head: its caller still gets the response, then the body's end.
    const std::uint8_t piece[] = {'a', 'b', 'c'};
    const struct {
        const char *name;
        std::optional<platform::net::UrlError> error;
    } sameTurn[] = {
        {"whole", std::nullopt},
        {"failed", platform::net::UrlError(platform::net::UrlError::Code::networkConnectionLost)},
    };
    // The completion comes before the turn's end, while the response is still held back. Its
    // error, if there is one, must go to the body's reader and must not replace the response.
    for (const auto &c : sameTurn) {
        SCOPED_TRACE(c.name);
        auto whole = drive([&](FakeTask &task) {
            delegate.didReceiveResponse(task, &head);
            EXPECT_TRUE(delegate.didReceiveData(task, piece));
            delegate.didComplete(task, c.error);
            delegate.didFinishTurn();
        });
        EXPECT_EQ(whole->headers().value("A"), "1");
        if (!c.error) {
            EXPECT_EQ(platform::async::syncWait(whole->body().stream()->readToEndAsync()), Data(piece, piece + 3));
            continue;
        }
        // Three bytes did arrive, but reading to the end throws instead of returning them as if
        // they were the whole body.
        try {
            (void)platform::async::syncWait(whole->body().stream()->readToEndAsync());
            ADD_FAILURE() << "the body ended well";
        } catch (const platform::net::UrlError &error) {
            EXPECT_EQ(error.code(), platform::net::UrlError::Code::networkConnectionLost);
        }
    }
}

// Heads as the session hands them over, one task after another: each response has its own fields and whole body
// (declared length or not), and each task's received bytes are counted under its own server.
TEST(URLSessionHTTPClientDelegate, GivesEachTaskItsHeadBodyAndServer) {
    auto recording = std::make_shared<::testsupport::RecordingTelemetry>();
    auto telemetry = std::make_shared<HttpTelemetry>("URLSessionHTTPClient", recording);
    auto storage = std::make_shared<detail::Storage>();
    detail::SessionDelegate delegate(
        storage, telemetry, telemetry->loggerProvider()->getLogger("URLSessionHTTPClient"), nullptr);
    // |address| is the server's name as the metrics give it: the host, followed by the port unless
    // that is the scheme's default. So h.test and h.test:444 count as two servers.
    struct Case {
        const char *name;
        const char *url;
        std::optional<std::string> contentLength;
        std::vector<std::string> pieces;
        const char *address;
    };
    // The declared length is no more than a hint: with "100000" the body is still the 3 bytes
    // sent, and "12a" is passed over without an error. Servers alternate between rows, so a name
    // kept from an earlier task would show up in the counts.
    const Case kCases[] = {
        {"declared length in pieces", "https://h.test/a", "6", {"abc", "def"}, "h.test"},
        {"the same server", "https://h.test/b", std::nullopt, {"g"}, "h.test"},
        {"another server", "https://other.test:8443/c", "2", {"hi"}, "other.test:8443"},
        {"a length longer than sent", "https://other.test:8443/d", "100000", {"xy", "z"}, "other.test:8443"},
        {"a length that is not a number", "https://h.test/e", "12a", {"uv", "w"}, "h.test"},
        {"the first server again", "https://h.test:444/f", "1", {"q"}, "h.test:444"},
    };
    // One entry for each piece delivered, in order: nine over the six rows.
    std::vector<std::string> addresses;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        FakeTask task(c.url);
        platform::net::HttpUrlResponse head{
            *platform::foundation::Url::parse(c.url), 200, {{"X-Name", c.name}}, "HTTP/2"};
        if (c.contentLength) {
            head.headerFields.emplace_back("content-length", *c.contentLength);
        }
        std::string body;
        auto response = platform::async::syncWait([&]() -> platform::async::Task<std::shared_ptr<HTTPResponse>> {
            auto waiting =
                platform::async::withContinuation<std::shared_ptr<HTTPResponse>>([&](detail::ResponseContinuation w) {
                    {
                        std::lock_guard lock(storage->lock);
                        storage->connections[&task] = std::make_shared<detail::Connection>(nullptr, w, telemetry);
                    }
                    // Goes through the base interface, whose method takes the head by reference,
                    // as a session would call it. The test above uses the delegate's own method,
                    // which takes a pointer that may be null.
                    platform::net::UrlStreamDelegate &asSession = delegate;
                    asSession.didReceiveResponse(task, head);
                    for (const std::string &piece : c.pieces) {
                        body += piece;
                        addresses.push_back(c.address);
                        EXPECT_TRUE(delegate.didReceiveData(
                            task, std::span(reinterpret_cast<const std::uint8_t *>(piece.data()), piece.size())));
                    }
                    // Head, pieces and completion all fall into one turn, so the response is
                    // handed over with its body already complete.
                    delegate.didComplete(task, std::nullopt);
                    delegate.didFinishTurn();
                });
            co_return co_await waiting;
        }());
        EXPECT_EQ(response->headers().value("X-Name"), c.name);
        // An absent field gives an empty optional, which equals the row's missing length; a
        // declared one comes back as it was written, even when it is wrong.
        EXPECT_EQ(response->headers().value("content-length"), c.contentLength);
        EXPECT_EQ(platform::async::syncWait(response->data()), Data(body.begin(), body.end()));
    }
    const auto received = recording->valuesOf("wrenfold.client.http.bytes_received");
    // Checked before the loop, which uses the same index for both lists. Each piece is recorded as
    // a value of its own, not summed up per task.
    ASSERT_EQ(received.size(), addresses.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        ASSERT_TRUE(received[i].attributes);
        EXPECT_EQ(received[i].attributes->get(AttributeKey<std::string>("server.address")), addresses[i]) << i;
    }
}

} // namespace

namespace {

// One engine with |options| against one s_server of the private CA's localhost certificate.
struct TlsCase {
    const char *name;
    std::shared_ptr<clientruntime::URLSessionTLSOptions> options;
    bool requireClient;
    bool answered;
    std::string logLine;
};

TEST(URLSessionHTTPClientTls, AnswersTheServersTrustAndItsRequestForAnIdentityFromTheBundle) {
    using clientruntime::URLSessionTLSOptions;
    auto &resources = Resources::shared();
    // A missing anchor and absent options both fall back to the default trust store, which does
    // not know the private CA, so those requests fail. With the wrong password the server is still
    // trusted, but no client identity can be offered, and the server started with -Verify insists
    // on one.
    const TlsCase cases[] = {
        {"the private CA's anchor", std::make_shared<URLSessionTLSOptions>("ca"), false, true, ""},
        {"another CA's anchor",
         std::make_shared<URLSessionTLSOptions>("other"),
         false,
         false,
         "error Trust evaluation threw an error: The trust evaluation failed: unable to get local issuer certificate"},
        {"a missing anchor",
         std::make_shared<URLSessionTLSOptions>("missing"),
         false,
         false,
         "debug Certificate not found! Using default trust store."},
        {"no options",
         nullptr,
         false,
         false,
         "debug Either TLSOptions not set or missing values! Using default trust store."},
        {"an identity asked for", std::make_shared<URLSessionTLSOptions>("ca", "client", "secret"), true, true, ""},
        {"a wrong password",
         std::make_shared<URLSessionTLSOptions>("ca", "client", "wrong"),
         true,
         false,
         "error Error accessing keystore! Ensure keystore file exists and password is correct! Using default "
         "keystore."},
    };
    ::testsupport::OpenSslServer plain(
        {"-cert", resources.file("server.pem").string(), "-key", resources.file("server.key").string()});
    ::testsupport::OpenSslServer verifying(
        {"-cert",
         resources.file("server.pem").string(),
         "-key",
         resources.file("server.key").string(),
         "-Verify",
         "1",
         "-CAfile",
         resources.file("other.pem").string()});
    for (const TlsCase &c : cases) {
        SCOPED_TRACE(c.name);
        RecordedLog log;
        auto configuration = std::make_shared<clientruntime::HttpClientConfiguration>();
        configuration->setTlsConfiguration(c.options);
        clientruntime::URLSessionHTTPClient engine(configuration);
        // Both servers serve all the rows; only rows that ask for an identity go to the verifying
        // one.
        const auto port = static_cast<std::uint16_t>((c.requireClient ? verifying : plain).port());
        try {
            auto response =
                send(engine, request(clientruntime::HTTPMethodType::get, "/", clientruntime::ByteStream(), {}, port));
            EXPECT_TRUE(c.answered);
            const std::string page = text(platform::async::syncWait(response->data()));
            if (c.requireClient) {
                // The server's page tells whether a client certificate was presented, which proves
                // more than the bare fact of an answer.
                EXPECT_EQ(page.find("no client certificate available"), std::string::npos);
            }
        } catch (const platform::net::UrlError &error) {
            // Only a UrlError counts as the expected refusal; any other exception escapes and
            // fails the test.
            EXPECT_FALSE(c.answered) << error.description() << " " << error.detail();
        }
        // Checked after success and failure alike, because the same failed request can have
        // several causes and the log line tells which one it was.
        if (!std::string(c.logLine).empty()) {
            EXPECT_TRUE(log.has(c.logLine));
        }
    }
}

} // namespace
