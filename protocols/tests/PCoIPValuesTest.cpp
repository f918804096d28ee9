#include "protocols/PCoIPConversions.h"
#include "protocols/PCoIPCursorManager.h"
#include "protocols/PCoIPFramesCounter.h"
#include "protocols/PCoIPProtocolConfiguration.h"
#include "protocols/ProtocolAdapterError.h"
#include "protocols/ProtocolConfigurationError.h"

#include "support/PCoIPTestSupport.h"

#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace protocols;
using namespace protocols::testsupport;
using namespace std::chrono_literals;
using platform::logging::Level;

PCoIPProtocolConfiguration configuration(
    std::string host = "instance.local", std::optional<std::string> sni = std::nullopt, std::uint16_t port = 4172) {
    return PCoIPProtocolConfiguration(
        "quorvel",
        host,
        "127.0.0.1",
        port,
        "session-1",
        "tag-1",
        sni,
        "/logs",
        Level::info,
        ProtocolProxyType::NoProxy,
        std::nullopt,
        std::nullopt,
        std::nullopt,
        std::nullopt);
}

TEST(PCoIPProtocolConfiguration, RefusesTheFirstBadValueWithItsCase) {
    using Case = ProtocolConfigurationError::Case;
    struct Row {
        const char *name;
        std::function<PCoIPProtocolConfiguration()> make;
        Case want;
        std::optional<std::string> text;
    };
    auto make = [](std::string client,
                   std::string host,
                   std::string ip,
                   std::uint16_t port,
                   std::string id,
                   std::string tag,
                   ProtocolProxyType proxy = ProtocolProxyType::NoProxy,
                   std::optional<std::string> proxyHost = std::nullopt,
                   std::optional<std::uint16_t> proxyPort = std::nullopt) {
        return [=] {
            return PCoIPProtocolConfiguration(
                client,
                host,
                ip,
                port,
                id,
                tag,
                std::nullopt,
                "",
                Level::info,
                proxy,
                proxyHost,
                proxyPort,
                std::nullopt,
                std::nullopt);
        };
    };
    const Row rows[] = {
        {"client name of spaces", make("   ", "h", "i", 1, "s", "t"), Case::invalidClientName, "   "},
        {"empty client name", make("", "h", "i", 1, "s", "t"), Case::invalidClientName, ""},
        {"host and ip blank: the host", make("c", " ", "", 1, "s", "t"), Case::invalidHost, " "},
        {"ip blank", make("c", "h", "\n", 1, "s", "t"), Case::invalidIp, "\n"},
        {"port 0 before the session id", make("c", "h", "i", 0, "", ""), Case::invalidPort, std::nullopt},
        {"session id blank", make("c", "h", "i", 1, " ", "t"), Case::invalidSessionId, " "},
        {"connection tag blank", make("c", "h", "i", 1, "s", ""), Case::invalidConnectionTag, ""},
        {"custom proxy without a port",
         make("c", "h", "i", 1, "s", "t", ProtocolProxyType::Custom, "proxy"),
         Case::invalidProxy,
         "proxy"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            (void)row.make();
            ADD_FAILURE() << "accepted";
        } catch (const ProtocolConfigurationError &e) {
            EXPECT_EQ(e.errorCase(), row.want);
            if (row.want != Case::invalidPort) {
                EXPECT_EQ(e.text(), row.text);
            } else {
                EXPECT_EQ(e.port(), std::uint16_t{0});
            }
        }
    }
}

TEST(PCoIPProtocolConfiguration, ChoosesTheProxyAndDescribesItselfWithoutSecrets) {
    auto with = [](ProtocolProxyType type, std::optional<std::string> user, std::optional<std::string> password) {
        return PCoIPProtocolConfiguration(
            "c", "h", "10.0.0.1", 4172, "s", "t", std::nullopt, "", Level::info, type, "proxy", 3128, user, password);
    };
    auto system = with(ProtocolProxyType::System, "u", "p");
    EXPECT_EQ(system.proxyConfig()->proxyType(), ProtocolProxyType::System);
    EXPECT_EQ(system.proxyConfig()->proxyHost(), std::nullopt);
    EXPECT_EQ(system.proxyConfig()->proxyPort(), std::nullopt);

    auto trimmed = with(ProtocolProxyType::Custom, "  user \n", "secret");
    EXPECT_EQ(trimmed.proxyConfig()->proxyUsername(), "user");
    EXPECT_EQ(trimmed.proxyConfig()->proxyPassword(), "secret");
    auto spaces = with(ProtocolProxyType::Custom, "   ", "secret");
    EXPECT_EQ(spaces.proxyConfig()->proxyUsername(), "");
    EXPECT_EQ(spaces.proxyConfig()->proxyPassword(), "");
    auto none = with(ProtocolProxyType::Custom, std::nullopt, "secret");
    EXPECT_EQ(none.proxyConfig()->proxyUsername(), std::nullopt);
    EXPECT_EQ(none.proxyConfig()->proxyPassword(), "");

    auto plain = configuration();
    EXPECT_EQ(plain.protocolType(), ProtocolType::PcoIP);
    EXPECT_EQ(plain.sessionTarget()->connectionTag(), "tag-1");
    EXPECT_EQ(plain.sessionTarget()->authToken(), "");
    EXPECT_EQ(
        plain.description(),
        "{protocol: PCoIP, host: instance.local, ip: 127.0.0.1, port: 4172,  proxy: " +
            ProtocolProxyConfiguration(ProtocolProxyType::NoProxy).description() + "}");
}

TEST(PCoIPConnectionRecord, HoldsEachTextInItsFieldCutToEndInAZero) {
    std::string longHost(300, 'h');
    auto config = configuration(longHost);
    sPCOIP_CLIENT_CONNECT_PARAMS record = toPcoipConnectParams(config);
    std::array<unsigned char, 944> bytes{};
    std::memcpy(bytes.data(), &record, sizeof record);
    std::array<unsigned char, 944> want{};
    auto put = [&](std::size_t at, const std::string &text) { std::memcpy(&want[at], text.data(), text.size()); };
    put(0, "127.0.0.1");
    put(128, std::string(255, 'h'));
    put(640, "4172");
    put(656, "session-1");
    put(688, "tag-1");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], want[i]) << "byte " << i;
    }

    auto withSni = toPcoipConnectParams(configuration("h", std::string(300, 's'), 65535));
    EXPECT_EQ(std::string(withSni.sni), std::string(255, 's'));
    EXPECT_EQ(std::string(withSni.port), "65535");
}

TEST(PCoIPConversions, MapsEveryDisconnectCauseAndKeepsItsValue) {
    auto rows = hostCauses();
    rows.push_back({0, ProtocolDisconnectReasonCode::None});
    for (const CauseRow &row : rows) {
        SCOPED_TRACE(row.cause);
        auto reason = toPrococolDisconnectReason(row.cause);
        EXPECT_EQ(reason->getReasonCode(), row.want);
        EXPECT_EQ(reason->getReasonCodeRawValue(), row.cause);
    }
    EXPECT_EQ(connectStateName(3), "RECONNECTING");
    EXPECT_EQ(connectStateName(5), "UNKNOWN");
    EXPECT_EQ(toScreenRotation(3), ScreenRotation::Degree270);
    EXPECT_EQ(toScreenRotation(7), ScreenRotation::Degree0);
    EXPECT_EQ(toPcoipDisplayRotation(ScreenRotation::Degree90), 1u);
    EXPECT_EQ(pcoipEventLevel(Level::notice), PCOIP_EVENT_LEVEL_TRACE);
    EXPECT_EQ(pcoipEventLevel(Level::warning), PCOIP_EVENT_LEVEL_INFO);
}

TEST(PCoIPConversions, WritesDisplaySettingsAndRefusesWhatPCoIPCannotHold) {
    auto head = [](std::uint32_t x, std::uint32_t w) {
        auto h = std::make_shared<DisplayHead>("d", 0, false, x, 0, w, 1080, 96);
        h->rotation = ScreenRotation::Degree90;
        return h;
    };
    auto settings = toPcoipDislplaySettings(DisplayLayout({head(1920, 1920), head(0, 1920)}));
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0].topology.x, 1920);
    EXPECT_EQ(settings[0].topology.w, 1920);
    EXPECT_EQ(settings[0].topology.rotation, 0u) << "the rotation is never carried";
    EXPECT_EQ(settings[1].topology.x, 0);
    const std::array<std::uint8_t, 128> zero{};
    EXPECT_EQ(std::memcmp(settings[1].edid.edid, zero.data(), zero.size()), 0);

    constexpr std::uint32_t kTooFar = std::uint32_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (auto bad : {head(kTooFar, 10), head(0, kTooFar)}) {
        try {
            (void)toPcoipDislplaySettings(DisplayLayout({head(0, 10), bad}));
            ADD_FAILURE() << "wrapped";
        } catch (const ProtocolAdapterError &e) {
            EXPECT_EQ(e.errorCase(), ProtocolAdapterError::Case::requestToplogyFailed);
        }
    }
    EXPECT_EQ(toPcoipDislplaySettings(DisplayLayout({head(std::numeric_limits<std::int32_t>::max(), 1)})).size(), 1u);

    // The frames' ceiling of 2^27 pixels: a layout at it is written, one a pixel past it refused.
    auto sized = [](std::uint32_t w, std::uint32_t h) {
        return std::make_shared<DisplayHead>("d", 0, true, 0, 0, w, h, 96);
    };
    EXPECT_EQ(toPcoipDislplaySettings(DisplayLayout({sized(16384, 8192)})).size(), 1u);
    EXPECT_EQ(toPcoipDislplaySettings(DisplayLayout({sized(16384, 8191), sized(16384, 1)})).size(), 2u);
    EXPECT_THROW((void)toPcoipDislplaySettings(DisplayLayout({sized(16384, 8192), sized(1, 1)})), ProtocolAdapterError);
}

TEST(PCoIPFramesCounter, GivesTheBusiestDisplaysRateOverTheIntervalSinceTheLastCall) {
    platform::async::ManualClock clock;
    PCoIPFramesCounter counter(2, clock);
    for (int i = 0; i < 59; ++i) {
        counter.countFrame(0);
    }
    for (int i = 0; i < 31; ++i) {
        counter.countFrame(1);
    }
    counter.countFrame(2);
    counter.countFrame(-1);
    clock.advance(1000ms);
    EXPECT_EQ(counter.takeFrameRate(), 59u);
    clock.advance(1000ms);
    EXPECT_EQ(counter.takeFrameRate(), 0u) << "the counts were taken";

    struct Row {
        std::chrono::milliseconds interval;
        std::uint64_t want;
    };
    for (const Row &row : {Row{3ms, 333}, Row{2ms, 500}, Row{2000ms, 1}}) {
        SCOPED_TRACE(row.interval.count());
        counter.countFrame(1);
        clock.advance(row.interval);
        EXPECT_EQ(counter.takeFrameRate(), row.want);
    }
    counter.countFrame(0);
    EXPECT_EQ(counter.takeFrameRate(), 0u) << "no time has passed";
    clock.advance(1000ms);
    EXPECT_EQ(counter.takeFrameRate(), 1u) << "the count was kept";
    EXPECT_EQ(PCoIPFramesCounter(0, clock).takeFrameRate(), 0u);
}

// The cursor manager's images, taken on the main thread.
struct CursorManager : ::testing::Test {
    // Hands |shape| to the manager and waits for what reaches the target.
    std::string create(const ShapeData &shape) {
        std::size_t before = target->calls().size();
        manager->createCursor(shape, target);
        EXPECT_TRUE(platform::async::runMainUntil([&] { return target->calls().size() > before; }, 5s));
        return target->calls().back();
    }

    static ShapeData masked(std::uint8_t width, std::uint8_t height, std::vector<std::uint8_t> planes) {
        ShapeData s;
        s.type = PCOIP_CURSOR_TYPE_MASKED;
        s.width = width;
        s.height = height;
        s.andDepth = 1;
        s.xorDepth = 1;
        s.hotX = 1;
        s.hotY = 2;
        s.dataSizeInBytes = static_cast<std::uint32_t>(planes.size());
        s.data = std::move(planes);
        return s;
    }

    // The RGBA of pixel (x, y) of the last image.
    std::array<std::uint8_t, 4> pixel(int x, int y) const {
        const auto &image = target->images.back();
        std::array<std::uint8_t, 4> out{};
        std::memcpy(out.data(), &image->rgba()[static_cast<std::size_t>((y * image->width() + x) * 4)], 4);
        return out;
    }

    std::shared_ptr<PCoIPCursorManager> manager = std::make_shared<PCoIPCursorManager>();
    std::shared_ptr<FakeLayoutDelegate> target = std::make_shared<FakeLayoutDelegate>();
};

TEST_F(CursorManager, DrawsMaskedShapesByTheAndXorTable) {
    // One row of four pixels: AND 0011 and XOR 0101 from the least significant bit.
    std::vector<std::uint8_t> planes(8, 0);
    planes[0] = 0b1100;
    planes[4] = 0b1010;
    EXPECT_EQ(create(masked(4, 1, planes)), "cursor image 4x1 hot 1,2");
    using Px = std::array<std::uint8_t, 4>;
    EXPECT_EQ(pixel(0, 0), (Px{0, 0, 0, 255})) << "AND 0, XOR 0: black";
    EXPECT_EQ(pixel(1, 0), (Px{255, 255, 255, 255})) << "AND 0, XOR 1: white";
    EXPECT_EQ(pixel(2, 0), (Px{0, 0, 0, 0})) << "AND 1, XOR 0: transparent";
    EXPECT_EQ(pixel(3, 0), (Px{0, 0, 0, 255})) << "AND 1, XOR 1: black";
}

TEST_F(CursorManager, SkipsTheBitsThatPadEachRowToItsWord) {
    // 16 x 16: rows of 4 bytes, of which the last 2 pad. Every padding bit is set in both planes (it would show as
    // black); row 1's first pixel is white (AND 0, XOR 1).
    std::vector<std::uint8_t> planes(128, 0);
    for (std::size_t row = 0; row < 16; ++row) {
        planes[row * 4 + 2] = planes[row * 4 + 3] = 0xFF;
        planes[64 + row * 4 + 2] = planes[64 + row * 4 + 3] = 0xFF;
    }
    planes[64 + 4] = 0x01;
    EXPECT_EQ(create(masked(16, 16, planes)), "cursor image 16x16 hot 1,2");
    using Px = std::array<std::uint8_t, 4>;
    EXPECT_EQ(pixel(0, 1), (Px{255, 255, 255, 255}));
    EXPECT_EQ(pixel(15, 0), (Px{0, 0, 0, 255})) << "the last pixel of a row is not the padding";
    EXPECT_EQ(pixel(0, 0), (Px{0, 0, 0, 255}));
}

TEST_F(CursorManager, DrawsColourShapesAndTakesTheArrowForShapesItCannotDraw) {
    ShapeData colour;
    colour.type = PCOIP_CURSOR_TYPE_COLOR;
    colour.width = 32;
    colour.height = 32;
    colour.data.assign(4096, 0);
    colour.data[0] = 10; // blue
    colour.data[2] = 30; // red
    colour.data[3] = 200;
    colour.dataSizeInBytes = 4096;
    EXPECT_EQ(create(colour), "cursor image 32x32 hot 0,0");
    EXPECT_EQ(pixel(0, 0), (std::array<std::uint8_t, 4>{30, 0, 10, 200}));

    struct Bad {
        const char *name;
        ShapeData shape;
    };
    ShapeData unequal = masked(32, 32, std::vector<std::uint8_t>(255, 0));
    ShapeData wideAnd = masked(32, 32, std::vector<std::uint8_t>(4096 + 128, 0));
    wideAnd.andDepth = 32;
    ShapeData otherType = masked(16, 16, std::vector<std::uint8_t>(128, 0));
    otherType.type = 2;
    ShapeData twoBit = masked(16, 16, std::vector<std::uint8_t>(128, 0));
    twoBit.xorDepth = 2;
    for (const Bad &b :
         {Bad{"planes not adding up", unequal},
          Bad{"AND plane past 128 bytes", wideAnd},
          Bad{"type 2", otherType},
          Bad{"XOR depth 2 beside AND depth 1", twoBit}}) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(create(b.shape), "cursor arrow");
    }
    EXPECT_TRUE(PCoIPCursorManager::isValidShape(masked(32, 32, std::vector<std::uint8_t>(256, 0))));

    ShapeData short4 = colour;
    short4.data.resize(100);
    std::size_t before = target->calls().size();
    manager->createCursor(short4, target);
    // Nothing is handed on for a colour shape short of its pixels: a later arrow shows the queue ran past it.
    manager->createCursor(otherType, target);
    ASSERT_TRUE(platform::async::runMainUntil([&] { return target->calls().size() > before; }, 5s));
    EXPECT_EQ(target->calls().back(), "cursor arrow");
    EXPECT_EQ(target->calls().size(), before + 1);
}

TEST_F(CursorManager, MakesOneInvisibleCursorForEveryHide) {
    manager->setInvisibleCursor(target);
    manager->setInvisibleCursor(target);
    ASSERT_TRUE(platform::async::runMainUntil([&] { return target->cursors.size() == 2; }, 5s));
    EXPECT_EQ(target->cursors[0], target->cursors[1]);
    EXPECT_TRUE(target->cursors[0]->isHidden());

    uPCOIP_CLIENT_CURSOR_UPDATE_DATA none{};
    EXPECT_EQ(manager->getShapeData(none), std::nullopt);
    EXPECT_EQ(manager->getCursorPosition(none), std::nullopt);
    none.visible = 0;
    EXPECT_FALSE(manager->isCursorVisible(none));
    sPCOIP_CLIENT_CURSOR_POSITION at{-3, 7};
    uPCOIP_CLIENT_CURSOR_UPDATE_DATA position{};
    position.position = &at;
    EXPECT_EQ(manager->getCursorPosition(position), (platform::ui::Point{-3, 7}));
}

} // namespace
