// The PCoIP library against the simulator's instance over loopback TLS: the websocket transport, the instance's
// "/pcoip" and the library, each written from docs/remoting-protocol.md, meeting for real; also through the system's
// proxy (tinyproxy).
#include "platform/pcoip/pcoip_client.h"

#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/pcoip/testing/LibraryReports.h"
#include "platform/remoting/TransportFactory.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/testing/Simulator.h"
#include "platform/testing/Tinyproxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace platform::pcoip::testsupport;
using platform::foundation::Value;
using testsupport::Simulator;

constexpr auto kWait = std::chrono::seconds(10);
const std::string kSession = "sim-session";
const std::string kTag = "sim-connection-tag";

Simulator &sim() {
    return Simulator::shared();
}

std::shared_ptr<platform::remoting::TransportConnector> webSocket() {
    static platform::remoting::TransportFactory factory;
    static auto connector = platform::remoting::WebSocketConnector::registerWith(factory);
    return connector;
}

Value post(const std::string &route, const std::string &json) {
    return sim().control("POST", route, platform::foundation::readJson(json));
}

// The library initialised to trust the simulator's CA, its callbacks on |reports|, connected over websockets; exits
// at the end.
struct LibraryOnInstance : ::testing::Test {
    void SetUp() override {
        sim().reset();
        platform::pcoip::setTransportConnector(webSocket());
        sPCOIP_CLIENT_INIT_PARAMS init{};
        init.version = 1;
        copyText(init.ca_file, sizeof init.ca_file, sim().caFile().string());
        ASSERT_EQ(pcoip_client_init(&init), PCOIP_SUCCESS);
        ASSERT_TRUE(registerReports(reports));
    }
    void TearDown() override {
        pcoip_client_exit();
        platform::pcoip::setTransportConnector(nullptr);
    }

    static sPCOIP_CLIENT_CONNECT_PARAMS
    params(const std::string &host = "localhost", const std::string &sni = "", const std::string &tag = kTag) {
        sPCOIP_CLIENT_CONNECT_PARAMS p{};
        copyText(p.ip, sizeof p.ip, "127.0.0.1");
        copyText(p.host, sizeof p.host, host);
        copyText(p.sni, sizeof p.sni, sni);
        copyText(p.port, sizeof p.port, std::to_string(sim().port()));
        copyText(p.session_id, sizeof p.session_id, kSession);
        copyText(p.connection_tag, sizeof p.connection_tag, tag);
        return p;
    }

    // Connects and waits for the connected state.
    void connect() {
        auto p = params();
        ASSERT_EQ(pcoip_client_connect(&p, &options, &extras, 1), PCOIP_SUCCESS);
        ASSERT_TRUE(reports.waitFor("state 1 0", kWait));
    }

    Reports reports;
    sPCOIP_CLIENT_CONNECT_OPTIONS options{};
    sPCOIP_CLIENT_CONNECT_EXTRAS extras{};
};

TEST_F(LibraryOnInstance, ConnectsByAddressAndChecksTheCertificateAgainstTheServerName) {
    struct Case {
        const char *name;
        std::string host;
        std::string sni;
        std::string tag;
        const char *end; // the last state, once disconnected
    };
    const Case cases[] = {
        {"the server name, not the host", "elsewhere.invalid", "localhost", kTag, "state 0 259"},
        {"the host without a server name", "localhost", "", kTag, "state 0 259"},
        {"a server name the certificate does not hold", "localhost", "other.invalid", kTag, "state 0 513"},
        {"a connection tag the instance does not know", "localhost", "", "someone-elses-tag", "state 0 1029"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        auto p = params(c.host, c.sni, c.tag);
        ASSERT_EQ(pcoip_client_connect(&p, &options, &extras, 1), PCOIP_SUCCESS);
        if (std::string(c.end) == "state 0 259") {
            // It connects; the client closes it.
            ASSERT_TRUE(reports.waitFor("state 1 0", kWait));
            ASSERT_EQ(pcoip_client_disconnect(), PCOIP_SUCCESS);
        }
        ASSERT_TRUE(reports.waitForCount("state 0", 1, kWait));
        EXPECT_EQ(reports.starting("state 1").size(), std::string(c.end) == "state 0 259" ? 1u : 0u);
        EXPECT_EQ(reports.starting("state 0"), std::vector<std::string>{c.end});
    }
    const auto log = sim().control("GET", "instance/log", Value());
    std::vector<bool> accepted;
    for (const Value &hello : *log.find("hellos")->ifArray()) {
        EXPECT_EQ(*hello.find("protocol")->ifInteger(), 2);
        accepted.push_back(*hello.find("tokenAccepted")->ifBool());
    }
    EXPECT_EQ(accepted, (std::vector<bool>{true, true, false})) << "a refused certificate sends no hello";
}

// The library takes no proxy of its caller: it reaches the host as the system's settings say (GIO's resolver of the
// environment here, chosen before anything in this suite's process asks GIO).
struct LibraryThroughTheSystemsProxy : LibraryOnInstance {};

TEST_F(LibraryThroughTheSystemsProxy, TunnelsToTheHostThroughIt) {
    ::setenv("GIO_USE_PROXY_RESOLVER", "libproxy", 1);
    testsupport::Tinyproxy proxy;
    ASSERT_NE(proxy.port(), 0);
    ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    ::unsetenv("no_proxy");
    // Asked for the host's name, the tunnel goes to the address the library connects to.
    connect();
    ::unsetenv("https_proxy");
    EXPECT_EQ(proxy.connects("127.0.0.1:" + std::to_string(sim().port())), 1u) << proxy.log();
    ASSERT_EQ(pcoip_client_disconnect(), PCOIP_SUCCESS);
    ASSERT_TRUE(reports.waitForCount("state 0", 1, kWait));
}

TEST_F(LibraryOnInstance, ReportsTheInstancesConnectionTroubleAndEndsWithItsCause) {
    struct Row {
        std::int64_t reason; // the instance's
        ePCOIP_DISCONNECT_CAUSE cause;
    };
    for (const Row &row : {Row{0x105, 0x105}, Row{0x406, 0x406}, Row{9, PCOIP_DISCONNECT_CAUSE_IDLE_TIMEOUT}}) {
        SCOPED_TRACE(row.reason);
        reports.clear();
        connect();
        (void)post("instance/pcoip/state", R"({"states": ["congested", "reconnecting", "connected"]})");
        ASSERT_TRUE(reports.waitForCount("state", 4, kWait));
        (void)post("instance/disconnect", R"({"reason": )" + std::to_string(row.reason) + "}");
        const std::string end = "state 0 " + std::to_string(row.cause);
        ASSERT_TRUE(reports.waitFor(end, kWait));
        EXPECT_EQ(
            reports.starting("state"),
            (std::vector<std::string>{"state 1 0", "state 2 0", "state 3 0", "state 1 0", "state 4 0", end}));
    }
}

// The instance's moving pattern at column |x| of a row below the counter, in a frame: blue, green, red, 0.
std::array<std::byte, 4> patternPixel(std::uint32_t sequence, std::uint32_t x) {
    const std::uint32_t at = x + (sequence * 4) % 256;
    const auto v = static_cast<unsigned char>((at * 3) & 0xFF);
    return {
        std::byte(v),
        std::byte(static_cast<unsigned char>(255 - v)),
        std::byte(static_cast<unsigned char>((at >> 2) & 0xFF)),
        std::byte{0}};
}

TEST_F(LibraryOnInstance, DrawsTheInstancesPatternIntoTwoLentBuffersFrameAfterFrame) {
    connect();
    std::array<sPCOIP_CLIENT_DISPLAY_SETTING, 2> settings{};
    settings[0].topology = {320, 0, 256, 64, PCOIP_DISPLAY_ROTATION_0, 0};
    settings[1].topology = {0, 0, 320, 130, PCOIP_DISPLAY_ROTATION_0, 0};
    ASSERT_EQ(pcoip_client_display_topology_request(2, settings.data(), 1, 1), PCOIP_SUCCESS);
    ASSERT_TRUE(reports.waitFor("topology 2 320,0,256x64,r0 0,0,320x130,r0", kWait));
    const auto log = sim().control("GET", "instance/log", Value());
    for (const Value &e : *log.find("events")->ifArray()) {
        if (*e.find("event")->ifString() == "layout") {
            const auto &heads = *e.find("requested")->ifArray();
            ASSERT_EQ(heads.size(), 2u);
            EXPECT_EQ(*heads[0].find("primary")->ifInteger(), 0);
            EXPECT_EQ(*heads[1].find("primary")->ifInteger(), 1);
        }
    }

    std::vector<std::byte> first(256 * 64 * 4), second(320 * 130 * 4);
    ASSERT_EQ(pcoip_client_display_buffer_set(0, first.data(), 256, 64, 0, onRefresh, &reports), PCOIP_SUCCESS);
    ASSERT_EQ(pcoip_client_display_buffer_set(1, second.data(), 320, 130, 0, onRefresh, &reports), PCOIP_SUCCESS);
    // A frame is one 64-row tile on the first display, three on the second: a refresh per rectangle.
    ASSERT_TRUE(reports.waitForCount("refresh 1", 6, kWait));
    ASSERT_EQ(pcoip_client_display_buffer_clear(0), PCOIP_SUCCESS); // no write in flight into it from here on
    const std::uint32_t atFirst = Simulator::frameCounter(first, 256);
    const std::size_t drawn = reports.starting("refresh 1").size();
    ASSERT_TRUE(reports.waitForCount("refresh 1", drawn + 6, kWait)); // two more frames on the second
    ASSERT_EQ(pcoip_client_display_buffer_clear(1), PCOIP_SUCCESS);
    const std::uint32_t atSecond = Simulator::frameCounter(second, 320);
    EXPECT_GE(atFirst, 1u);
    EXPECT_GT(atSecond, atFirst) << "the counter advances";
    for (std::uint32_t x : {0u, 100u, 319u}) {
        auto want = patternPixel(atSecond, x);
        EXPECT_EQ(std::memcmp(&second[(20 * 320 + x) * 4], want.data(), 4), 0) << x;
    }
    auto want = patternPixel(atFirst, 255);
    EXPECT_EQ(std::memcmp(&first[(63 * 256 + 255) * 4], want.data(), 4), 0);
    // The buffer was lent while frames were streaming, so the first refreshes may come from the middle of one.
    auto rectangles = reports.starting("refresh 1");
    auto top = std::find(rectangles.begin(), rectangles.end(), "refresh 1 0,0 320x64");
    ASSERT_GE(std::distance(top, rectangles.end()), 3);
    rectangles.erase(rectangles.begin(), top);
    rectangles.resize(3);
    EXPECT_EQ(
        rectangles,
        (std::vector<std::string>{"refresh 1 0,0 320x64", "refresh 1 0,64 320x64", "refresh 1 0,128 320x2"}));
}

TEST_F(LibraryOnInstance, HandsOnTheInstancesCursorShapesVisibilityAndLockState) {
    connect();
    for (const char *shape : {"colour", "masked", "narrow", "unfit"}) {
        (void)post("instance/pcoip/cursor", std::string(R"({"shape": ")") + shape + R"("})");
    }
    (void)post("instance/pcoip/visibility", R"({"visible": false})");
    (void)post("instance/pcoip/locks", R"({"locks": 6})");
    ASSERT_TRUE(reports.waitFor("keyboard 1 6", kWait)); // the last sent: the others came before it
    std::vector<std::string> shapes;
    for (std::string line : reports.starting("shape")) {
        shapes.push_back(line.substr(0, line.find(" sum")));
    }
    EXPECT_EQ(
        shapes,
        (std::vector<std::string>{
            "shape 0 16x16 hot 3,2 depths 0/32 bytes 1024",
            "shape 1 32x32 hot 0,0 depths 1/1 bytes 256",
            "shape 1 5x3 hot 2,1 depths 1/1 bytes 24",
            "shape 1 32x32 hot 0,0 depths 1/1 bytes 100"}));
    EXPECT_EQ(reports.starting("visible"), std::vector<std::string>{"visible 0"});
}

} // namespace
