/*
 * Checks the parser that turns gateway and QUIC URLs into the data needed before a session, and
 * that validates or converts lists of extended endpoints. Most tests are tables of named rows run
 * through one parser, with the row's name attached to failures. The single-endpoint methods report
 * problems by throwing an error that names the faulty part, while list conversion drops the faulty
 * entry and logs a warning. Secrets are placed in the inputs on purpose so that masked texts can
 * be searched for them.
 */
#include "services/QuorvelEndpointParser.h"
#include "services/QuorvelEndpointParserError.h"

#include "platform/foundation/StringExtensions.h"
#include "platform/logging/LogManager.h"
#include "platform/logging/LoggingSystem.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

namespace servicestest::endpointparser {

using platform::foundation::Url;
using services::ExtendedMivoEndpointModel;
using services::PreSessionData;
using services::QuorvelEndpointParser;
using services::QuorvelEndpointParserError;
using services::TransportType;

TEST(QuorvelEndpointParser, WebUrlPathDropsOnlyAWholeLastWsSegment) {
    struct Case {
        const char *url; // nullptr: no URL
        const char *want;
    };
    // The last segment equal to "ws" is removed wherever it stands: "x/ws/y" becomes "x/y". Just
    // one is removed, so "ws/x/ws" becomes "ws/x". Segments that merely contain the letters, such
    // as "wsb", "aws" or "wss", stay, and slashes at either end are dropped.
    const Case cases[] = {
        {nullptr, ""},
        {"wss://gw.example/", ""},
        {"wss://gw.example", ""},
        {"wss://gw.example/ws", ""},
        {"wss://gw.example/gateway/abc/ws", "gateway/abc"},
        {"wss://gw.example/a/wsb/x", "a/wsb/x"},
        {"wss://gw.example/wsx/ws", "wsx"},
        {"wss://gw.example/ws/x/ws", "ws/x"},
        {"wss://gw.example/x/ws/y", "x/y"},
        {"wss://gw.example/a/ws/", "a"},
        {"wss://gw.example/aws", "aws"},
        {"wss://gw.example/wss", "wss"},
        {"wss://gw.example//a//", "a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url == nullptr ? "no URL" : c.url);
        // Stays empty for the row without a URL, which has to give an empty path and not an error.
        std::optional<Url> url;
        if (c.url != nullptr) {
            url = Url::parse(c.url);
            ASSERT_TRUE(url);
        }
        EXPECT_EQ(QuorvelEndpointParser::getWebUrlPath(url), c.want);
    }
}

TEST(QuorvelEndpointParser, PreSessionDataComesFromTheChosenUrlAndTheWebSocketUrl) {
    // The port belongs to the URL chosen by the transport, the web port and web path to the
    // web-socket URL. With TCP both come from the same URL; with UDP they can differ.
    struct Want {
        std::string host;
        std::uint16_t port;
        std::uint16_t webPort;
        std::string webUrlPath;
        std::string sessionID;
        std::string authToken;
        std::string extensionPath; // base64 of it is the extension data; empty: none
    };
    struct Case {
        const char *name;
        std::string endPoint;
        TransportType transport;
        std::string quicEndpoint;
        Want want;
    };
    const std::string query = "?sessionId=s1&KalvorAuthToken=t1";
    // In the UDP row the QUIC URL supplies host, port 8443, session "s1", token and the extension
    // path "q", while the web-socket URL supplies only web port 443 and path "mivo"; its own
    // "sessionId=other" is ignored. A URL without a port gives 443. The authentication token is
    // the whole query and not just its token item, but it becomes empty when that item is empty or
    // blank; "%20" counts as blank once decoded.
    const Case cases[] = {
        {"tcp without ports",
         "wss://gw.example/gateway/abc/ws" + query,
         TransportType::TCP,
         "",
         {"gw.example", 443, 443, "gateway/abc", "s1", "sessionId=s1&KalvorAuthToken=t1", "gateway/abc"}},
        {"tcp with a web port",
         "wss://gw.example:8444/ws" + query,
         TransportType::TCP,
         "",
         {"gw.example", 8444, 8444, "", "s1", "sessionId=s1&KalvorAuthToken=t1", ""}},
        {"udp port of its own",
         "wss://gw.example/mivo/ws?sessionId=other",
         TransportType::UDP,
         "https://quic.example:8443/q/ws" + query,
         {"quic.example", 8443, 443, "mivo", "s1", "sessionId=s1&KalvorAuthToken=t1", "q"}},
        {"segment that only starts with ws",
         "wss://gw.example/a/wsb/x" + query,
         TransportType::TCP,
         "",
         {"gw.example", 443, 443, "a/wsb/x", "s1", "sessionId=s1&KalvorAuthToken=t1", "a/wsb/x"}},
        {"empty token",
         "wss://gw.example/ws?sessionId=s1&KalvorAuthToken=",
         TransportType::TCP,
         "",
         {"gw.example", 443, 443, "", "s1", "", ""}},
        {"blank token",
         "wss://gw.example/ws?sessionId=s1&KalvorAuthToken=%20",
         TransportType::TCP,
         "",
         {"gw.example", 443, 443, "", "s1", "", ""}},
    };
    QuorvelEndpointParser parser;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PreSessionData data = parser.parsePreSessionData(c.endPoint, c.transport, c.quicEndpoint);
        EXPECT_EQ(data.sourceEndPoint, c.endPoint);
        EXPECT_EQ(data.sourceQuicEndpoint, c.quicEndpoint);
        EXPECT_EQ(data.transport, c.transport);
        EXPECT_EQ(data.host, c.want.host);
        EXPECT_EQ(data.port, c.want.port);
        EXPECT_EQ(data.webPort, c.want.webPort);
        EXPECT_EQ(data.webUrlPath, c.want.webUrlPath);
        EXPECT_EQ(data.sessionID, c.want.sessionID);
        EXPECT_EQ(data.authToken, c.want.authToken);
        // An empty path must give empty extension data, and a path is expected in base64 without
        // the removed "ws" segment.
        EXPECT_EQ(
            data.extensionData,
            c.want.extensionPath.empty() ? "" : platform::foundation::toBase64(c.want.extensionPath));
        EXPECT_FALSE(data.startSeamless);
    }
}

TEST(QuorvelEndpointParser, PreSessionDataFailsWithTheNameOfWhatIsWrong) {
    using Case_ = QuorvelEndpointParserError::Case;
    // A table row; Case_ above is the error's own enumeration, named differently because this
    // local struct is also called Case.
    struct Case {
        const char *name;
        std::string endPoint;
        TransportType transport;
        std::string quicEndpoint;
        Case_ errorCase;
        const char *property;
    };
    // The token has a recognisable value so that the check on the masked description can look for
    // it.
    const std::string query = "?sessionId=s1&KalvorAuthToken=secret-token";
    // The property names which input failed. A port above 65535 makes the whole URL invalid, so it
    // is reported as "url" or "webSocketUrl" and not as a port. Query names are matched with their
    // case, and "sessionId" without "=" counts as not found, unlike the empty token value accepted
    // in the test above.
    const Case cases[] = {
        {"udp reads only the QUIC URL's query",
         "wss://gw.example/ws" + query,
         TransportType::UDP,
         "https://quic.example/?KalvorAuthToken=secret-token",
         Case_::notFound,
         "sessionId"},
        {"tcp source that is no URL",
         "wss://gw example/ws" + query,
         TransportType::TCP,
         "",
         Case_::invalidInput,
         "url"},
        {"udp web-socket URL that is no URL",
         "wss://gw example/ws" + query,
         TransportType::UDP,
         "https://quic.example/" + query,
         Case_::invalidInput,
         "webSocketUrl"},
        {"no host", "wss:///ws" + query, TransportType::TCP, "", Case_::invalidInput, "endpoint host"},
        {"port beyond 16 bits",
         "wss://gw.example:65536/ws" + query,
         TransportType::TCP,
         "",
         Case_::invalidInput,
         "url"},
        {"web port beyond 16 bits",
         "wss://gw.example:70000/ws" + query,
         TransportType::UDP,
         "https://quic.example/" + query,
         Case_::invalidInput,
         "webSocketUrl"},
        {"no token item",
         "wss://gw.example/ws?sessionId=s1",
         TransportType::TCP,
         "",
         Case_::notFound,
         "KalvorAuthToken"},
        {"session id in another case",
         "wss://gw.example/ws?SessionId=s1&KalvorAuthToken=secret-token",
         TransportType::TCP,
         "",
         Case_::notFound,
         "sessionId"},
        {"session id without value",
         "wss://gw.example/ws?sessionId&KalvorAuthToken=secret-token",
         TransportType::TCP,
         "",
         Case_::notFound,
         "sessionId"},
    };
    QuorvelEndpointParser parser;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)parser.parsePreSessionData(c.endPoint, c.transport, c.quicEndpoint);
            // Reached only when nothing was thrown; without it a row that parses by mistake would
            // pass unnoticed.
            ADD_FAILURE() << "parsed";
        } catch (const QuorvelEndpointParserError &e) {
            EXPECT_EQ(e.errorCase(), c.errorCase);
            EXPECT_EQ(e.detail(), c.property);
            // The error carries the original inputs unchanged, which is why it offers a masked
            // description beside the plain one.
            EXPECT_EQ(e.endPoint(), c.endPoint);
            EXPECT_EQ(e.quicEndpoint(), c.quicEndpoint);
            EXPECT_EQ(e.transportType(), c.transport);
            EXPECT_NE(e.description().find(c.property), std::string::npos) << e.description();
            EXPECT_EQ(e.maskedDescription().find("secret-token"), std::string::npos) << e.maskedDescription();
        }
    }
}

TEST(QuorvelEndpointParser, EndpointsNeedTransportHostPortAndIpVersion) {
    struct Case {
        const char *name;
        ExtendedMivoEndpointModel endpoint;
        const char *message; // empty: valid
    };
    // Sets only the fields this table varies, in the order transport, host, port, TCP host, TCP
    // port, IP version; the model's other members keep their defaults.
    auto endpoint = [](std::optional<std::string> transport,
                       std::optional<std::string> host,
                       std::optional<std::string> port,
                       std::optional<std::string> tcpHost,
                       std::optional<std::string> tcpPort,
                       std::optional<std::string> ipVersion) {
        ExtendedMivoEndpointModel e;
        e.Transport = std::move(transport);
        e.Hostname = std::move(host);
        e.Port = std::move(port);
        e.TcpHostname = std::move(tcpHost);
        e.TcpPort = std::move(tcpPort);
        e.IpVersion = std::move(ipVersion);
        return e;
    };
    // All gaps are collected into one message in a fixed order, one line each, instead of stopping
    // at the first. Presence is all that is tested, so "not a port" passes. The TCP host and port
    // may stand in for the plain ones, but a blank " " or an empty text counts as missing and
    // can't.
    const Case cases[] = {
        {"complete", endpoint("UDP", "h", "443", {}, {}, "Ipv4"), ""},
        {"tcp host and port stand in", endpoint("TCP", {}, {}, "t", "8443", "Ipv6"), ""},
        {"only presence counts", endpoint("carrier pigeon", "h", "not a port", {}, {}, "x"), ""},
        {"nothing",
         endpoint({}, {}, {}, {}, {}, {}),
         "Transport is required.\nHost is required\nPort is required\nIpVersion is required\n"},
        {"no host and no ip version",
         endpoint("UDP", {}, "443", " ", {}, {}),
         "Host is required\nIpVersion is required\n"},
        {"blank transport", endpoint(" \n", "h", "443", {}, {}, "Ipv4"), "Transport is required.\n"},
        {"empty ports", endpoint("UDP", "h", "", {}, "", "Ipv4"), "Port is required\n"},
    };
    QuorvelEndpointParser parser;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.message).empty()) {
            // A valid endpoint comes back converted, so validation must give the same result as
            // converting directly with the same fallback identifier and token.
            EXPECT_EQ(
                parser.validateEndpoint(c.endpoint, "fallback-id", "fallback-token"),
                c.endpoint.toViewerConnectionEndpoint("fallback-id", "fallback-token"));
            continue;
        }
        try {
            (void)parser.validateEndpoint(c.endpoint, std::nullopt, std::nullopt);
            ADD_FAILURE() << "valid";
        } catch (const QuorvelEndpointParserError &e) {
            EXPECT_EQ(e.errorCase(), QuorvelEndpointParserError::Case::invalidEndpoint);
            EXPECT_EQ(e.detail(), c.message);
        }
    }
}

TEST(QuorvelEndpointParser, ConversionLeavesOutIncompleteEndpointsWithOneMaskedWarningEach) {
    auto handler = std::make_shared<::testsupport::RecordingHandler>();
    // The logging setup is shared by the whole process. It is reset before bootstrapping so that
    // the recording handler takes effect, and again at the end so that later tests don't log into
    // this one's handler.
    platform::logging::LogManager::resetForTesting();
    platform::logging::LoggingSystem::bootstrap([handler](const std::string &) { return handler; });

    ExtendedMivoEndpointModel first("UDP", "first.example", "443", {}, {}, {}, {}, "Ipv4", {});
    // An empty host with no TCP host makes this entry invalid, and it carries a secret that must
    // not reach the log. It stands between two valid entries so that the test also shows
    // conversion going on after a failure.
    ExtendedMivoEndpointModel incomplete("UDP", "", "443", {}, {}, {}, "gateway-secret", "Ipv4", {});
    ExtendedMivoEndpointModel third("TCP", "third.example", "8443", {}, {}, {}, {}, "Ipv6", {});
    QuorvelEndpointParser parser;
    auto converted = parser.convertEndpoints({first, incomplete, third}, "id", "token");
    ASSERT_EQ(converted.size(), 2u);
    EXPECT_EQ(converted[0].host, "first.example");
    EXPECT_EQ(converted[1].host, "third.example");
    EXPECT_TRUE(parser.convertEndpoints({}, "id", "token").empty());

    std::vector<std::string> warnings;
    for (const auto &entry : handler->entries()) {
        // Other levels are passed over, so extra debug or info lines don't affect the count.
        if (entry.level == platform::logging::Level::warning) {
            warnings.push_back(entry.message);
        }
    }
    // One incomplete entry gives one warning; the two valid ones and the empty list add none.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Mivo Endpoint: ")) << warnings[0];
    EXPECT_NE(warnings[0].find(" is ignored because it is not valid. Error: "), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("Host is required"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find("gateway-secret"), std::string::npos) << warnings[0];
    platform::logging::LogManager::resetForTesting();
}

} // namespace servicestest::endpointparser
