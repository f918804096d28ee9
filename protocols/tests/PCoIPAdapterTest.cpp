// The PCoIP adapter over the real PCoIP library, connected to a scripted host through memory transports.
#include "protocols/PCoIPCursorManager.h"
#include "protocols/PCoIPProtocolAdapter.h"
#include "protocols/ProtocolAdapterError.h"
#include "protocols/ProtocolAdapterFactory.h"

#include "support/PCoIPTestSupport.h"

#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"
#include "platform/logging/LogManager.h"
#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/pcoip/testing/ScriptedHost.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace protocolstest::pcoipadapter {

using namespace protocols;
using namespace protocols::testsupport;
using namespace std::chrono_literals;
using platform::async::runMainUntil;
using platform::pcoip::testsupport::ScriptedConnector;
using platform::pcoip::testsupport::ScriptedHost;
using platform::remoting::ConnectionState;
using platform::remoting::CursorVisibility;
using platform::remoting::LockKeys;
using platform::remoting::PcoipCursor;

// The adapter rig connected through a scripted connector, asking for two heads side by side; the sessions run on a
// manual clock.
struct Rig : AdapterRig {
    Rig()
        : AdapterRig(
              pcoipConfiguration("instance.local", 4172, "session-1", "tag-1"),
              {head(1920, 0, 320, 180), head(0, 0, 320, 180)},
              true) {
        platform::pcoip::setTransportConnector(connector);
    }

    // Opens, waits for the layout the adapter asks for after connecting, and for its topology to be taken.
    std::shared_ptr<ScriptedHost> streamingReady() {
        open();
        EXPECT_TRUE(reach(ProtocolState::connected));
        EXPECT_TRUE(runMainUntil([&] { return layout->count("updated true") == 1; }, 5s));
        return connector->host();
    }

    std::shared_ptr<ScriptedConnector> connector = std::make_shared<ScriptedConnector>();
};

bool holdsPattern(const FakeStreamingWindow &window, std::uint16_t headId, std::uint32_t frame) {
    auto width = static_cast<std::uint32_t>(window.frame().size.width);
    auto height = static_cast<std::uint32_t>(window.frame().size.height);
    for (std::uint32_t y : {0u, height / 2, height - 1}) {
        for (std::uint32_t x : {0u, width - 1}) {
            auto want = ScriptedHost::patternPixel(headId, frame, x, y);
            if (std::memcmp(&window.buffer()[(std::size_t{y} * width + x) * 4], want.data(), 4) != 0) {
                return false;
            }
        }
    }
    return true;
}

TEST(PCoIPAdapter, ConnectsStreamsOnceAndEndsWithTheHostsCause) {
    Rig rig;
    rig.open();
    rig.open(); // opening twice opens once
    ASSERT_TRUE(rig.reach(ProtocolState::connected));
    auto host = rig.connector->host();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->echo("hello").size(), 1u);
    EXPECT_EQ(rig.connector->endpoints().size(), 1u);
    EXPECT_EQ(rig.tracker->starts.load(), 1);
    EXPECT_EQ(rig.setup->handlers.size(), 1u) << "the keyboard handler went to the viewer";

    ASSERT_TRUE(host->waitForEcho("layout"));
    EXPECT_EQ(host->echo("layout")[0], "layout 0:1920,0,320x180,r0 1:0,0,320x180,primary,r0");
    ASSERT_TRUE(runMainUntil([&] { return rig.layout->count("updated true") == 1; }, 5s));
    for (const auto &window : rig.layout->windows) {
        EXPECT_EQ(window->frame().size.width, 320);
        ASSERT_NE(window->getDisplayBufferPointer(), nullptr);
    }
    EXPECT_EQ(rig.adapter->getFrameRate(), 0u) << "a counter came with the topology";

    host->drawFrame(60);
    ASSERT_TRUE(host->waitForAck(1));
    ASSERT_TRUE(rig.reach(ProtocolState::streaming));
    ASSERT_TRUE(runMainUntil([&] { return rig.layout->windows[1]->redraws > 0; }, 5s));
    EXPECT_TRUE(holdsPattern(*rig.layout->windows[0], 0, 1));
    EXPECT_TRUE(holdsPattern(*rig.layout->windows[1], 1, 1));
    host->drawFrame(60);
    ASSERT_TRUE(host->waitForAck(2));
    EXPECT_TRUE(holdsPattern(*rig.layout->windows[0], 0, 2));
    rig.counterClock.advance(1000ms);
    EXPECT_EQ(rig.adapter->getFrameRate(), 6u) << "3 rectangles per head and frame, over 1 s";
    EXPECT_EQ(rig.layout->count("channel ready"), 1u) << "streaming starts once per connection";
    EXPECT_EQ(rig.adapter->getDisplayTopologySize(), 2u * 320 * 180);

    // Trouble on the line changes nothing; the connection coming back asks for the layout again.
    host->send(ConnectionState{ConnectionState::State::congested});
    host->send(ConnectionState{ConnectionState::State::reconnecting});
    host->send(ConnectionState{ConnectionState::State::connected});
    // The connected report is handled on the main thread, which must run for it.
    ASSERT_TRUE(runMainUntil([&] { return host->echo("layout").size() == 2; }, 5s));
    EXPECT_EQ(rig.adapter->state(), ProtocolState::streaming);

    host->disconnect(0x105);
    ASSERT_TRUE(rig.reach(ProtocolState::disconnected));
    auto changes = rig.states->changes();
    EXPECT_EQ(
        rig.states->states(),
        (std::vector<ProtocolState>{
            ProtocolState::connecting,
            ProtocolState::connected,
            ProtocolState::streaming,
            ProtocolState::disconnected}));
    ASSERT_TRUE(changes.back()->getDisconnectReason());
    EXPECT_EQ(changes.back()->getDisconnectReason()->getReasonCode(), ProtocolDisconnectReasonCode::Evicted);
    EXPECT_EQ(changes.back()->getDisconnectReason()->getReasonCodeRawValue(), 0x105u);
}

TEST(PCoIPAdapter, ReportsEachCauseOfTheHostAsItsReason) {
    for (const CauseRow &row : hostCauses()) {
        SCOPED_TRACE(row.cause);
        Rig rig;
        rig.open();
        ASSERT_TRUE(rig.reach(ProtocolState::connected));
        rig.connector->host()->disconnect(row.cause);
        ASSERT_TRUE(rig.reach(ProtocolState::disconnected));
        auto reason = rig.states->changes().back()->getDisconnectReason();
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->getReasonCode(), row.want);
        EXPECT_EQ(reason->getReasonCodeRawValue(), row.cause);
        rig.adapter->exitProtocolClient();
    }
}

TEST(PCoIPAdapter, ClosingDisconnectsAndANewConnectionStreamsAgain) {
    Rig rig;
    auto host = rig.streamingReady();
    host->drawFrame();
    ASSERT_TRUE(rig.reach(ProtocolState::streaming));
    rig.adapter->exitProtocolClient(); // while connected: the library stays
    rig.adapter->closeSession();
    EXPECT_EQ(rig.tracker->stops.load(), 1);
    ASSERT_TRUE(host->waitForEcho("bye"));
    ASSERT_TRUE(rig.reach(ProtocolState::disconnected));
    EXPECT_EQ(rig.states->changes().back()->getDisconnectReason()->getReasonCodeRawValue(), 0x103u);

    rig.open();
    ASSERT_TRUE(rig.reach(ProtocolState::connected));
    auto second = rig.connector->host();
    ASSERT_NE(second, host);
    ASSERT_TRUE(runMainUntil([&] { return rig.layout->count("updated true") == 2; }, 5s));
    second->drawFrame();
    ASSERT_TRUE(rig.reach(ProtocolState::streaming));
    // The library's thread reports the channel ready just after the state it is seen in.
    ASSERT_TRUE(runMainUntil([&] { return rig.layout->count("channel ready") >= 2; }, 5s));
    EXPECT_EQ(rig.layout->count("channel ready"), 2u);
}

TEST(PCoIPAdapter, TakesTopologiesWithinFivePixelsOfTheRequest) {
    struct Row {
        int delta;
        bool accepted;
    };
    for (const Row &row : {Row{-4, true}, Row{-6, false}}) {
        SCOPED_TRACE(row.delta);
        Rig rig;
        rig.connector->prepare = [&](ScriptedHost &h) { h.widthDelta = row.delta; };
        rig.open();
        ASSERT_TRUE(runMainUntil(
            [&] { return rig.layout->count("updated true") + rig.layout->count("updated false") == 1; }, 5s));
        EXPECT_EQ(rig.layout->count("updated true"), row.accepted ? 1u : 0u);
        EXPECT_EQ(rig.layout->windows[0]->getDisplayBufferPointer() != nullptr, row.accepted) << "lent only if taken";
        EXPECT_EQ(rig.adapter->getFrameRate().has_value(), row.accepted);
    }
}

TEST(PCoIPAdapter, RefusesTopologiesItCannotMapOntoItsWindows) {
    Rig rig;
    auto host = rig.streamingReady();
    auto calls = [&] { return rig.layout->calls().size(); };

    // More heads than windows: nothing is lent.
    rig.layout->windows.resize(1);
    rig.layout->windows[0] = std::make_shared<FakeStreamingWindow>();
    std::size_t before = calls();
    sPCOIP_CLIENT_DISPLAY_TOPOLOGY two[2] = {{0, 0, 64, 32, 0, 0}, {64, 0, 64, 32, 0, 1}};
    rig.adapter->pcoipDisplayCallback(2, two);
    ASSERT_TRUE(runMainUntil([&] { return calls() >= before + 2; }, 5s));
    EXPECT_EQ(rig.layout->calls().back(), "updated false");
    EXPECT_EQ(rig.layout->windows[0]->getDisplayBufferPointer(), nullptr);

    // A display without a size never reaches the viewer.
    before = calls();
    sPCOIP_CLIENT_DISPLAY_TOPOLOGY empty[1] = {{0, 0, 0, 32, 0, 0}};
    rig.adapter->pcoipDisplayCallback(1, empty);
    ASSERT_TRUE(runMainUntil([&] { return calls() > before; }, 5s));
    EXPECT_EQ(rig.layout->calls().back(), "updated false");

    // Left of and above the origin: shifted to 0, the primary judged where the host put it.
    rig.layout->windows = {std::make_shared<FakeStreamingWindow>(), std::make_shared<FakeStreamingWindow>()};
    sPCOIP_CLIENT_DISPLAY_TOPOLOGY negative[2] = {{-64, -10, 64, 32, 2, 0}, {0, 0, 64, 32, 0, 1}};
    rig.adapter->pcoipDisplayCallback(2, negative);
    ASSERT_TRUE(runMainUntil([&] { return rig.layout->count("updated true") == 2; }, 5s));
    const auto &heads = rig.layout->received->heads;
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0]->x, 0u);
    EXPECT_EQ(heads[0]->y, 0u);
    EXPECT_FALSE(heads[0]->isPrimary);
    EXPECT_EQ(heads[0]->rotation, ScreenRotation::Degree180);
    EXPECT_EQ(heads[1]->x, 64u);
    EXPECT_EQ(heads[1]->y, 10u);
    EXPECT_TRUE(heads[1]->isPrimary);
    EXPECT_EQ(heads[1]->name, "display1");
    EXPECT_EQ(heads[1]->dpi, 1u);
}

// What the viewer was told of layout requests and topologies, without its answers to the adapter's questions.
std::vector<std::string> toldOfLayouts(const FakeLayoutDelegate &layout) {
    std::vector<std::string> told;
    for (auto &call : layout.calls()) {
        if (!call.starts_with("layout pair")) {
            told.push_back(std::move(call));
        }
    }
    return told;
}

TEST(PCoIPAdapter, RefusesToRequestALayoutPCoIPCannotDescribeOrItsFramesCannotHold) {
    constexpr std::uint32_t kPastInt32 = 0x80000000u;
    auto heads = [](std::uint32_t count, std::uint32_t w, std::uint32_t h) {
        std::vector<std::shared_ptr<DisplayHead>> out;
        for (std::uint32_t i = 0; i < count; ++i) {
            out.push_back(head(i * w, 0, w, h));
        }
        return out;
    };
    struct Case {
        const char *name;
        std::vector<std::shared_ptr<DisplayHead>> heads;
    };
    const std::vector<Case> cases = {
        {"a head past 2,147,483,647", {head(0, 0, 320, 180), head(kPastInt32, 0, 320, 180)}},
        {"ten 5K heads, past the frames' 2^27 pixels", heads(10, 5120, 2880)},
        {"seventeen heads", heads(17, 64, 32)},
        {"a head wider than 16384", {head(0, 0, 16385, 32)}},
        {"a head without a height", {head(0, 0, 320, 0)}},
    };
    Rig rig;
    auto host = rig.streamingReady();
    const auto callsBefore = toldOfLayouts(*rig.layout);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rig.layout->layoutToRequest = std::make_shared<DisplayLayout>(c.heads);
        try {
            rig.adapter->requestNewLayout(c.heads.size() > 1);
            ADD_FAILURE() << "requested";
        } catch (const ProtocolAdapterError &e) {
            EXPECT_EQ(e.errorCase(), ProtocolAdapterError::Case::requestToplogyFailed);
        }
    }
    rig.layout->layoutToRequest = nullptr;
    EXPECT_THROW(rig.adapter->requestNewLayout(false), ProtocolAdapterError);
    rig.pump();
    EXPECT_EQ(toldOfLayouts(*rig.layout), callsBefore) << "the viewer was told of no request, and its layout stays";
    EXPECT_EQ(host->echo("layout").size(), 1u) << "only the layout asked for after connecting went out";
}

TEST(PCoIPAdapter, ALayoutTheLibraryRefusesIsReportedAsAFailedChange) {
    Rig rig;
    auto host = rig.streamingReady();
    const auto callsBefore = toldOfLayouts(*rig.layout).size();
    // The host goes; until the main thread hears of it the adapter still counts itself connected, and the library
    // refuses the request it makes meanwhile.
    host->close();
    ASSERT_TRUE(waitUntilTheLibraryHasNoSession());
    // On the main thread, as the viewer asks: told of the request first, so that the refusal ends the change.
    rig.adapter->requestNewLayout(false);
    rig.pump();
    const auto calls = toldOfLayouts(*rig.layout);
    ASSERT_EQ(calls.size(), callsBefore + 2);
    EXPECT_EQ(calls[callsBefore], "requested");
    EXPECT_EQ(calls[callsBefore + 1], "updated false");
    std::size_t refusals = 0;
    std::size_t requested = 0;
    for (const auto &e : rig.records->entries()) {
        refusals += e.level == platform::logging::Level::error &&
                    e.message.starts_with("pcoip_client_display_topology_request refused the layout (-3)");
        requested += e.message.starts_with("==> Pcoip Protocol Layout Requested");
    }
    EXPECT_EQ(refusals, 1u);
    EXPECT_EQ(requested, 1u) << "only the request after connecting is logged as requested";
}

TEST(PCoIPAdapter, WritesTheLibrarysLogIntoTheDecodedFolder) {
    ::testsupport::TempFolder folder;
    Rig rig;
    std::string encoded;
    for (char c : folder.path().string()) {
        encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    }
    rig.config->setLogFileFolder(encoded + " ");
    rig.open();
    ASSERT_TRUE(rig.reach(ProtocolState::connected));
    std::vector<std::string> logs;
    for (const auto &entry : std::filesystem::directory_iterator(folder.path())) {
        logs.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("Pcoip_", 0), 0u) << logs[0];
    EXPECT_EQ(logs[0].size(), std::string("Pcoip_2024_03_05_14_07_09.log").size()) << logs[0];
}

TEST(PCoIPAdapter, SendsKeysCharactersLockKeysAndThePointerOverTheWholeDesktop) {
    Rig rig;
    auto host = rig.streamingReady();
    rig.adapter->scanCodeDown(0x1D, true);
    rig.adapter->scanCodeUp(0x1D, false);
    rig.adapter->unicodeCharacterDown("\xC3\xA9"
                                      "a");
    rig.adapter->unicodeCharacterUp("");
    rig.adapter->virtualKeyCodeDown(0x41);
    LockKeyStates on;
    on.capsLock = true;
    rig.adapter->syncLockKeys(on, LockKeyStates{});
    LockKeyStates num;
    num.numLock = true;
    rig.adapter->syncLockKeys(num, LockKeyStates{});
    ASSERT_TRUE(host->waitForEcho("key", 4));
    ASSERT_TRUE(host->waitForEcho("char"));
    EXPECT_EQ(
        host->echo("key"), (std::vector<std::string>{"key 0x11D down", "key 0x1D up", "key 0x3A down", "key 0x3A up"}));
    EXPECT_EQ(host->echo("char"), std::vector<std::string>{"char 0xE9 down"});

    std::atomic<int> reports{0};
    LockKeyStates remote;
    rig.adapter->setUpdateLockKeyStatesAction([&](const LockKeyStates &s) {
        remote = s;
        ++reports;
    });
    host->send(LockKeys{0x06});
    ASSERT_TRUE(runMainUntil([&] { return reports.load() == 1; }, 5s));
    EXPECT_TRUE(remote.capsLock);
    EXPECT_TRUE(remote.scrollLock);
    EXPECT_FALSE(remote.numLock);
    EXPECT_FALSE(remote.kana);

    rig.layout->currentLayout = std::make_shared<DisplayLayout>(
        std::vector<std::shared_ptr<DisplayHead>>{head(0, 0, 1920, 1080), head(1920, 0, 1920, 1080)});
    platform::ui::Rect frame{{0, 0}, {3840, 1080}};
    MouseButtonPressedState pressed;
    pressed.leftPressed = true;
    pressed.rightPressed = true;
    pressed.mouseWheelChangedY = 3;
    rig.adapter->sendMouseMoveEvent(frame, 3839, 1080, {}, MouseButtonChanged{});
    rig.adapter->sendMouseMoveEvent(frame, 1920, 0, {}, MouseButtonChanged{});
    rig.adapter->sendMouseButtonEvent(frame, 5000, 540, pressed, MouseButtonChanged{});
    rig.adapter->sendMouseMoveEvent(platform::ui::Rect{{0, 0}, {0, 1080}}, 1, 1, {}, MouseButtonChanged{});
    rig.layout->currentLayout =
        std::make_shared<DisplayLayout>(std::vector<std::shared_ptr<DisplayHead>>{head(0, 0, 1, 1)});
    rig.adapter->sendMouseMoveEvent(frame, 0, 0, {}, MouseButtonChanged{}); // a box of one pixel: nothing to send
    rig.layout->currentLayout =
        std::make_shared<DisplayLayout>(std::vector<std::shared_ptr<DisplayHead>>{head(0, 0, 2, 2)});
    rig.adapter->sendMouseMoveEvent(platform::ui::Rect{{0, 0}, {2, 2}}, 1, 0, {}, MouseButtonChanged{});
    ASSERT_TRUE(host->waitForEcho("pointer", 4));
    EXPECT_EQ(
        host->echo("pointer"),
        (std::vector<std::string>{
            "pointer 65535 65535 0 buttons=0",
            "pointer 65535 32776 65535 buttons=0",
            "pointer 65535 65535 32797 buttons=5",
            "pointer 65535 65535 65535 buttons=0"}));
    ASSERT_TRUE(host->waitForEcho("wheel"));
    // The adapter sends the wheel negated (-3); the wire counts it positive up.
    EXPECT_EQ(host->echo("wheel"), std::vector<std::string>{"wheel 0 3"});
}

TEST(PCoIPAdapter, ShowsTheHostsCursorShapesAndHidesIt) {
    Rig rig;
    auto host = rig.streamingReady();
    std::vector<std::byte> planes(256, std::byte{0});
    host->send(PcoipCursor{1, 3, 4, 32, 32, 1, 1, planes});
    std::vector<std::byte> colour(16 * 16 * 4, std::byte{0x7F});
    host->send(PcoipCursor{0, 0, 0, 16, 16, 32, 0, colour});
    host->send(PcoipCursor{1, 0, 0, 32, 32, 1, 1, std::span<const std::byte>(planes).first(100)});
    host->send(CursorVisibility{false});
    host->send(CursorVisibility{false});
    host->send(CursorVisibility{true});
    ASSERT_TRUE(runMainUntil([&] { return rig.layout->cursors.size() == 3; }, 5s));
    rig.pump();
    std::vector<std::string> cursorCalls;
    for (const auto &c : rig.layout->calls()) {
        if (c.rfind("cursor", 0) == 0) {
            cursorCalls.push_back(c);
        }
    }
    EXPECT_EQ(
        cursorCalls,
        (std::vector<std::string>{
            "cursor image 32x32 hot 3,4", "cursor image 16x16 hot 0,0", "cursor arrow", "cursor set", "cursor set"}));
    EXPECT_EQ(rig.layout->cursors[1], rig.layout->cursors[2]) << "one invisible cursor";
    EXPECT_TRUE(rig.layout->cursors[1]->isHidden());
    EXPECT_EQ(rig.layout->images[0]->rgba()[3], 255) << "AND 0, XOR 0 is opaque black";
}

TEST(PCoIPAdapter, AFailedInitialisationEndsTheSessionWithItsStatusAndNeverConnects) {
    Rig rig;
    rig.config->setTrustedCaFile("/nonexistent/ca.pem");
    rig.open();
    ASSERT_TRUE(rig.reach(ProtocolState::disconnected));
    EXPECT_EQ(
        rig.states->states(), (std::vector<ProtocolState>{ProtocolState::connecting, ProtocolState::disconnected}));
    auto reason = rig.states->changes().back()->getDisconnectReason();
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->getReasonCode(), ProtocolDisconnectReasonCode::GenericError);
    EXPECT_EQ(reason->getReasonCodeRawValue(), static_cast<std::uint32_t>(PCOIP_ERR_CA_FILE));
    EXPECT_TRUE(rig.connector->endpoints().empty());
    EXPECT_EQ(rig.tracker->starts.load(), 0);
}

TEST(PCoIPAdapter, ReadsTheLibrarysStatisticsAndTheTopologySize) {
    Rig rig;
    EXPECT_EQ(rig.adapter->getFrameRate(), std::nullopt) << "no counter before a topology";
    auto host = rig.streamingReady();
    EXPECT_EQ(rig.adapter->getConnectToFirstFrameDuration(), std::nullopt);
    rig.sessionClock.advance(40ms);
    host->drawFrame();
    ASSERT_TRUE(host->waitForAck(1));
    EXPECT_EQ(rig.adapter->getConnectToFirstFrameDuration(), 40u);
    EXPECT_EQ(rig.adapter->getLatency(), std::nullopt) << "no round trip yet";
    rig.layout->currentLayout = std::make_shared<DisplayLayout>(
        std::vector<std::shared_ptr<DisplayHead>>{head(0, 0, 1920, 1080), head(1920, 0, 1920, 1080)});
    EXPECT_EQ(rig.adapter->getDisplayTopologySize(), 2u * 1920 * 1080);
}

TEST(PCoIPAdapter, GoesWhileTheHostStillTalksWithoutACallbackReachingIt) {
    auto rig = std::make_unique<Rig>();
    auto host = rig->streamingReady();
    std::atomic<int> seen{0};
    rig->adapter->setUpdateLockKeyStatesAction([&](const LockKeyStates &) { ++seen; });
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        for (int i = 0; i < 3000 && !stop.load(); ++i) {
            host->send(LockKeys{static_cast<std::uint8_t>(i & 0x0F)});
        }
    });
    ASSERT_TRUE(runMainUntil([&] { return seen.load() > 20; }, 5s));
    rig.reset(); // the adapter goes without exitProtocolClient(): it exits the library first
    int atEnd = seen.load();
    stop.store(true);
    flood.join();
    EXPECT_EQ(seen.load(), atEnd);
    EXPECT_TRUE(host->waitForEcho("bye"));
}

TEST(ProtocolAdapterFactory, MakesThePCoIPAdapterWithItsCompanions) {
    ProtocolAdapterFactory factory;
    auto config = pcoipConfiguration("h", 4172, "s", "t");
    auto layout = std::make_shared<FakeLayoutDelegate>();
    auto adapter =
        factory.createPCoIPAdapter(config, layout, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {});
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->protocolName(), "Pcoip");
    EXPECT_EQ(adapter->state(), ProtocolState::disconnected);
    EXPECT_EQ(adapter->getDisplayLayoutChangeDelegate(), layout);
    EXPECT_FALSE(adapter->sendCustomChannelMessage("kalvor", "KalvorMessageChannel", {1}));
    EXPECT_EQ(adapter->getTransportSelection(), "");
    EXPECT_TRUE(adapter->triggerShortcut(ProtocolShortcutType{}, "F1"));
}

} // namespace protocolstest::pcoipadapter
