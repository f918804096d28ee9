#include "platform/pcoip/pcoip_client.h"

#include "platform/async/Clock.h"
#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/pcoip/testing/LibraryReports.h"
#include "platform/pcoip/testing/ScriptedHost.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" size_t pcoip_c11_connect_record_size(void);
extern "C" size_t pcoip_c11_setting_size(void);

namespace {

using namespace platform::remoting;
using namespace platform::pcoip::testsupport;
using namespace std::chrono_literals;

sPCOIP_CLIENT_CONNECT_PARAMS connectParams(const std::string &tag = "tag-1") {
    sPCOIP_CLIENT_CONNECT_PARAMS p{};
    copyText(p.ip, sizeof p.ip, "127.0.0.1");
    copyText(p.host, sizeof p.host, "instance.local");
    copyText(p.port, sizeof p.port, "4172");
    copyText(p.session_id, sizeof p.session_id, "session-1");
    copyText(p.connection_tag, sizeof p.connection_tag, tag);
    return p;
}

// The library initialised with every callback on |reports|, connected through a scripted connector; exits at the end.
struct Library : ::testing::Test {
    void SetUp() override {
        platform::pcoip::setTransportConnector(connector);
        platform::pcoip::setSessionClock(&clock);
        sPCOIP_CLIENT_INIT_PARAMS init{};
        init.version = 1;
        ASSERT_EQ(pcoip_client_init(&init), PCOIP_SUCCESS);
        ASSERT_TRUE(registerReports(reports));
    }
    void TearDown() override {
        pcoip_client_exit();
        platform::pcoip::setTransportConnector(nullptr);
        platform::pcoip::setSessionClock(nullptr);
    }

    // One display of |width| x |height| requested and its topology reported, with |buffer| lent to it.
    void oneDisplay(std::int32_t width, std::int32_t height, std::vector<std::byte> &buffer) {
        std::array<sPCOIP_CLIENT_DISPLAY_SETTING, 1> settings{};
        settings[0].topology = {0, 0, width, height, 0, 0};
        ASSERT_EQ(pcoip_client_display_topology_request(1, settings.data(), 0, 0), PCOIP_SUCCESS);
        ASSERT_TRUE(reports.waitFor("topology 1 0,0," + std::to_string(width) + "x" + std::to_string(height) + ",r0"));
        buffer.assign(std::size_t(width) * std::size_t(height) * 4, std::byte{0});
        ASSERT_EQ(
            pcoip_client_display_buffer_set(
                0, buffer.data(), std::uint32_t(width), std::uint32_t(height), 0, onRefresh, &reports),
            PCOIP_SUCCESS);
    }

    // Connects and waits for the connected state.
    std::shared_ptr<ScriptedHost> connected() {
        auto params = connectParams();
        EXPECT_EQ(pcoip_client_connect(&params, &options, &extras, 1), PCOIP_SUCCESS);
        EXPECT_TRUE(reports.waitFor("state 1 0"));
        return connector->host();
    }

    platform::async::ManualClock clock;
    std::shared_ptr<ScriptedConnector> connector = std::make_shared<ScriptedConnector>();
    Reports reports;
    sPCOIP_CLIENT_CONNECT_OPTIONS options{};
    sPCOIP_CLIENT_CONNECT_EXTRAS extras{};
};

TEST(PCoIPRecords, CompileAsC11WithTheSameLayouts) {
    EXPECT_EQ(pcoip_c11_connect_record_size(), 944u);
    EXPECT_EQ(pcoip_c11_setting_size(), 152u);
    // The C++ compiler lays the records out as the C compiler does.
    EXPECT_EQ(pcoip_c11_connect_record_size(), sizeof(sPCOIP_CLIENT_CONNECT_PARAMS));
    EXPECT_EQ(pcoip_c11_setting_size(), sizeof(sPCOIP_CLIENT_DISPLAY_SETTING));
}

TEST_F(Library, ConnectsByAddressWithTheServerNameAndSaysHelloAsPCoIP) {
    auto host = connected();
    ASSERT_TRUE(host);
    auto endpoints = connector->endpoints();
    ASSERT_EQ(endpoints.size(), 1u);
    EXPECT_EQ(endpoints[0].host, "127.0.0.1");
    EXPECT_EQ(endpoints[0].port, 4172);
    EXPECT_EQ(endpoints[0].path, "/pcoip");
    EXPECT_EQ(endpoints[0].serverName, "instance.local") << "without SNI the host is the TLS name";
    EXPECT_EQ(host->echo("hello"), std::vector<std::string>{"hello protocol=2 session=session-1 auth="});

    auto params = connectParams();
    EXPECT_EQ(pcoip_client_connect(&params, &options, &extras, 1), PCOIP_ERR_BUSY);
}

TEST_F(Library, RefusesRecordsItCannotUse) {
    struct Case {
        const char *name;
        std::function<void(sPCOIP_CLIENT_CONNECT_PARAMS &)> spoil;
    };
    const Case cases[] = {
        {"port 0", [](auto &p) { copyText(p.port, sizeof p.port, "0"); }},
        {"port past 65535", [](auto &p) { copyText(p.port, sizeof p.port, "65536"); }},
        {"port not decimal", [](auto &p) { copyText(p.port, sizeof p.port, "41x2"); }},
        {"neither address nor host", [](auto &p) { p.ip[0] = p.host[0] = 0; }},
        {"a text without its zero", [](auto &p) { std::memset(p.session_id, 'a', sizeof p.session_id); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto params = connectParams();
        c.spoil(params);
        EXPECT_EQ(pcoip_client_connect(&params, &options, &extras, 1), PCOIP_ERR_INVALID_ARGUMENT);
    }
    auto params = connectParams();
    EXPECT_EQ(pcoip_client_connect(&params, &options, &extras, 2), PCOIP_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(connector->endpoints().empty());

    sPCOIP_CLIENT_INIT_PARAMS init{};
    init.version = 1;
    copyText(init.ca_file, sizeof init.ca_file, "/nonexistent/ca.pem");
    EXPECT_EQ(pcoip_client_init(&init), PCOIP_ERR_CA_FILE);
}

TEST_F(Library, ReportsEachEndWithItsCauseAfterDisconnecting) {
    struct Case {
        const char *name;
        std::function<void(ScriptedHost &)> end;
        ePCOIP_DISCONNECT_CAUSE want;
    };
    const Case cases[] = {
        {"a host's cause as it came", [](ScriptedHost &h) { h.disconnect(0x105); }, 0x105},
        {"an unknown host cause", [](ScriptedHost &h) { h.disconnect(0x406); }, 0x406},
        {"the idle time-out", [](ScriptedHost &h) { h.disconnect(disconnect_reason::kTimeoutExpired); }, 0x102},
        {"a refused access", [](ScriptedHost &h) { h.disconnect(disconnect_reason::kAccessRejected); }, 0x405},
        {"a close without a word", [](ScriptedHost &h) { h.close(); }, PCOIP_DISCONNECT_CAUSE_TRANSPORT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto host = connected();
        ASSERT_TRUE(host);
        c.end(*host);
        std::string want = "state 0 " + std::to_string(c.want);
        ASSERT_TRUE(reports.waitFor(want));
        auto lines = reports.starting("state");
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 2], "state 4 0");
        EXPECT_EQ(lines.back(), want);
        reports.clear();
    }
}

// A host's layout past what the frames hold ends the session before the library allocates anything for it.
TEST_F(Library, AHostsLayoutPastTheFramesCeilingEndsTheSessionAsAClientError) {
    auto host = connected();
    ASSERT_TRUE(host);
    host->send(Layout{0, std::vector<HeadRecord>{HeadRecord{0, 0, 0, 64, 32, 0, 0, true, 0, ""}}});
    ASSERT_TRUE(reports.waitFor("topology 1 0,0,64x32,r0"));
    // Two heads of 16384 x 4097: 2^27 pixels and 32768 more.
    host->send(Layout{
        0,
        std::vector<HeadRecord>{
            HeadRecord{0, 0, 0, 16384, 4097, 0, 0, true, 0, ""},
            HeadRecord{1, 16384, 0, 16384, 4097, 0, 0, false, 0, ""}}});
    ASSERT_TRUE(reports.waitFor("state 0 1028")); // 0x404
    EXPECT_EQ(reports.starting("topology").size(), 1u);
    ASSERT_TRUE(host->waitForEcho("bye"));
    EXPECT_EQ(host->echo("bye"), std::vector<std::string>{"bye 1028"});
}

TEST_F(Library, ConnectionTroubleIsReportedWithoutEndingTheSession) {
    auto host = connected();
    host->send(ConnectionState{ConnectionState::State::congested});
    host->send(ConnectionState{ConnectionState::State::reconnecting});
    host->send(ConnectionState{ConnectionState::State::connected});
    ASSERT_TRUE(reports.waitForCount("state", 4));
    EXPECT_EQ(
        reports.starting("state"), (std::vector<std::string>{"state 1 0", "state 2 0", "state 3 0", "state 1 0"}));
}

TEST_F(Library, AWrongConnectionTagIsRefusedAndAMissingConnectorIsUnreachable) {
    auto params = connectParams("someone-elses-tag");
    ASSERT_EQ(pcoip_client_connect(&params, &options, &extras, 1), PCOIP_SUCCESS);
    ASSERT_TRUE(reports.waitFor("state 0 1029")); // 0x405
    EXPECT_TRUE(reports.starting("state 1").empty()) << "a refused session never connected";

    connector->fail = true;
    params = connectParams();
    ASSERT_EQ(pcoip_client_connect(&params, &options, &extras, 1), PCOIP_SUCCESS);
    ASSERT_TRUE(reports.waitFor("state 0 513")); // 0x201
}

TEST_F(Library, RequestsTopologiesDrawsIntoLentBuffersAndRefreshesPerRectangle) {
    auto host = connected();
    std::array<sPCOIP_CLIENT_DISPLAY_SETTING, 2> settings{};
    settings[0].topology = {64, 0, 64, 32, PCOIP_DISPLAY_ROTATION_0, 0};
    settings[1].topology = {0, 0, 64, 48, PCOIP_DISPLAY_ROTATION_90, 0};
    ASSERT_EQ(pcoip_client_display_topology_request(2, settings.data(), 1, 1), PCOIP_SUCCESS);
    ASSERT_TRUE(host->waitForEcho("layout"));
    EXPECT_EQ(host->echo("layout")[0], "layout 0:64,0,64x32,r0 1:0,0,64x48,primary,r1");
    ASSERT_TRUE(reports.waitFor("topology 2 64,0,64x32,r0 0,0,64x48,r1"));

    std::vector<std::byte> first(64 * 32 * 4), second(64 * 48 * 4);
    ASSERT_EQ(pcoip_client_display_buffer_set(0, first.data(), 64, 32, 0, onRefresh, &reports), PCOIP_SUCCESS);
    ASSERT_EQ(pcoip_client_display_buffer_set(1, second.data(), 64, 48, 1, onRefresh, &reports), PCOIP_SUCCESS);
    host->drawFrame(16);
    ASSERT_TRUE(host->waitForAck(1));
    // 2 tiles of 16 rows on the first head, 3 on the second.
    EXPECT_EQ(reports.refreshes.load(), 5);
    EXPECT_EQ(
        reports.starting("refresh 1"),
        (std::vector<std::string>{"refresh 1 0,0 64x16", "refresh 1 0,16 64x16", "refresh 1 0,32 64x16"}));
    for (std::uint32_t y : {0u, 31u}) {
        for (std::uint32_t x : {0u, 63u}) {
            auto want = ScriptedHost::patternPixel(0, 1, x, y);
            EXPECT_EQ(std::memcmp(&first[(y * 64 + x) * 4], want.data(), 4), 0) << x << "," << y;
        }
    }
    auto want = ScriptedHost::patternPixel(1, 1, 63, 47);
    EXPECT_EQ(std::memcmp(&second[(47 * 64 + 63) * 4], want.data(), 4), 0);

    // A cleared buffer is never written again; its display is still streamed, so frames go on.
    ASSERT_EQ(pcoip_client_display_buffer_clear(0), PCOIP_SUCCESS);
    std::vector<std::byte> before = first;
    host->drawFrame(16);
    ASSERT_TRUE(host->waitForAck(2));
    EXPECT_EQ(first, before);
    EXPECT_EQ(reports.refreshes.load(), 8);

    struct Bad {
        const char *name;
        sPCOIP_CLIENT_DISPLAY_TOPOLOGY topology;
        uint32_t count;
        uint32_t primary;
        uint8_t multiHead;
    };
    const Bad bad[] = {
        {"no width", {0, 0, 0, 10, 0, 0}, 1, 0, 0},
        {"negative height", {0, 0, 10, -1, 0, 0}, 1, 0, 0},
        {"rotation 4", {0, 0, 10, 10, 4, 0}, 1, 0, 0},
        {"primary past the list", {0, 0, 10, 10, 0, 0}, 1, 1, 0},
        {"two displays without multi-head", {0, 0, 10, 10, 0, 0}, 2, 0, 0},
        {"no displays", {0, 0, 10, 10, 0, 0}, 0, 0, 1},
        {"more pixels than the frames hold", {0, 0, 16384, 4097, 0, 0}, 2, 0, 1},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        std::array<sPCOIP_CLIENT_DISPLAY_SETTING, 2> s{};
        s[0].topology = s[1].topology = b.topology;
        EXPECT_EQ(
            pcoip_client_display_topology_request(b.count, s.data(), b.primary, b.multiHead),
            PCOIP_ERR_INVALID_ARGUMENT);
    }
}

// Whether |buffer| shows frame |frame| of the host's pattern on head 0, all |width| x |height| of it.
bool showsFrame(const std::vector<std::byte> &buffer, std::uint32_t frame, std::uint32_t width, std::uint32_t height) {
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            if (std::memcmp(&buffer[(y * width + x) * 4], ScriptedHost::patternPixel(0, frame, x, y).data(), 4) != 0) {
                return false;
            }
        }
    }
    return true;
}

// The library shows whole frames only: a frame's tiles reach the lent buffer at its end, never while the next frame
// is drawn; and a layout that changes under a frame loses none of its tiles: the frame is shown once a buffer of its
// size is lent, at once when that comes after the frame's end, at the end when it comes before.
TEST_F(Library, ShowsWholeFramesOnlyAndLosesNoneToALayoutChangedUnderThem) {
    auto host = connected();
    std::vector<std::byte> first;
    ASSERT_NO_FATAL_FAILURE(oneDisplay(64, 32, first));
    host->drawFrame(8);
    ASSERT_TRUE(host->waitForAck(1));
    EXPECT_TRUE(showsFrame(first, 1, 64, 32));
    EXPECT_EQ(reports.refreshes.load(), 4) << "one refresh per tile";

    {
        SCOPED_TRACE("half of frame 2 drawn");
        const std::uint32_t frame = host->beginFrame();
        host->drawTiles(frame, 8, 0, 16);
        host->ping(1);
        ASSERT_TRUE(host->waitForEcho("pong 1")); // the session drew the tiles before it answered
        EXPECT_TRUE(showsFrame(first, 1, 64, 32)) << "the buffer shows part of a frame";
        EXPECT_EQ(reports.refreshes.load(), 4);

        // The host's displays change under the frame, which it draws again at the new size.
        host->changeLayout({HeadRecord{0, 0, 0, 48, 40, 0, 0, true, 0, ""}});
        ASSERT_TRUE(reports.waitFor("topology 1 0,0,48x40,r0"));
        host->drawTiles(frame, 8);
        host->endFrame(frame);
        ASSERT_TRUE(host->waitForAck(2));
        EXPECT_TRUE(showsFrame(first, 1, 64, 32)) << "a buffer of the old size was written";
        EXPECT_EQ(reports.refreshes.load(), 4);
    }
    {
        SCOPED_TRACE("a buffer of the new size lent after the frame's end");
        reports.clear();
        ASSERT_EQ(pcoip_client_display_buffer_clear(0), PCOIP_SUCCESS);
        std::vector<std::byte> second(48 * 40 * 4);
        ASSERT_EQ(pcoip_client_display_buffer_set(0, second.data(), 48, 40, 0, onRefresh, &reports), PCOIP_SUCCESS);
        ASSERT_TRUE(reports.waitFor("refresh 0 0,0 48x40"));
        EXPECT_TRUE(showsFrame(second, 2, 48, 40)) << "frame 2's tiles were lost to the layout";
    }
    {
        SCOPED_TRACE("a buffer lent in the middle of frame 3");
        const std::uint32_t frame = host->beginFrame();
        host->drawTiles(frame, 8, 0, 16);
        host->ping(2);
        ASSERT_TRUE(host->waitForEcho("pong 2"));
        reports.clear();
        ASSERT_EQ(pcoip_client_display_buffer_clear(0), PCOIP_SUCCESS);
        std::vector<std::byte> third(48 * 40 * 4);
        ASSERT_EQ(pcoip_client_display_buffer_set(0, third.data(), 48, 40, 0, onRefresh, &reports), PCOIP_SUCCESS);
        host->ping(3);
        ASSERT_TRUE(host->waitForEcho("pong 3"));
        EXPECT_TRUE(std::all_of(third.begin(), third.end(), [](std::byte b) { return b == std::byte{0}; }))
            << "part of frame 3 was shown before its end";
        host->drawTiles(frame, 8, 16);
        host->endFrame(frame);
        ASSERT_TRUE(host->waitForAck(3));
        EXPECT_TRUE(showsFrame(third, 3, 48, 40));
        EXPECT_EQ(reports.starting("refresh"), std::vector<std::string>{"refresh 0 0,0 48x40"});
    }
}

TEST_F(Library, AClearReturnsOnlyOnceNoWriteIntoTheBufferIsInFlight) {
    auto host = connected();
    std::vector<std::byte> buffer;
    ASSERT_NO_FATAL_FAILURE(oneDisplay(256, 256, buffer));
    std::thread frames([&] {
        for (int i = 0; i < 20; ++i) {
            host->drawFrame(8);
        }
    });
    ASSERT_TRUE(reports.waitForCount("refresh", 40));
    ASSERT_EQ(pcoip_client_display_buffer_clear(0), PCOIP_SUCCESS);
    std::vector<std::byte> cleared = buffer;
    frames.join();
    ASSERT_TRUE(host->waitForAck(20));
    EXPECT_EQ(buffer, cleared) << "a write reached the buffer after its clear returned";
}

TEST_F(Library, SendsKeysCharactersAndThePointerAsTheEchoLogShows) {
    auto host = connected();
    EXPECT_EQ(pcoip_client_keyboard_key_send(0x1D | PCOIP_KEY_EXTENDED, PCOIP_KEY_SCAN_CODE_DOWN), PCOIP_SUCCESS);
    EXPECT_EQ(pcoip_client_keyboard_key_send(0x1D, PCOIP_KEY_SCAN_CODE_UP), PCOIP_SUCCESS);
    EXPECT_EQ(pcoip_client_keyboard_key_send(0x1F600, PCOIP_KEY_UNICODE_DOWN), PCOIP_SUCCESS);
    EXPECT_EQ(pcoip_client_keyboard_key_send(0xE9, PCOIP_KEY_UNICODE_UP), PCOIP_SUCCESS);
    EXPECT_EQ(pcoip_client_mouse_send_absolute(65535, 70000, -3, 5), PCOIP_SUCCESS);
    EXPECT_EQ(pcoip_client_mouse_send_absolute(-5, 0, 0, 0xFF), PCOIP_SUCCESS);
    ASSERT_TRUE(host->waitForEcho("pointer", 2));
    ASSERT_TRUE(host->waitForEcho("wheel"));
    EXPECT_EQ(host->echo("key"), (std::vector<std::string>{"key 0x11D down", "key 0x1D up"}));
    EXPECT_EQ(host->echo("char"), (std::vector<std::string>{"char 0x1F600 down", "char 0xE9 up"}));
    EXPECT_EQ(
        host->echo("pointer"),
        (std::vector<std::string>{"pointer 65535 65535 65535 buttons=5", "pointer 65535 0 0 buttons=7"}));
    EXPECT_EQ(host->echo("wheel"), std::vector<std::string>{"wheel 0 3"}) << "the library's wheel is positive down";

    EXPECT_EQ(pcoip_client_keyboard_key_send(0x80, PCOIP_KEY_SCAN_CODE_DOWN), PCOIP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(pcoip_client_keyboard_key_send(0xD800, PCOIP_KEY_UNICODE_DOWN), PCOIP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(pcoip_client_keyboard_key_send(0x1E, 4), PCOIP_ERR_INVALID_ARGUMENT);
}

TEST_F(Library, HandsOnLockStatesCursorShapesVisibilityAndPositions) {
    auto host = connected();
    host->send(Layout{0, std::vector<HeadRecord>{HeadRecord{0, 0, 0, 100, 100, 0, 0, true, 0, ""}}});
    host->send(LockKeys{0x06});
    std::vector<std::byte> planes(256, std::byte{1});
    host->send(PcoipCursor{1, 3, 4, 32, 32, 1, 1, planes});
    host->send(PcoipCursor{7, 0, 0, 0, 0, 0, 0, {}});
    host->send(CursorVisibility{false});
    host->send(CursorShape{CursorShape::Kind::hidden, 0, 0, 0, 0, {}});
    host->send(CursorVisibility{true});
    host->send(CursorPosition{0, 10, 20});
    ASSERT_TRUE(reports.waitFor("position 10,20"));
    EXPECT_EQ(reports.starting("keyboard"), std::vector<std::string>{"keyboard 1 6"});
    EXPECT_EQ(
        reports.starting("shape"),
        (std::vector<std::string>{
            "shape 1 32x32 hot 3,4 depths 1/1 bytes 256 sum 256", "shape 7 0x0 hot 0,0 depths 0/0 bytes 0 sum 0"}));
    EXPECT_EQ(reports.starting("visible"), (std::vector<std::string>{"visible 0", "visible 0", "visible 1"}));
}

TEST_F(Library, StatisticsComeFromTheSessionOnItsClock) {
    uint32_t value = 99;
    EXPECT_EQ(pcoip_client_session_stats_get(PCOIP_STAT_LATENCY_MS, &value), 0) << "no session yet";
    auto host = connected();
    EXPECT_EQ(pcoip_client_session_stats_get(PCOIP_STAT_CONNECT_TO_FIRST_FRAME_MS, &value), 0);
    std::array<sPCOIP_CLIENT_DISPLAY_SETTING, 1> settings{};
    settings[0].topology = {0, 0, 16, 16, 0, 0};
    ASSERT_EQ(pcoip_client_display_topology_request(1, settings.data(), 0, 0), PCOIP_SUCCESS);
    ASSERT_TRUE(reports.waitFor("topology 1 0,0,16x16,r0"));
    clock.advance(40ms);
    host->drawFrame();
    ASSERT_TRUE(host->waitForAck(1));
    ASSERT_EQ(pcoip_client_session_stats_get(PCOIP_STAT_CONNECT_TO_FIRST_FRAME_MS, &value), 1);
    EXPECT_EQ(value, 40u);
    EXPECT_EQ(pcoip_client_session_stats_get(PCOIP_STAT_STREAMING_LATENCY_MS, &value), 0) << "no round trip yet";
    EXPECT_EQ(pcoip_client_session_stats_get(99, &value), 0);
}

TEST_F(Library, NoCallbackRunsOnceExitHasReturned) {
    auto host = connected();
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        for (int i = 0; i < 2000 && !stop.load(); ++i) {
            host->send(LockKeys{static_cast<std::uint8_t>(i & 0x0F)});
        }
    });
    ASSERT_TRUE(reports.waitForCount("keyboard", 10));
    ASSERT_EQ(pcoip_client_exit(), PCOIP_SUCCESS);
    std::size_t atExit = reports.lines().size();
    stop.store(true);
    flood.join();
    host->send(LockKeys{1});
    host->send(Disconnect{0x105, "late"});
    ASSERT_TRUE(host->waitForClose());
    EXPECT_EQ(reports.lines().size(), atExit);
    EXPECT_EQ(pcoip_client_keyboard_key_send(0x1E, PCOIP_KEY_SCAN_CODE_DOWN), PCOIP_ERR_NOT_CONNECTED);
}

TEST(PCoIPLog, WritesItsFileTaggedWithTheSessionAndFilteredByLevel) {
    testsupport::TempFolder folder;
    ASSERT_EQ(pcoip_client_log_init("Pcoip_test", folder.path().c_str(), PCOIP_EVENT_LEVEL_INFO), PCOIP_SUCCESS);
    ASSERT_EQ(pcoip_client_log_set_session_log_id("session-9"), PCOIP_SUCCESS);
    sPCOIP_CLIENT_INIT_PARAMS init{};
    init.version = 1;
    ASSERT_EQ(pcoip_client_init(&init), PCOIP_SUCCESS);
    ASSERT_EQ(pcoip_client_log_level_set(PCOIP_EVENT_LEVEL_CRITICAL), PCOIP_SUCCESS);
    ASSERT_EQ(pcoip_client_exit(), PCOIP_SUCCESS);
    std::ifstream in(folder.path() / "Pcoip_test.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u) << "the exit line is below the critical level";
    EXPECT_NE(lines[0].find("[session-9] initialised"), std::string::npos) << lines[0];
    EXPECT_EQ(pcoip_client_log_init("Pcoip_test", "/nonexistent/folder", 2), PCOIP_ERR_LOG_FILE);
    EXPECT_EQ(pcoip_client_log_level_set(5), PCOIP_ERR_INVALID_ARGUMENT);
}

} // namespace
