// The PCoIP adapter over the real library against the simulator's instance over loopback TLS, on fake viewer
// delegates whose streaming windows hold real BGRX buffers.
#include "support/PCoIPTestSupport.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/SyncWait.h"
#include "platform/foundation/JsonCoding.h"
#include "platform/pcoip/PCoIPLibrary.h"
#include "platform/remoting/TransportFactory.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace protocols;
using namespace protocols::testsupport;
using platform::async::runMainUntil;
using platform::foundation::Value;
using ::testsupport::Simulator;

constexpr auto kWait = std::chrono::seconds(10);

Simulator &sim() {
    return Simulator::shared();
}

Value post(const std::string &route, const std::string &json) {
    return sim().control("POST", route, platform::foundation::readJson(json));
}

Value::Array logOf(const char *member) {
    return *sim().control("GET", "instance/log", Value()).find(member)->ifArray();
}

// The instance's layout events: the heads each request asked for.
std::vector<Value::Array> requestedLayouts() {
    std::vector<Value::Array> out;
    for (const Value &e : logOf("events")) {
        if (*e.find("event")->ifString() == "layout") {
            out.push_back(*e.find("requested")->ifArray());
        }
    }
    return out;
}

std::shared_ptr<platform::remoting::TransportConnector> webSocket() {
    static platform::remoting::TransportFactory factory;
    static auto connector = platform::remoting::WebSocketConnector::registerWith(factory);
    return connector;
}

std::shared_ptr<PCoIPProtocolConfiguration> instanceConfiguration() {
    auto config =
        pcoipConfiguration("localhost", static_cast<std::uint16_t>(sim().port()), "sim-session", "sim-connection-tag");
    config->setTrustedCaFile(sim().caFile().string());
    return config;
}

// The adapter connecting to the instance (reset first) over websockets, asking for two heads side by side by default.
struct InstanceRig : AdapterRig {
    explicit InstanceRig(
        const std::vector<std::shared_ptr<DisplayHead>> &requested = {head(1920, 0, 320, 180), head(0, 0, 320, 180)})
        : AdapterRig((sim().reset(), instanceConfiguration()), requested, false) {
        platform::pcoip::setTransportConnector(webSocket());
    }

    // Opens and waits for the topology of the layout the adapter asks for after connecting to be taken.
    void topologyTaken() {
        open();
        ASSERT_TRUE(reach(ProtocolState::connected, kWait));
        ASSERT_TRUE(runMainUntil([&] { return layout->count("updated true") == 1; }, kWait));
    }

    // The instance's frame counter in window |index|, once its buffer is taken back (no write is in flight then).
    std::uint32_t counterOnceCleared(std::size_t index) {
        adapter->clearDisplayBuffer(static_cast<std::int32_t>(index));
        const auto &window = *layout->windows[index];
        return Simulator::frameCounter(window.buffer(), static_cast<std::uint32_t>(window.frame().size.width));
    }
};

TEST(PCoIPAdapterOnInstance, StreamsTheInstancesPatternOncePerConnection) {
    InstanceRig rig;
    rig.open();
    rig.open(); // opening twice opens once
    rig.topologyTaken();
    EXPECT_EQ(logOf("hellos").size(), 1u);
    auto layouts = requestedLayouts();
    ASSERT_EQ(layouts.size(), 1u);
    ASSERT_EQ(layouts[0].size(), 2u) << "two heads: multi-head was set";
    EXPECT_EQ(*layouts[0][0].find("x")->ifInteger(), 1920);
    EXPECT_EQ(*layouts[0][0].find("primary")->ifInteger(), 0);
    EXPECT_EQ(*layouts[0][1].find("x")->ifInteger(), 0);
    EXPECT_EQ(*layouts[0][1].find("primary")->ifInteger(), 1);
    ASSERT_TRUE(rig.reach(ProtocolState::streaming, kWait));

    // Both windows get the pattern; a later frame on the second shows a later count than the first held.
    ASSERT_TRUE(runMainUntil([&] { return rig.layout->windows[0]->redraws >= 3; }, kWait));
    const std::uint32_t first = rig.counterOnceCleared(0);
    // Redraws already posted stand for tiles drawn before that read: run them first, so that the six counted
    // next (two frames of the second head) were drawn after it.
    bool posted = false;
    platform::async::MainExecutor::shared().post([&] { posted = true; });
    ASSERT_TRUE(runMainUntil([&] { return posted; }, kWait));
    const int drawn = rig.layout->windows[1]->redraws;
    ASSERT_TRUE(runMainUntil([&] { return rig.layout->windows[1]->redraws >= drawn + 6; }, kWait));
    const std::uint32_t second = rig.counterOnceCleared(1);
    EXPECT_GE(first, 1u);
    EXPECT_GT(second, first);

    // Trouble on the line changes nothing; the connection coming back asks for the layout again.
    (void)post("instance/pcoip/state", R"({"states": ["congested", "reconnecting", "connected"]})");
    ASSERT_TRUE(runMainUntil([&] { return requestedLayouts().size() == 2; }, kWait));
    EXPECT_EQ(rig.adapter->state(), ProtocolState::streaming);

    rig.adapter->closeSession();
    ASSERT_TRUE(rig.reach(ProtocolState::disconnected, kWait));
    EXPECT_EQ(rig.states->changes().back()->getDisconnectReason()->getReasonCodeRawValue(), 0x103u);
    rig.open();
    ASSERT_TRUE(rig.reach(ProtocolState::streaming, kWait));
    rig.pump();
    EXPECT_EQ(rig.layout->count("channel ready"), 2u) << "streaming starts once per connection";
    EXPECT_EQ(
        rig.states->states(),
        (std::vector<ProtocolState>{
            ProtocolState::connecting,
            ProtocolState::connected,
            ProtocolState::streaming,
            ProtocolState::disconnected,
            ProtocolState::connecting,
            ProtocolState::connected,
            ProtocolState::streaming}));
}

TEST(PCoIPAdapterOnInstance, EndsWithEachCauseOfTheInstanceAsItsReason) {
    for (const CauseRow &row : hostCauses()) {
        SCOPED_TRACE(row.cause);
        InstanceRig rig;
        rig.open();
        ASSERT_TRUE(rig.reach(ProtocolState::connected, kWait));
        // The instance may not have taken the connection as its own yet when the client reports it connected (under
        // load, on another thread): asked again until the connection ends.
        // The end is read from the states reported, not the state at the moment of looking, which may have moved on.
        std::shared_ptr<ProtocolStateChange> end;
        const auto ended = [&] {
            for (const auto &change : rig.states->changes()) {
                if (change->getNewState() == ProtocolState::disconnected) {
                    end = change;
                }
            }
            return end != nullptr;
        };
        for (int i = 0; i < 10 && !ended(); ++i) {
            (void)post("instance/disconnect", R"({"reason": )" + std::to_string(row.cause) + "}");
            (void)runMainUntil(ended, std::chrono::seconds(1));
        }
        ASSERT_TRUE(end) << "states reported: " << rig.states->states().size();
        auto reason = end->getDisconnectReason();
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->getReasonCode(), row.want);
        EXPECT_EQ(reason->getReasonCodeRawValue(), row.cause);
        rig.adapter->exitProtocolClient();
    }
}

TEST(PCoIPAdapterOnInstance, TakesTopologiesWithinFivePixelsOfTheRequest) {
    struct Row {
        int delta;
        bool accepted;
    };
    for (const Row &row : {Row{-4, true}, Row{-6, false}}) {
        SCOPED_TRACE(row.delta);
        InstanceRig rig({head(0, 0, 1920, 8)});
        (void)post("instance/config", R"({"layout": {"widthDelta": )" + std::to_string(row.delta) + "}}");
        rig.open();
        ASSERT_TRUE(runMainUntil(
            [&] { return rig.layout->count("updated true") + rig.layout->count("updated false") == 1; }, kWait));
        EXPECT_EQ(rig.layout->count("updated true"), row.accepted ? 1u : 0u);
        EXPECT_EQ(rig.layout->received->heads.at(0)->width, static_cast<std::uint32_t>(1920 + row.delta));
        EXPECT_EQ(rig.layout->windows[0]->getDisplayBufferPointer() != nullptr, row.accepted) << "lent only if taken";
    }
}

TEST(PCoIPAdapterOnInstance, SendsKeysCharactersLockKeysAndThePointerAsTheInstanceEchoes) {
    InstanceRig rig;
    rig.topologyTaken();
    rig.adapter->scanCodeDown(0x1D, true);
    rig.adapter->scanCodeUp(0x1D, false);
    rig.adapter->unicodeCharacterDown("\xC3\xA9");
    LockKeyStates caps;
    caps.capsLock = true;
    rig.adapter->syncLockKeys(caps, LockKeyStates{});
    rig.layout->currentLayout = std::make_shared<DisplayLayout>(
        std::vector<std::shared_ptr<DisplayHead>>{head(0, 0, 1920, 1080), head(1920, 0, 1920, 1080)});
    const platform::ui::Rect frame{{0, 0}, {3840, 1080}};
    MouseButtonPressedState pressed;
    pressed.leftPressed = true;
    pressed.rightPressed = true;
    pressed.mouseWheelChangedY = 3;
    rig.adapter->sendMouseMoveEvent(frame, 3839, 1080, {}, MouseButtonChanged{});
    rig.adapter->sendMouseMoveEvent(frame, 1920, 0, {}, MouseButtonChanged{});
    rig.adapter->sendMouseButtonEvent(frame, 5000, 540, pressed, MouseButtonChanged{});

    const std::vector<std::string> want = {
        R"({"type":"Key","scanCode":29,"flags":3})", // 0x11D: extended, down
        R"({"type":"Key","scanCode":29,"flags":0})",
        R"({"type":"KeyUnicode","codePoint":233,"flags":1})",
        R"({"type":"Key","scanCode":58,"flags":1})", // Caps Lock down and up
        R"({"type":"Key","scanCode":58,"flags":0})",
        R"({"type":"PointerAbsolute","headId":65535,"x":65535,"y":0,"buttons":0})",
        R"({"type":"PointerAbsolute","headId":65535,"x":32776,"y":65535,"buttons":0})",
        R"({"type":"PointerAbsolute","headId":65535,"x":65535,"y":32797,"buttons":5})",
        R"({"type":"Wheel","dx":0,"dy":3,"flags":0})", // -3 from the adapter, positive up on the wire
    };
    std::vector<std::string> got;
    ASSERT_TRUE(runMainUntil(
        [&] {
            got.clear();
            for (const Value &e : logOf("input")) {
                got.push_back(platform::foundation::writeJson(e));
            }
            return got.size() >= want.size();
        },
        kWait));
    EXPECT_EQ(got, want);

    std::atomic<int> reports{0};
    LockKeyStates remote;
    rig.adapter->setUpdateLockKeyStatesAction([&](const LockKeyStates &s) {
        remote = s;
        ++reports;
    });
    (void)post("instance/pcoip/locks", R"({"locks": 6})");
    ASSERT_TRUE(runMainUntil([&] { return reports.load() == 1; }, kWait));
    EXPECT_TRUE(remote.capsLock);
    EXPECT_TRUE(remote.scrollLock);
    EXPECT_FALSE(remote.numLock);
}

TEST(PCoIPAdapterOnInstance, ShowsTheInstancesCursorShapesAndOneInvisibleCursor) {
    InstanceRig rig;
    rig.topologyTaken();
    for (const char *shape : {"colour", "masked", "narrow", "unfit"}) {
        (void)post("instance/pcoip/cursor", std::string(R"({"shape": ")") + shape + R"("})");
    }
    (void)post("instance/pcoip/visibility", R"({"visible": false})");
    (void)post("instance/pcoip/visibility", R"({"visible": false})");
    (void)post("instance/pcoip/visibility", R"({"visible": true})");
    ASSERT_TRUE(runMainUntil([&] { return rig.layout->cursors.size() == 3; }, kWait));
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
            "cursor image 16x16 hot 3,2",
            "cursor image 32x32 hot 0,0",
            "cursor image 5x3 hot 2,1",
            "cursor arrow", // planes too short for the shape
            "cursor set",
            "cursor set"}));
    EXPECT_EQ(rig.layout->cursors[1], rig.layout->cursors[2]) << "one invisible cursor for both";
}

} // namespace
