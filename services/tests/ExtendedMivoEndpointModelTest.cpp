#include "services/models/ExtendedMivoEndpointModel.h"

#include "platform/foundation/JsonCoding.h"

#include <gtest/gtest.h>

namespace {

using services::ExtendedMivoEndpointModel;
using viewer::ViewerIpVersion;
using viewer::ViewerTransportType;
using Attributes = ExtendedMivoEndpointModel::Attributes;

ExtendedMivoEndpointModel model(const char *json) {
    return platform::foundation::decodeJson<ExtendedMivoEndpointModel>(json);
}

TEST(ExtendedMivoEndpointModel, ReadsKeysInAnyCaseAndWritesThemExactly) {
    auto m =
        model(R"({"transport":"udp","HOSTNAME":"h.example","port":"443","ADDITIONALendpointATTRIBUTES":{"a":null}})");
    EXPECT_EQ(m.Transport, "udp");
    EXPECT_EQ(m.Hostname, "h.example");
    EXPECT_EQ(m.Port, "443");
    EXPECT_EQ(
        platform::foundation::encodeJson(m),
        R"({"Transport":"udp","Hostname":"h.example","Port":"443","AdditionalEndpointAttributes":{"a":null}})");
    EXPECT_THROW((void)model(R"({"Port":443})"), platform::foundation::DecodingError);
    EXPECT_THROW((void)model(R"({"AdditionalEndpointAttributes":{"a":1}})"), platform::foundation::DecodingError);
    EXPECT_THROW((void)model(R"([])"), platform::foundation::DecodingError);
}

TEST(ExtendedMivoEndpointModel, ReadsPortsAsSixteenBitDecimals) {
    struct Case {
        std::optional<std::string> text;
        std::uint16_t want;
    };
    const Case cases[] = {
        {"443", 443},
        {"+443", 443},
        {"65535", 65535},
        {"65536", 0},
        {"70000", 0},
        {"-1", 0},
        {" 443", 0},
        {"44a", 0},
        {"", 0},
        {"+", 0},
        {std::nullopt, 0},
        {"99999999999999999999", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        EXPECT_EQ(ExtendedMivoEndpointModel::readPort(c.text), c.want);
    }
}

TEST(ExtendedMivoEndpointModel, PicksTransportAndIpVersionFromTheirTexts) {
    struct Case {
        std::optional<std::string> transport, ipVersion;
        ViewerTransportType wantTransport;
        ViewerIpVersion wantIp;
    };
    const Case cases[] = {
        {"UDP", "Ipv6", ViewerTransportType::Quic, ViewerIpVersion::Ipv6},
        {"uDp", "IPV6", ViewerTransportType::Quic, ViewerIpVersion::Ipv6},
        {"quic", "ipv6", ViewerTransportType::Quic, ViewerIpVersion::Ipv6},
        {"TCP", "IPv4", ViewerTransportType::WebSocket, ViewerIpVersion::Ipv4},
        {"WebSocket", "v6", ViewerTransportType::WebSocket, ViewerIpVersion::Ipv4},
        {"", "", ViewerTransportType::WebSocket, ViewerIpVersion::Ipv4},
        {std::nullopt, std::nullopt, ViewerTransportType::WebSocket, ViewerIpVersion::Ipv4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.transport.value_or("(absent)"));
        ExtendedMivoEndpointModel m;
        m.Transport = c.transport;
        m.IpVersion = c.ipVersion;
        EXPECT_EQ(m.toViewerProbeEndpoint().transport, c.wantTransport);
        EXPECT_EQ(m.toViewerProbeEndpoint().ipVersion, c.wantIp);
        EXPECT_EQ(m.toViewerConnectionEndpoint(std::nullopt, std::nullopt).transport, c.wantTransport);
        EXPECT_EQ(m.toViewerConnectionEndpoint(std::nullopt, std::nullopt).ipVersion, c.wantIp);
    }
}

TEST(ExtendedMivoEndpointModel, ProbesAndConnectsToTheHostAndPortOfItsTransport) {
    ExtendedMivoEndpointModel ws(
        "TCP", "h.example", "443", "   ", "0", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    auto probe = ws.toViewerProbeEndpoint();
    EXPECT_EQ(probe.host, "h.example");
    EXPECT_EQ(probe.port, 443);
    auto connection = ws.toViewerConnectionEndpoint("s-1", "tok");
    EXPECT_EQ(connection.host, "h.example");
    EXPECT_EQ(connection.port, 443);
    EXPECT_EQ(connection.webPort, 443);

    ws.TcpHostname = "t.example";
    ws.TcpPort = "8443";
    EXPECT_EQ(ws.toViewerProbeEndpoint().host, "t.example");
    EXPECT_EQ(ws.toViewerProbeEndpoint().port, 8443);

    ExtendedMivoEndpointModel quic(
        "QUIC", "q.example", "443", "t.example", "8443", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(quic.toViewerProbeEndpoint().host, "q.example");
    EXPECT_EQ(quic.toViewerProbeEndpoint().port, 443);
    auto q = quic.toViewerConnectionEndpoint(std::nullopt, std::nullopt);
    EXPECT_EQ(q.host, "q.example");
    EXPECT_EQ(q.port, 443);
    EXPECT_EQ(q.webPort, 8443);
}

TEST(ExtendedMivoEndpointModel, ConnectsThroughAZentroGatewayWhenItHasAConduit) {
    ExtendedMivoEndpointModel m(
        "QUIC",
        "q.example",
        "443",
        std::nullopt,
        std::nullopt,
        std::nullopt,
        "gw-token",
        std::nullopt,
        Attributes{{"zentroconduitid", std::nullopt}, {"ROUTINGPATH", "/r"}});
    auto e = m.toViewerConnectionEndpoint("s-1", "session-token");
    EXPECT_TRUE(e.isZentroGateway);
    EXPECT_EQ(e.sessionID, "");
    EXPECT_EQ(e.webUrlPath, "");
    EXPECT_EQ(e.extensionData, "gw-token");
    EXPECT_EQ(e.authToken, "session-token");

    m.AdditionalEndpointAttributes = Attributes{{"ZentroConduitId", "conduit-1"}};
    m.GatewayAuthToken.reset();
    auto withId = m.toViewerConnectionEndpoint("s-1", std::nullopt);
    EXPECT_EQ(withId.sessionID, "conduit-1");
    EXPECT_EQ(withId.extensionData, "");
    EXPECT_EQ(withId.authToken, "");
}

TEST(ExtendedMivoEndpointModel, CarriesTheRoutingPathAndItsBase64WithoutAConduit) {
    struct Case {
        const char *name;
        Attributes attributes;
        std::string wantPath, wantExtension, wantToken;
    };
    const Case cases[] = {
        {"three characters", {{"routingPath", "abc"}}, "abc", "YWJj", "fallback"},
        {"only spaces", {{"routingPath", "   "}}, "   ", "", "fallback"},
        {"null path", {{"routingPath", std::nullopt}}, "", "", "fallback"},
        {"attribute token wins", {{"AuthToken", "own"}}, "", "", "own"},
        {"null attribute token does not", {{"authToken", std::nullopt}}, "", "", "fallback"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExtendedMivoEndpointModel m(
            "TCP", "h", "1", std::nullopt, std::nullopt, std::nullopt, "gw", std::nullopt, c.attributes);
        auto e = m.toViewerConnectionEndpoint("s-1", "fallback");
        EXPECT_FALSE(e.isZentroGateway);
        EXPECT_EQ(e.sessionID, "s-1");
        EXPECT_EQ(e.webUrlPath, c.wantPath);
        EXPECT_EQ(e.extensionData, c.wantExtension);
        EXPECT_EQ(e.authToken, c.wantToken);
    }
}

TEST(ExtendedMivoEndpointModel, CopiesAreIndependent) {
    ExtendedMivoEndpointModel m(
        "QUIC", "h", "1", std::nullopt, std::nullopt, "ZENTRO", "gw", std::nullopt, Attributes{{"k", "v"}});
    auto copy = m.clone();
    EXPECT_TRUE(copy == m);
    copy.AdditionalEndpointAttributes->at("k") = "changed";
    EXPECT_EQ(m.AdditionalEndpointAttributes->at("k"), "v");
    (void)m.description();
    EXPECT_EQ(m.GatewayAuthToken, "gw");
}

} // namespace
