// HTTP/2 connections from a connection manager (TLS, ALPN "h2") to an nghttpd that prints every frame it receives:
// settings and their acknowledgement, pings, GOAWAY, stream resets and manual body writes with their errors.
#include "support/NetworkTestSupport.h"

#include "runtimekit/HTTP2ClientConnection.h"
#include "runtimekit/HTTP2Stream.h"
#include "runtimekit/TLSConnectionOptions.h"
#include "runtimekit/TLSContext.h"
#include "runtimekit/TLSContextOptions.h"

#include <tazu/common/error.h>
#include <tazu/http/http.h>

namespace runtimekit {
namespace {

using testsupport::await;
using testsupport::errorCodeOf;
using testsupport::Exchange;
using testsupport::http2Request;
using testsupport::kWait;
using testsupport::textBytes;

// nghttpd over TLS, verbose: its output names every frame it receives. Once per test process.
httptest::Nghttpd &verboseNghttpd() {
    static httptest::Nghttpd server(true, {"-v"});
    return server;
}

bool nghttpdSaw(const std::string &text) {
    return iotest::Signal::waitFor(
        [&] { return verboseNghttpd().process->text().find(text) != std::string::npos; }, kWait);
}

class HTTP2Connections : public testsupport::Network {
protected:
    void SetUp() override {
        Network::SetUp();
        ASSERT_TRUE(httptest::pki().ok);
        ASSERT_NE(verboseNghttpd().port, 0u);
        auto contextOptions = TLSContextOptions::makeDefault();
        contextOptions->overrideDefaultTrustStore(std::nullopt, httptest::pki().path("root.pem"));
        contextOptions->setAlpnList({"h2"});
        HTTPClientConnectionOptions options = connectionOptions(verboseNghttpd().port);
        options.tlsOptions = TLSConnectionOptions{
            std::make_shared<TLSContext>(*contextOptions, TLSMode::client), std::nullopt, "localhost"};
        manager = HTTPClientConnectionManager::make(options);
    }
    void TearDown() override {
        manager.reset();
        Network::TearDown();
    }

    // A connection of its own: the tests that end one do not hand it to the next.
    std::shared_ptr<HTTP2ClientConnection> connection() {
        auto connection = std::dynamic_pointer_cast<HTTP2ClientConnection>(await(manager->acquireConnection()));
        EXPECT_NE(connection, nullptr);
        return connection;
    }

    std::shared_ptr<HTTP2Stream> makeRequest(
        HTTP2ClientConnection &on,
        const std::shared_ptr<Exchange> &exchange,
        const std::string &method,
        const std::string &path,
        bool manualWrites) {
        return std::dynamic_pointer_cast<HTTP2Stream>(
            on.makeRequest(exchange->options(http2Request(method, path, "https"), manualWrites)));
    }

    std::shared_ptr<HTTPClientConnectionManager> manager;
};

TEST_F(HTTP2Connections, SettingsAreSentAsListedAndAcknowledged) {
    std::shared_ptr<HTTP2ClientConnection> connection = this->connection();
    HTTP2Settings settings;
    settings.enablePush = false;
    settings.maxFrameSize = 16384;
    await(connection->updateSetting(settings));
    EXPECT_TRUE(nghttpdSaw("(niv=2)\n          [SETTINGS_ENABLE_PUSH(0x02):0]\n"
                           "          [SETTINGS_MAX_FRAME_SIZE(0x05):16384]\n"));
    // Nothing to change still asks for an acknowledgement.
    await(connection->updateSetting(HTTP2Settings{}));
}

TEST_F(HTTP2Connections, APingOfNoBytesSendsEightZeroBytesAndOnlyEightBytesGoAsTheyAre) {
    std::shared_ptr<HTTP2ClientConnection> connection = this->connection();
    EXPECT_GT(await(connection->sendPing()), 0u);
    EXPECT_TRUE(nghttpdSaw("(opaque_data=0000000000000000)"));
    EXPECT_GT(await(connection->sendPing(textBytes("quorvel!"))), 0u);
    EXPECT_TRUE(nghttpdSaw("(opaque_data=71756f7276656c21)"));
    EXPECT_EQ(errorCodeOf(connection->sendPing(textBytes("four"))), TAZU_ERROR_INVALID_ARGUMENT);
}

TEST_F(HTTP2Connections, GoAwayGoesWithItsErrorAndDebugDataAndEndsTheConnectionsWork) {
    std::shared_ptr<HTTP2ClientConnection> connection = this->connection();
    // Allowing more streams with an error is odd but sent all the same.
    connection->sendGoAway(HTTP2Error::enhanceYourCalm, true, textBytes("calm down"));
    EXPECT_TRUE(
        nghttpdSaw("(last_stream_id=2147483647, error_code=ENHANCE_YOUR_CALM(0x0b), opaque_data(9)=[calm down])"));
    // The peer closes the connection: what is asked of it now fails, at once or when it closes.
    int code = errorCodeOf(connection->updateSetting(HTTP2Settings{}));
    EXPECT_TRUE(code == TAZU_ERROR_INVALID_STATE || code == TAZU_ERROR_HTTP_CONNECTION_CLOSED) << CRTError(code).name;
}

TEST_F(HTTP2Connections, AResetNeedsAnActiveStreamAndASecondOneDoesNothing) {
    std::shared_ptr<HTTP2ClientConnection> connection = this->connection();
    auto exchange = Exchange::make();
    // A POST whose body never ends stays open at the peer.
    auto stream = makeRequest(*connection, exchange, "POST", "/size-1", true);
    EXPECT_EQ(errorCodeOf([&] { stream->resetStream(HTTP2Error::cancel); }), TAZU_ERROR_INVALID_STATE);
    stream->activate();
    stream->resetStream(HTTP2Error::cancel);
    EXPECT_EQ(errorCodeOf([&] { stream->resetStream(HTTP2Error::internalError); }), 0);
    ASSERT_TRUE(exchange->wait());
    EXPECT_EQ(exchange->events(), (std::vector<std::string>{"failed TAZU_ERROR_HTTP_RST_STREAM_SENT"}));
    EXPECT_TRUE(nghttpdSaw("(error_code=CANCEL(0x08))"));
    EXPECT_EQ(verboseNghttpd().process->text().find("(error_code=INTERNAL_ERROR(0x02))"), std::string::npos);
    EXPECT_EQ(errorCodeOf([&] { stream->resetStream(HTTP2Error::cancel); }), 0) << "on a completed stream";
}

TEST_F(HTTP2Connections, ManualWritesCarryTheBodyAndAreRefusedOutsideTheirTime) {
    std::shared_ptr<HTTP2ClientConnection> connection = this->connection();
    auto exchange = Exchange::make();
    auto stream = makeRequest(*connection, exchange, "POST", "/size-1", true);
    EXPECT_EQ(errorCodeOf(stream->writeChunk(textBytes("early"), false)), TAZU_ERROR_HTTP_STREAM_NOT_ACTIVATED);
    stream->activate();
    await(stream->writeChunk(textBytes("hello "), false));
    await(stream->writeChunk({}, false));
    await(stream->writeChunk(textBytes("world"), true));
    // nghttpd may have answered, completing the stream, by the time this write is made: either refusal is right.
    const int late = errorCodeOf(stream->writeChunk(textBytes("late"), false));
    EXPECT_TRUE(late == TAZU_ERROR_HTTP_MANUAL_WRITE_HAS_COMPLETED || late == TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED)
        << CRTError(late).name;
    ASSERT_TRUE(exchange->wait());
    EXPECT_EQ(errorCodeOf(stream->writeChunk(textBytes("later"), false)), TAZU_ERROR_HTTP_STREAM_HAS_COMPLETED);
    EXPECT_EQ(exchange->error(), 0);
    EXPECT_EQ(exchange->body(), "hello world") << "nghttpd echoes what was uploaded";

    auto automatic = Exchange::make();
    auto notManual = makeRequest(*connection, automatic, "GET", "/size-1", false);
    notManual->activate();
    EXPECT_EQ(errorCodeOf(notManual->writeChunk(textBytes("x"), true)), TAZU_ERROR_HTTP_MANUAL_WRITE_NOT_ENABLED);
    ASSERT_TRUE(automatic->wait());

    // An empty write that ends the stream ends the body.
    auto emptyBody = Exchange::make();
    auto empty = makeRequest(*connection, emptyBody, "POST", "/size-1", true);
    empty->activate();
    await(empty->writeChunk({}, true));
    ASSERT_TRUE(emptyBody->wait());
    EXPECT_EQ(emptyBody->events(), (std::vector<std::string>{"response 200", "complete 200"}));
}

TEST_F(HTTP2Connections, AHeaderValueHoldingCrLfIsNeverSent) {
    std::shared_ptr<HTTP2ClientConnection> connection = this->connection();
    auto exchange = Exchange::make();
    auto request = http2Request("GET", "/size-1", "https", {{"x-value", "ok\r\nx-injected: yes"}});
    EXPECT_EQ(
        errorCodeOf([&] { (void)connection->makeRequest(exchange->options(request)); }),
        TAZU_ERROR_HTTP_INVALID_HEADER_VALUE);
    EXPECT_EQ(exchange.use_count(), 1);
    EXPECT_EQ(verboseNghttpd().process->text().find("x-injected"), std::string::npos);
}

} // namespace
} // namespace runtimekit
