// The Mivo adapter over the real Mivo library against the simulator's instance over loopback TLS (its websocket, and
// QUIC through the simulator's relay), on fake viewer delegates whose windows show the decoded frames; the retry pause
// runs on a manual clock.
#include "protocols/AVPlugin.h"
#include "protocols/FileStorage.h"
#include "protocols/MivoProtocolAdapter.h"
#include "protocols/MivoProtocolGatewayTokenRefresher.h"
#include "protocols/Printer.h"
#include "protocols/ProtocolAdapterError.h"
#include "protocols/ProtocolAdapterFactory.h"

#include "support/MivoPluginSupport.h"
#include "support/MivoTestSupport.h"

#include "platform/async/MainExecutor.h"
#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/mivo/Display.h"
#include "platform/mivo/Keyboard.h"
#include "platform/mivo/Mivo.h"
#include "platform/mivo/MivoError.h"
#include "platform/mivo/Pointer.h"
#include "platform/remoting/QuicConnector.h"
#include "platform/remoting/WebSocketConnector.h"
#include "platform/testing/MainLoopGaps.h"
#include "platform/testing/Python.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <set>
#include <thread>

namespace protocolstest::mivoadapter {

using namespace protocols;
using namespace protocols::testsupport;
using namespace std::chrono_literals;
using platform::foundation::Value;
using platform::logging::Level;
using S = ProtocolTransportSelection;

// Upper bound of a wait in until and thus of a hung test step: a predicate that turns true sooner
// ends the wait at once, and the test's pauses of 1 s, 5 s or 240 s don't count towards it,
// because they run on the rig's manual clock.
constexpr auto kWait = 10s;
// The token the simulator's instance accepts: its log marks a hello that carries it with
// tokenAccepted true, and one with "wrong-token-secret" with false. The gateway test also searches
// the log records for this text, so a changed value has to be changed there too.
const std::string kToken = "sim-auth-token";

::testsupport::Simulator &sim() {
    // The lambda runs once, on the first call, so both transports are registered with Mivo and the
    // probe options set before a test can open or probe anything. Tests therefore reach the
    // simulator through sim(), not through Simulator::shared().
    static ::testsupport::Simulator &s = []() -> ::testsupport::Simulator & {
        auto &shared = ::testsupport::Simulator::shared();
        // What registerWith returns is kept in a static, here and for QUIC below, so that it lasts
        // until the process ends and not just until this lambda returns.
        static auto webSocket =
            platform::remoting::WebSocketConnector::registerWith(platform::mivo::Mivo::transports());
        static auto quic = platform::remoting::QuicConnector::registerWith(platform::mivo::Mivo::transports());
        // A probe endpoint names just host, port, transport and IP version, so the path and the
        // certificate authority its TLS check needs have to be set here for the whole process.
        platform::mivo::Mivo::setProbeOptions({"/mivo", shared.caFile().string()});
        return shared;
    }();
    return s;
}

// Turns the main loop while it waits, so that work the adapter hands to the main thread can run; a
// plain sleep there would hold up the very thing waited for. Call it on the main thread. False
// means that kWait passed without the predicate turning true.
bool until(const std::function<bool()> &predicate) {
    return platform::async::runMainUntil(predicate, kWait);
}

// Scripts the instance's behaviour for the sessions that follow. Call it after the Rig is built,
// since the Rig's constructor resets the simulator by default, and before open(), since the first
// hello may go out at once.
void configure(const std::string &json) {
    (void)sim().control("POST", "instance/config", platform::foundation::readJson(json));
}

// The hellos in the order the instance logged them, refused ones included, which makes their
// number the number of attempts that got through. In each, "transport" is 2 for QUIC and 1 for
// WEBSOCKET. The array is copied out before the temporary answer it lies in is destroyed.
Value::Array hellos() {
    return *sim().control("GET", "instance/log", Value()).find("hellos")->ifArray();
}

// A port on |family|'s loopback that nothing listens on (bound, then closed).
std::uint16_t closedPort(int family) {
    const int fd = ::socket(family, SOCK_STREAM, 0);
    // Large enough for either family. Being zeroed, it asks bind for port 0, which lets the kernel
    // choose a free port; length is then narrowed to the structure of the family in use.
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto *a = reinterpret_cast<sockaddr_in *>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    } else {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    }
    // Stays 0 when bind or getsockname fails; otherwise it gets the port the kernel chose. The
    // socket never listens, so a TCP connection to that port is refused instead of left waiting.
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        port = ntohs(
            family == AF_INET ? reinterpret_cast<sockaddr_in *>(&address)->sin_port
                              : reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    }
    ::close(fd);
    return port;
}

// An extended endpoint on the simulator's host with the session and token that instanceConfig uses
// by default. The port fills both port fields. The gateway tests take the result and set
// isZentroGateway and extensionData on it before they build the configuration.
ProtocolConnectionEndpoint webSocketEndpoint(std::uint16_t port) {
    return {
        ProtocolTransportType::WebSocket,
        false,
        "localhost",
        port,
        "/mivo",
        port,
        "s-1",
        kToken,
        ProtocolIpVersion::Ipv4,
        ""};
}

// Without endpoints the adapter derives its attempts from the selection: AUTO gives QUIC and then
// WEBSOCKET, TCP gives WEBSOCKET. Endpoints that are passed in replace those, whatever the
// selection says: GivesExtendedEndpointsOneAttemptEach passes UDP with two WebSocket endpoints and
// sees WEBSOCKET attempts.
std::shared_ptr<MivoProtocolConfiguration>
instanceConfig(S selection, const std::string &token = kToken, std::vector<ProtocolConnectionEndpoint> endpoints = {}) {
    // The configuration's port is QUIC's: the relay's.
    return std::make_shared<MivoProtocolConfiguration>(
        "quorvel-client",
        "localhost",
        static_cast<std::uint16_t>(sim().quicPort()),
        "/mivo",
        static_cast<std::uint16_t>(sim().port()),
        selection,
        sim().caFile().string(),
        false,
        false,
        "s-1",
        token,
        std::nullopt,
        false,
        std::move(endpoints),
        std::vector<ProtocolCustomChannel>{},
        ProtocolProxyType::NoProxy,
        std::nullopt,
        std::nullopt,
        std::nullopt,
        std::nullopt);
}

// Heads are 180 high at 96 dpi on one row, and index 0 is the primary one. Callers lay them edge
// to edge, each x being the sum of the widths before it: 0, then 320, then 320 + 240 = 560. Keep
// the widths within a layout different, because showsFrames tells heads apart by width.
std::shared_ptr<DisplayHead> head(const std::string &name, int index, std::uint32_t x, std::uint32_t width) {
    return std::make_shared<DisplayHead>(name, index, index == 0, x, 0, width, 180, 96);
}

// One adapter on fake delegates with two windows, opened in a task of the shared pool.
struct Rig {
    // Builds the adapter without opening it, so a test can still script the instance or the
    // delegates. Pass resetInstance as false when several rigs share one instance log or
    // configuration. The member initializers have run by now, so the delegates, records and clock
    // used below exist.
    explicit Rig(
        std::shared_ptr<MivoProtocolConfiguration> config,
        bool resetInstance = true,
        ProtocolShortcutsMap shortcutsMap = {},
        bool gatewayRefresher = false) {
        std::shared_ptr<ProtocolGatewayTokenRefresherFactory> refresherFactory;
        if (gatewayRefresher) {
            // The refresher gets the same records and clock as the adapter: its sleeps count in
            // clock.pendingTimers() and end with clock.advance(), and its log lines are found by
            // logged().
            refresherFactory = std::make_shared<MivoProtocolGatewayTokenRefresherFactory>(
                sim().caFile().string(), platform::logging::Logger("test", records), &clock);
        }
        if (resetInstance) {
            sim().reset();
        }
        // Two heads for the two windows below, matched by position: the 320 wide head goes to
        // screen-0 and the 240 wide one to screen-1.
        layout->layoutToRequest = std::make_shared<DisplayLayout>(
            std::vector<std::shared_ptr<DisplayHead>>{head("one", 0, 0, 320), head("two", 1, 320, 240)});
        layout->windows = {
            std::make_shared<FakeMivoWindow>("screen-0"),
            std::make_shared<FakeMivoWindow>("screen-1", platform::ui::Point{1440, 0})};
        adapter = std::make_shared<MivoProtocolAdapter>(
            std::move(config),
            channels,
            layout,
            av,
            shortcuts,
            notifications,
            std::make_shared<ProtocolStateMachine>(states),
            tracker,
            std::move(refresherFactory),
            std::move(shortcutsMap),
            platform::logging::Logger("test", records),
            &clock);
    }
    // The opening task writes to this rig's members through a captured this, so the rig has to
    // outlast it; that is why the wait for opened comes first. A rig that was never opened would
    // wait out kWait here.
    ~Rig() {
        (void)until([&] { return opened.load(); });
        if (adapter->mivoClient()) {
            // A connected client ends with its disconnection, told to the delegate last (nothing may still be
            // reporting when the process ends); one that never connected with the release.
            const bool connected = adapter->state() != ProtocolState::connecting;
            // Counted before the close, because a rig that was opened more than once already holds
            // earlier disconnections; the wait below is for one more than these.
            const auto ended = disconnections();
            adapter->closeSession();
            (void)until([&] { return !adapter->mivoClient() && (!connected || disconnections() > ended); });
        }
    }

    // Returns at once; the opening runs on the pool and its result is picked up with finish(). To
    // open the same rig again, set opened to false first, or finish() would take the earlier
    // opening's end for the new one's.
    void open() {
        platform::async::spawn(platform::async::ThreadPool::shared(), [this]() -> platform::async::Task<void> {
            try {
                co_await adapter->openSessionAsync();
            } catch (...) {
                // An exception is kept for finish() instead of leaving the task. Nothing clears
                // failure between openings, so a rig is opened again only after an opening that
                // succeeded.
                failure = std::current_exception();
            }
            // Stored after failure is written. The main thread reads failure only once it has seen
            // opened true, and this order is what makes that read free of a data race.
            opened.store(true);
        });
    }
    // The opening's end; its error, if any.
    std::optional<ProtocolAdapterError> finish() {
        // Nothing returned means that the opening succeeded, or that it failed with something
        // other than a ProtocolAdapterError, which is then already recorded as a test failure.
        // Callers compare the returned error's case, subject or message.
        EXPECT_TRUE(until([&] { return opened.load(); }));
        if (!failure) {
            return std::nullopt;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const ProtocolAdapterError &e) {
            return e;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "unexpected error: " << e.what();
        }
        return std::nullopt;
    }
    // Lets the 1 s retry pause end.
    void retryPause() {
        // The adapter has to be asleep before the clock moves: an advance that came earlier would
        // not count towards a pause that starts after it, and the opening would then hang until
        // kWait.
        ASSERT_TRUE(until([&] { return clock.pendingTimers() == 1; }));
        clock.advance(1s);
    }
    // Counts the disconnected states told to the delegate over the rig's whole life. To wait for
    // one particular end, take the count first and wait until it is exceeded.
    [[nodiscard]] std::size_t disconnections() const {
        const auto seen = states->states();
        return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), ProtocolState::disconnected));
    }
    // The delegate heard of |state| (the machine stores a state before it tells).
    bool reach(ProtocolState state) {
        // Searches the whole history, so a state that was already left still counts. After a
        // second opening of the same rig it would answer from the first session; tests compare
        // adapter->state() or a count there instead.
        return until([&] {
            const auto seen = states->states();
            return std::find(seen.begin(), seen.end(), state) != seen.end();
        });
    }
    // Opened, streaming and the first layout mapped.
    void stream() {
        // For a rig's first session only: the layout counts add up over sessions, so a second one
        // waits for "updated true" to reach 2. An ASSERT that fails in here leaves this helper,
        // not the test that called it.
        open();
        ASSERT_FALSE(finish().has_value());
        ASSERT_TRUE(reach(ProtocolState::streaming));
        ASSERT_TRUE(until([&] { return layout->count("updated true") == 1; }));
    }
    // Looks for the text anywhere in a message, but at exactly the given level, and through the
    // records of the rig's whole life. A false answer about something that comes late means little
    // unless the test has first waited for a later event.
    [[nodiscard]] bool logged(Level level, const std::string &text) const {
        for (const auto &e : records->entries()) {
            if (e.level == level && e.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Declared before the adapter, which holds its address, and so destroyed after it. No time
    // passes on it unless a test advances it, which makes pendingTimers() an exact count of the
    // sleeps under way.
    platform::async::ManualClock clock;
    std::shared_ptr<::testsupport::RecordingHandler> records = std::make_shared<::testsupport::RecordingHandler>();
    std::shared_ptr<FakeMivoLayoutDelegate> layout = std::make_shared<FakeMivoLayoutDelegate>();
    std::shared_ptr<FakeMivoStateDelegate> states = std::make_shared<FakeMivoStateDelegate>();
    std::shared_ptr<FakeMivoMetricTracker> tracker = std::make_shared<FakeMivoMetricTracker>();
    std::shared_ptr<RecordingChannelDelegate> channels = std::make_shared<RecordingChannelDelegate>();
    std::shared_ptr<RecordingAVDelegate> av = std::make_shared<RecordingAVDelegate>();
    std::shared_ptr<RecordingShortcutDelegate> shortcuts = std::make_shared<RecordingShortcutDelegate>();
    std::shared_ptr<RecordingNotificationDelegate> notifications = std::make_shared<RecordingNotificationDelegate>();
    std::shared_ptr<MivoProtocolAdapter> adapter;
    // Written by a pool thread and polled by the main thread, hence atomic.
    std::atomic<bool> opened{false};
    std::exception_ptr failure;
};

// Compares one reported change with the transport and counters it carries. The null check is an
// ASSERT so that the lines below don't follow a null pointer; it ends only this helper.
void expectChange(
    const std::shared_ptr<ProtocolStateChange> &change,
    ProtocolState state,
    const std::string &transport,
    bool fallback,
    int retries) {
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->getNewState(), state);
    EXPECT_EQ(change->getTransport(), transport);
    EXPECT_EQ(change->isFallback(), fallback);
    EXPECT_EQ(change->getRetriesBeforeFallback(), retries);
}

// Waits for a completed frame of the given width. The width is what shows which head the window
// displays, and after a new layout it tells a new frame from one of the old size: 200 against the
// earlier 240.
bool showsFrames(const FakeMivoWindow &window, std::uint32_t width) {
    return until([&] {
        auto buffer = window.surface()->buffer();
        return buffer->framesCompleted() >= 1 && buffer->snapshot().width == width;
    });
}

TEST(MivoAdapter, AutoConnectsOverQuicAtItsFirstTry) {
    // Without the relay the configuration's QUIC port would be 0 and the test would fail later
    // with a less clear message.
    ASSERT_NE(sim().quicPort(), 0) << "the simulator runs no QUIC relay";
    Rig rig(instanceConfig(S::AUTO));
    rig.open();
    ASSERT_FALSE(rig.finish().has_value());
    ASSERT_TRUE(rig.reach(ProtocolState::streaming));
    // No sleeping timer means that no retry pause was started. Together with the single hello
    // checked below, this shows that the first try was the one that connected.
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
    EXPECT_TRUE(rig.states->events().empty());
    const auto changes = rig.states->changes();
    ASSERT_EQ(changes.size(), 3u);
    expectChange(changes[0], ProtocolState::connecting, "QUIC", false, 0);
    expectChange(changes[1], ProtocolState::connected, "QUIC", false, 0);
    expectChange(changes[2], ProtocolState::streaming, "QUIC", false, 0);
    EXPECT_EQ(rig.adapter->getTransportSelection(), "QUIC");
    EXPECT_TRUE(showsFrames(*rig.layout->windows[0], 320));
    const auto seen = hellos();
    ASSERT_EQ(seen.size(), 1u);
    // 2 is QUIC in a hello; the fallback test below sees 1 for WEBSOCKET.
    EXPECT_EQ(*seen[0].find("transport")->ifInteger(), 2);
}

// The instance refuses QUIC hellos: two tries 1 s apart, then WEBSOCKET.
TEST(MivoAdapter, AutoRetriesARefusedQuicOnceThenFallsBackToWebSocket) {
    Rig rig(instanceConfig(S::AUTO));
    configure(R"({"refuseQuic": true})");
    rig.open();
    ASSERT_TRUE(until([&] { return rig.clock.pendingTimers() == 1; }));
    // Kept as a strong reference up to the comparison below. That also keeps the address taken, so
    // a different pointer afterwards does mean a different client.
    const auto quic = rig.adapter->mivoClient();
    rig.clock.advance(1s);
    EXPECT_TRUE(rig.logged(Level::warning, "will try again after 1 sec"));
    // A try that will be repeated is only logged. The connectAttemptFailed event is told once per
    // endpoint, when its tries are used up, so there is none during the pause and one at the end.
    EXPECT_TRUE(rig.states->events().empty());
    ASSERT_FALSE(rig.finish().has_value());
    ASSERT_TRUE(rig.reach(ProtocolState::streaming));
    // The fallback's endpoint has a client of its own.
    ASSERT_NE(quic, nullptr);
    EXPECT_NE(rig.adapter->mivoClient(), quic);
    EXPECT_EQ(quic->transportSelection(), 2);

    const auto events = rig.states->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->getEvent(), ProtocolEvent::connectAttemptFailed);
    EXPECT_EQ(events[0]->getTransport(), "QUIC");
    EXPECT_FALSE(events[0]->isFallback());
    EXPECT_EQ(events[0]->getRetriesBeforeFallback(), 0);
    // One connecting (the retry and the fallback find the state unchanged), then connected with the counters reset.
    const auto changes = rig.states->changes();
    ASSERT_EQ(changes.size(), 3u);
    expectChange(changes[0], ProtocolState::connecting, "QUIC", false, 0);
    expectChange(changes[1], ProtocolState::connected, "WEBSOCKET", false, 0);
    expectChange(changes[2], ProtocolState::streaming, "WEBSOCKET", false, 0);
    // Two tries per endpoint here, the first and one retry, against one try for an endpoint from
    // an extended list. The count of failures goes back to 0 on connecting, although two were
    // refused.
    EXPECT_EQ(rig.adapter->maxUnSuccessfulConnections(), 2);
    EXPECT_EQ(rig.adapter->unSuccessfulConnections(), 0);
    EXPECT_EQ(rig.adapter->getTransportSelection(), "WEBSOCKET");
    EXPECT_TRUE(rig.adapter->isUsingFallbackTransport());
    // The fallback rewrites the selection in the current configuration to TCP, while the initial
    // selection keeps what the caller asked for.
    EXPECT_EQ(rig.adapter->protocolConfig()->transportSelection(), S::TCP);
    EXPECT_EQ(rig.adapter->initialTransportSelection(), S::AUTO);
    // The metric tracker starts on the successful connection, not on each of the three attempts.
    EXPECT_EQ(rig.tracker->starts.load(), 1);
    const auto seen = hellos();
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Attempts 0 and 1 are the QUIC endpoint's two tries and carry 2; attempt 2 is the
        // fallback and carries 1.
        EXPECT_EQ(*seen[i].find("transport")->ifInteger(), i < 2 ? 2 : 1) << i;
    }
    EXPECT_TRUE(*seen[2].find("tokenAccepted")->ifBool());
}

// The second attempt goes through the client of the first: its channel opens and carries messages, and the
// plug-ins of the connection drive it.
TEST(MivoAdapter, TcpTriesARefusedHelloAgainOneSecondLaterOnTheSameClient) {
    auto config = instanceConfig(S::TCP);
    // Custom channels are set before the rig is built, because the adapter takes them from its
    // configuration when it connects.
    config->setCustomChannels({ProtocolCustomChannel("kalvor", "KalvorMessageChannel")});
    Rig rig(config);
    // Just the next hello is refused, so the second one succeeds without the script being changed
    // in between.
    configure(R"({"refuseNext": 1, "refuseReason": 8})");
    rig.open();
    ASSERT_TRUE(until([&] { return rig.clock.pendingTimers() == 1; }));
    const auto refused = rig.adapter->mivoClient();
    ASSERT_NE(refused, nullptr);
    rig.clock.advance(1s);
    ASSERT_FALSE(rig.finish().has_value());
    ASSERT_TRUE(rig.reach(ProtocolState::streaming));
    // A retry on the same endpoint reuses the client, unlike a fallback to another endpoint, which
    // creates one. The rest of the test shows that what was set up on this client before the
    // refusal, such as its channel and plug-ins, works on the second try.
    EXPECT_EQ(rig.adapter->mivoClient(), refused);
    const auto seen = hellos();
    ASSERT_EQ(seen.size(), 2u); // the first refused by the script, both with the session's token
    for (const auto &hello : seen) {
        EXPECT_TRUE(*hello.find("tokenAccepted")->ifBool());
    }
    EXPECT_TRUE(rig.states->events().empty());
    EXPECT_TRUE(rig.logged(Level::warning, "== Mivo Connect Failed (SelectedTransport: WEBSOCKET, Error(code: 4"));
    EXPECT_EQ(rig.states->changes().at(0)->getNewState(), ProtocolState::connecting);
    expectChange(rig.states->changes().at(1), ProtocolState::connected, "WEBSOCKET", false, 0);
    EXPECT_FALSE(rig.adapter->isUsingFallbackTransport());

    ASSERT_TRUE(until([&] { return rig.channels->size() == 1; }));
    EXPECT_EQ(rig.channels->lines()[0], "opened kalvor.KalvorMessageChannel");
    ASSERT_TRUE(rig.adapter->sendCustomChannelMessage("kalvor", "KalvorMessageChannel", {'m', 's', 'g'}));
    ASSERT_TRUE(until([&] {
        const auto agent = sim().control("GET", "instance/agent/log", Value());
        // The message counts as delivered once the instance's agent has logged a request; the
        // send's own answer says only that the library took it.
        return !agent.find("requests")->ifArray()->empty();
    }));
    auto storage = rig.adapter->fileStorage();
    ASSERT_TRUE(storage && rig.adapter->avPlugin() && rig.adapter->printer());
    (void)sim().control(
        "POST", "instance/files", platform::foundation::readJson(R"({"put": {"after-retry.txt": "x"}})"));
    // Lists a file that was put there after the retry, which shows that the plug-in talks to the
    // live session and not to the refused attempt.
    const auto listed = awaitTask(storage->listFolder(std::nullopt));
    ASSERT_TRUE(listed.ended);
    ASSERT_FALSE(listed.error);
    ASSERT_TRUE(listed.value.has_value());
    ASSERT_EQ(listed.value->size(), 1u);
    EXPECT_EQ(listed.value->at(0).name, "after-retry.txt");
    EXPECT_TRUE(showsFrames(*rig.layout->windows[0], 320));
}

TEST(MivoAdapter, GivesExtendedEndpointsOneAttemptEach) {
    const auto port = static_cast<std::uint16_t>(sim().port());
    // The first endpoint points at a port nobody listens on and the second at the simulator. UDP
    // as the selection has no part in the outcome, since a list of endpoints takes its place.
    Rig rig(instanceConfig(S::UDP, kToken, {webSocketEndpoint(closedPort(AF_INET)), webSocketEndpoint(port)}));
    rig.open();
    ASSERT_FALSE(rig.finish().has_value());
    ASSERT_TRUE(rig.reach(ProtocolState::connected));
    // An endpoint from the list gets a single try, so the adapter goes on to the next one without
    // a pause.
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
    EXPECT_EQ(rig.adapter->maxUnSuccessfulConnections(), 1);
    const auto events = rig.states->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->getTransport(), "WEBSOCKET");
    EXPECT_FALSE(events[0]->isFallback());
    EXPECT_TRUE(rig.logged(Level::warning, "** ConnectAsync failed for endpoint: {transport: WebSocket"));
    EXPECT_TRUE(rig.logged(Level::info, "** ConnectAsync succeeded for endpoint: {transport: WebSocket"));
    expectChange(rig.states->changes().at(1), ProtocolState::connected, "WEBSOCKET", false, 0);
    // The attempt on the closed port fails before a hello can be sent, so just the second
    // endpoint's hello is in the log.
    EXPECT_EQ(hellos().size(), 1u);
}

TEST(MivoAdapter, ThrowsTheLastCodeAndMessageWhenEveryEndpointFails) {
    Rig rig(instanceConfig(S::AUTO, "wrong-token-secret"));
    rig.open();
    // One pause for the whole opening: QUIC is tried, waits 1 s and is tried again, and then
    // WEBSOCKET is tried once. That makes the three hellos counted at the end.
    rig.retryPause();
    const auto error = rig.finish();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->errorCase(), ProtocolAdapterError::Case::connectFailed);
    EXPECT_EQ(error->subject(), "4"); // refused: the wrong token
    const auto events = rig.states->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->getTransport(), "QUIC");
    EXPECT_EQ(events[1]->getTransport(), "WEBSOCKET");
    EXPECT_TRUE(events[1]->isFallback());
    // An event carries the count from before its own endpoint is added. QUIC's event in the
    // fallback test has 0, WEBSOCKET's here has 1, and the adapter stands at 2 once both have
    // failed.
    EXPECT_EQ(events[1]->getRetriesBeforeFallback(), 1);
    EXPECT_EQ(events[1]->getErrorMessage(), error->message());
    EXPECT_NE(error->message().find("AUTHORIZATION_DENIED"), std::string::npos) << error->message();
    // Failing on the last endpoint leaves the state at connecting and the client in place. The
    // session is over for the viewer only after closeSession(), which the steps below check.
    EXPECT_EQ(rig.adapter->state(), ProtocolState::connecting);
    EXPECT_TRUE(rig.adapter->isFallbackConnection());
    EXPECT_EQ(rig.adapter->retriesBeforeFallback(), 2);
    // Not left connecting: the library reports no end of a session that never opened, so the close does, with the
    // last refusal's reason.
    rig.adapter->closeSession();
    const auto changes = rig.states->changes();
    ASSERT_EQ(
        rig.states->states(),
        (std::vector{ProtocolState::connecting, ProtocolState::disconnecting, ProtocolState::disconnected}));
    expectChange(changes[1], ProtocolState::disconnecting, "WEBSOCKET", true, 2);
    ASSERT_NE(changes[2]->getDisconnectReason(), nullptr);
    // Two numberings meet here: the opening's error carries code 4 as its subject, while the
    // reported disconnect reason is 6, AuthorizationDenied.
    EXPECT_EQ(changes[2]->getDisconnectReason()->getReasonCode(), ProtocolDisconnectReasonCode::AuthorizationDenied);
    EXPECT_EQ(changes[2]->getDisconnectReason()->getReasonCodeRawValue(), 6u);
    EXPECT_TRUE(rig.logged(Level::info, "Mivo session closed after its opening failed on every endpoint (reason: 6"));
    rig.adapter->closeSession();
    EXPECT_EQ(rig.states->states().size(), 3u) << "reported once";
    const auto seen = hellos();
    ASSERT_EQ(seen.size(), 3u); // QUIC twice, WEBSOCKET once
    for (const auto &hello : seen) {
        EXPECT_FALSE(*hello.find("tokenAccepted")->ifBool());
    }
    // The token must not reach the log, even in the messages about its refusal.
    for (const auto &e : rig.records->entries()) {
        EXPECT_EQ(e.message.find("wrong-token-secret"), std::string::npos) << e.message;
    }
}

TEST(MivoAdapter, MapsTheAnsweredLayoutOntoTheWindowsAndStreamsOnce) {
    Rig rig(instanceConfig(S::TCP));
    // serverExtension is itself a JSON text inside the JSON configuration, hence the escaped
    // quotes. The adapter has to parse it a second time to get the reconnect values checked below.
    // The two raw literals are joined into one string.
    configure(R"({"serverExtension": "{\"reconnectInfo\": {\"reconnectEnabled\": true, \"reconnectTimeout\": 120, )"
              R"(\"reconnectToken\": \"reconnect-secret\"}}"})");
    rig.stream();
    // The exact order matters to the viewer: the layout is requested, the answer with two heads
    // arrives, the channel is declared ready, and only then is the update reported as done.
    // "single" stands for the opening's own request.
    EXPECT_EQ(
        rig.layout->calls(),
        (std::vector<std::string>{"layout pair single", "requested", "received 2", "channel ready", "updated true"}));
    EXPECT_TRUE(showsFrames(*rig.layout->windows[0], 320));
    EXPECT_TRUE(showsFrames(*rig.layout->windows[1], 240));
    EXPECT_TRUE(rig.logged(Level::info, "Protocol state is set to Streaming"));
    // The head's position within the layout (x 320) and the window's position on the screen (x
    // 1440) are separate coordinates. Heads are matched to windows by index, not by place.
    EXPECT_TRUE(rig.logged(
        Level::info,
        "\thead[1] {name: two, props: {x: 320, y: 0, size: 240x180, isPrimary: false, dpi: 96}} is MAPPED to "
        "taregetController[1] { screenName: screen-1, screenOrigin: (1440.0, 0.0),  width: 240, height: 180 }"));
    // The values come from the serverExtension configured above, so the adapter read them from the
    // instance's answer.
    EXPECT_TRUE(rig.adapter->reconnectEnabled());
    EXPECT_EQ(rig.adapter->reconnectTimeout(), 120);
    EXPECT_TRUE(rig.adapter->hasObservations());
    // The instance's limits when the test configures none; the caps test below overrides them.
    EXPECT_EQ(rig.adapter->getMaxDisplayResolution(), (platform::ui::Size{4096, 2160}));
    EXPECT_EQ(rig.adapter->getMaxHeads(), std::optional<std::uint32_t>(4));

    // A later layout, of other sizes while frames stream, only remaps.
    rig.layout->layoutToRequest = std::make_shared<DisplayLayout>(
        std::vector<std::shared_ptr<DisplayHead>>{head("one", 0, 0, 160), head("two", 1, 160, 200)});
    // The argument asks for the multi-monitor pair, which the delegate records as "layout pair
    // multi"; the opening asked for "layout pair single".
    rig.adapter->requestNewLayout(true);
    ASSERT_TRUE(until([&] { return rig.layout->count("updated true") == 2; }));
    // Readiness is told once per session. A second report would make the viewer start streaming
    // again, so the remap may change neither this count nor the list of states.
    EXPECT_EQ(rig.layout->count("channel ready"), 1u);
    EXPECT_EQ(rig.layout->count("layout pair multi"), 1u);
    EXPECT_TRUE(showsFrames(*rig.layout->windows[1], 200));
    EXPECT_EQ(
        rig.states->states(),
        (std::vector{ProtocolState::connecting, ProtocolState::connected, ProtocolState::streaming}));

    // The mappings refused: reported, the session goes on.
    rig.layout->twice = true;
    // The fake delegate's twice flag makes the mapping fail. Such a failure is reported as
    // "updated false" and logged as an error, but the session that is already streaming keeps its
    // state.
    rig.adapter->requestNewLayout(false);
    ASSERT_TRUE(until([&] { return rig.layout->count("updated false") == 1; }));
    EXPECT_TRUE(rig.logged(Level::error, "Unable to map layout displays: "));
    EXPECT_EQ(rig.adapter->state(), ProtocolState::streaming);
    for (const auto &e : rig.records->entries()) {
        EXPECT_EQ(e.message.find("reconnect-secret"), std::string::npos) << e.message;
    }
}

TEST(MivoAdapter, StreamsOnlyOnceAMappingSucceededAndKeepsEachWindowOnItsOwnHead) {
    Rig rig(instanceConfig(S::TCP));
    // Set before the opening, so that the first layout already fails to map and the session stays
    // in connected, without the ready report.
    rig.layout->twice = true;
    rig.open();
    ASSERT_FALSE(rig.finish().has_value());
    ASSERT_TRUE(until([&] { return rig.layout->count("updated false") == 1; }));
    EXPECT_EQ(rig.adapter->state(), ProtocolState::connected);
    EXPECT_EQ(rig.layout->count("channel ready"), 0u);

    // Three heads; the middle window gets none: the last one still shows the third head, not the second.
    rig.layout->twice = false;
    // The delegate leaves the window at index 1 without a head. An unassigned window must not
    // shift those behind it: window 2 has to show head 2.
    rig.layout->unassigned = 1;
    rig.layout->layoutToRequest = std::make_shared<DisplayLayout>(std::vector<std::shared_ptr<DisplayHead>>{
        head("one", 0, 0, 320), head("two", 1, 320, 240), head("three", 2, 560, 160)});
    rig.layout->windows.push_back(std::make_shared<FakeMivoWindow>("screen-2"));
    rig.adapter->requestNewLayout(true);
    // One window without a head is logged as an error, yet the update as a whole counts as
    // successful and starts the streaming that the first mapping could not.
    ASSERT_TRUE(until([&] { return rig.layout->count("updated true") == 1; }));
    EXPECT_TRUE(rig.reach(ProtocolState::streaming));
    EXPECT_EQ(rig.layout->count("channel ready"), 1u);
    EXPECT_TRUE(rig.logged(
        Level::error, "Controller[screen-1] displayHead is not assigned after onDisplayLayoutReceivedFromProtocol"));
    EXPECT_TRUE(showsFrames(*rig.layout->windows[0], 320));
    // 160 is the third head's width. Had the heads moved up to fill the gap, this window would
    // show the second one, 240 wide.
    EXPECT_TRUE(showsFrames(*rig.layout->windows[2], 160));
    EXPECT_EQ(rig.layout->windows[1]->surface()->buffer()->framesCompleted(), 0u);
}

TEST(MivoAdapter, RequestsLayoutsWithinTheirLimitsScalingAndMode) {
    Rig rig(instanceConfig(S::TCP));
    // Without a client nothing is asked for, and nothing fails.
    EXPECT_NO_THROW(rig.adapter->requestNewLayout(false));
    // These calls come before open(), so there is no client yet. The request is dropped with a
    // debug entry, the setters answer false and the limits are empty.
    EXPECT_TRUE(rig.logged(Level::debug, "requestNewLayout cannot be made since MIVO Client is nil"));
    EXPECT_FALSE(rig.adapter->setDisplayMode(true));
    EXPECT_EQ(rig.adapter->getMaxDisplayResolution(), std::nullopt);
    EXPECT_EQ(rig.adapter->getMaxHeads(), std::nullopt);

    // One usable side and one of zero: the adapter must take the pair as unknown instead of
    // offering a size of 3840x0.
    configure(R"({"caps": {"maxHeadWidth": 3840, "maxHeadHeight": 0, "maxHeads": 2}})");
    rig.layout->refuse = true; // never streams: the state stays connected
    rig.layout->scaling = true;
    rig.open();
    ASSERT_FALSE(rig.finish().has_value());
    ASSERT_TRUE(until([&] { return rig.layout->count("updated false") == 1; }));
    auto client = rig.adapter->mivoClient();
    ASSERT_NE(client, nullptr);
    // The delegate's scaling flag reached the client's display with the request, although the
    // delegate then refused the layout.
    EXPECT_EQ(client->display().imageScaling(), 1);
    EXPECT_TRUE(rig.logged(Level::info, "display.imageScaling = SCALING) <==\n\thead[one]: "));
    // High-DPI mode needs both the scaling and a streaming session. Scaling is already on here, so
    // it is the state, still connected, that makes the answer false.
    EXPECT_FALSE(rig.adapter->isInHighDpiMode()); // not streaming
    EXPECT_EQ(rig.adapter->isDisplayModeBestQuality(), std::nullopt);
    EXPECT_TRUE(rig.logged(Level::error, "MivoClient is nil"));
    // Unlike the queries above, setting the mode needs only a client, not a streaming session, and
    // it is applied to the display at once.
    EXPECT_TRUE(rig.adapter->setDisplayMode(true));
    EXPECT_EQ(client->display().streamingMode(), 1);
    EXPECT_EQ(rig.adapter->getMaxDisplayResolution(), std::nullopt);
    EXPECT_TRUE(rig.logged(
        Level::info, "The max caps width 3840 or height 0 from mivo has zero value, returning nil for max size."));
    EXPECT_EQ(rig.adapter->getMaxHeads(), std::optional<std::uint32_t>(2));

    // A layout the viewer cannot give, or one without heads, fails before anything changes.
    const auto requested = rig.layout->count("requested");
    // Scaling is switched off on the delegate just so that a partly applied request would show:
    // imageScaling must still be 1 after both failures, and the count of "requested" must not have
    // moved.
    rig.layout->scaling = false;
    rig.layout->layoutToRequest = std::make_shared<DisplayLayout>(std::vector<std::shared_ptr<DisplayHead>>{});
    try {
        rig.adapter->requestNewLayout(false);
        // Reached only if the request did not throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const ProtocolAdapterError &e) {
        EXPECT_EQ(e.errorCase(), ProtocolAdapterError::Case::requestToplogyFailed);
        EXPECT_EQ(e.message(), "List of display heads is empty");
    }
    // No layout at all is a different failure from a layout without heads and has a message of its
    // own.
    rig.layout->layoutToRequest = nullptr;
    try {
        rig.adapter->requestNewLayout(false);
        ADD_FAILURE() << "no error";
    } catch (const ProtocolAdapterError &e) {
        EXPECT_EQ(e.message(), "requestNewLayout cannot be made since returned screens displayLayot is nil");
    }
    EXPECT_EQ(client->display().imageScaling(), 1);
    EXPECT_EQ(rig.layout->count("requested"), requested);

    // Streaming in high-DPI mode once a mapping succeeds.
    rig.layout->refuse = false;
    rig.layout->scaling = true;
    rig.layout->layoutToRequest =
        std::make_shared<DisplayLayout>(std::vector<std::shared_ptr<DisplayHead>>{head("one", 0, 0, 320)});
    // The first mapping that succeeds in this session: it moves the state on to streaming, and the
    // scaling set with the same request makes the high-DPI answer true. Best quality comes from
    // setDisplayMode(true) above.
    rig.adapter->requestNewLayout(false);
    ASSERT_TRUE(rig.reach(ProtocolState::streaming));
    EXPECT_TRUE(rig.adapter->isInHighDpiMode());
    EXPECT_EQ(rig.adapter->isDisplayModeBestQuality(), std::optional<bool>(true));
}

TEST(MivoAdapter, ReportsEveryDisconnectReasonTheInstanceSends) {
    using C = ProtocolDisconnectReasonCode;
    // The number the instance sends, the name expected in the log line and the code the viewer
    // gets. For a number without a name, such as 40, the log says "Unknown" and the code is
    // GenericError, while the raw value stays 40.
    struct Row {
        std::uint32_t reason;
        const char *name;
        C code;
    };
    const Row rows[] = {
        {0, "NOT_DISCONNECTED", C::NotDisconnected},
        {1, "REASON_NORMAL", C::Normal},
        {2, "GENERIC_ERROR", C::GenericError},
        {3, "INTERNAL_SERVER_ERROR", C::InternalServerError},
        {4, "TRANSPORT_ERROR", C::TransportError},
        {5, "PROTOCOL_ERROR", C::ProtocolError},
        {6, "AUTHORIZATION_DENIED", C::AuthorizationDenied},
        {7, "AUTHORIZATION_REVOKED", C::AuthorizationRevoked},
        {8, "ACCESS_REJECTED", C::AccessRejected},
        {9, "TIMEOUT_EXPIRED", C::IdleTimeoutExpired},
        {10, "REASON_EVICTED", C::Evicted},
        {11, "DISCONNECT_BY_OWNER", C::DisconnectByOwner},
        {12, "DISCONNECT_BY_USER", C::DisconnectByUser},
        {40, "Unknown", C::GenericError},
    };
    // Reset once for the whole table; each rig is then built with resetInstance false and opens a
    // new session on the same instance.
    sim().reset();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(instanceConfig(S::TCP), false);
        rig.stream();
        Value body = Value::emptyObject();
        body.set("reason", Value(row.reason));
        (void)sim().control("POST", "instance/disconnect", body);
        ASSERT_TRUE(rig.reach(ProtocolState::disconnected));
        const auto changes = rig.states->changes();
        ASSERT_GE(changes.size(), 2u);
        // Looked up from the end: an ended session closes its history with disconnecting and then
        // disconnected. The reason comes with the second of them; the first has none yet.
        const auto &disconnecting = changes[changes.size() - 2];
        const auto &disconnected = changes.back();
        expectChange(disconnecting, ProtocolState::disconnecting, "WEBSOCKET", false, 0);
        EXPECT_EQ(disconnecting->getDisconnectReason(), nullptr);
        expectChange(disconnected, ProtocolState::disconnected, "WEBSOCKET", false, 0);
        ASSERT_NE(disconnected->getDisconnectReason(), nullptr);
        EXPECT_EQ(disconnected->getDisconnectReason()->getReasonCode(), row.code);
        EXPECT_EQ(disconnected->getDisconnectReason()->getReasonCodeRawValue(), row.reason);
        EXPECT_TRUE(rig.logged(
            Level::info,
            "Mivo disconnect callback. reason(code: " + std::to_string(row.reason) + ", description: " + row.name +
                ")"));
        EXPECT_TRUE(until([&] { return !rig.adapter->mivoClient(); })); // released after the report
        EXPECT_FALSE(rig.adapter->hasObservations());
        // With the client gone there is no transport to name, and the adapter answers with this
        // text instead of an empty string.
        EXPECT_EQ(rig.adapter->getTransportSelection(), "(nil)");
        EXPECT_EQ(rig.tracker->stops.load(), 1);
    }
}

TEST(MivoAdapter, ClosesOnTheMainThreadAtOnceAndElsewhereWhenTheMainThreadRuns) {
    {
        Rig rig(instanceConfig(S::TCP));
        rig.stream();
        // On the main thread the client and the observations are released before the call returns.
        // The disconnected state follows later, once the library has reported the end, so it has
        // to be waited for.
        rig.adapter->closeSession();
        EXPECT_EQ(rig.adapter->mivoClient(), nullptr);
        EXPECT_FALSE(rig.adapter->hasObservations());
        ASSERT_TRUE(rig.reach(ProtocolState::disconnected));
        EXPECT_EQ(
            rig.states->changes().back()->getDisconnectReason()->getReasonCode(),
            ProtocolDisconnectReasonCode::DisconnectByUser);
        // By now the state is disconnected, so this call only logs a warning.
        rig.adapter->closeSession();
        EXPECT_TRUE(
            rig.logged(Level::warning, "Mivo Protocol is already in disconnected state when closSession is called"));
    }
    {
        // Twice from another thread before the main thread runs either: both hand a release over, the second finds
        // no client.
        Rig rig(instanceConfig(S::TCP));
        rig.stream();
        // The join blocks the main thread, so its loop cannot turn before both calls are done.
        // Each of them sees a connected session and queues a release.
        std::thread([&] {
            rig.adapter->closeSession();
            rig.adapter->closeSession();
        }).join();
        // Still there, because the queued release needs the main loop, which first turns in
        // reach() below. The second release then finds nothing and must stay quiet.
        EXPECT_NE(rig.adapter->mivoClient(), nullptr);
        ASSERT_TRUE(rig.reach(ProtocolState::disconnected));
        EXPECT_EQ(rig.adapter->mivoClient(), nullptr);
        EXPECT_FALSE(rig.logged(Level::warning, "already in disconnected state"));
    }
}

TEST(MivoAdapter, AWindowClosedWhileConnectingEndsTheOpeningDisconnectedByTheUser) {
    struct Case {
        const char *name;
        S selection;
        // Whether the close comes in the retry pause of the QUIC endpoint; else as the first attempt starts.
        bool inRetryPause;
    };
    const Case cases[] = {{"in the retry pause", S::AUTO, true}, {"as the first attempt starts", S::TCP, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(instanceConfig(c.selection));
        // Matters to the AUTO case, where the refused QUIC hello leads to the retry pause. The TCP
        // case sends no QUIC hello and is unaffected.
        configure(R"({"refuseQuic": true})");
        if (!c.inRetryPause) {
            // Closes from inside the report of the connecting state, before the first attempt has
            // sent a hello. The adapter must therefore cope with being closed from its own
            // callback.
            rig.states->onChange = [&rig](const ProtocolStateChange &change) {
                if (change.getNewState() == ProtocolState::connecting) {
                    rig.adapter->closeSession();
                }
            };
        }
        rig.open();
        if (c.inRetryPause) {
            ASSERT_TRUE(until([&] { return rig.clock.pendingTimers() == 1; }));
            rig.adapter->closeSession();
        }
        const auto error = rig.finish();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->errorCase(), ProtocolAdapterError::Case::connectFailed);
        EXPECT_EQ(rig.adapter->mivoClient(), nullptr);
        // Well past the 1 s pause: an attempt that had survived the close would go out now and
        // show up in the count of hellos.
        rig.clock.advance(2s);
        // No further attempt, no further endpoint: at most the refused QUIC hello.
        EXPECT_EQ(hellos().size(), c.inRetryPause ? 1u : 0u);
        // A close by the user is not a failed endpoint, so no connectAttemptFailed event may be
        // told, although the opening itself ends with connectFailed.
        EXPECT_TRUE(rig.states->events().empty());
        // Not left connecting: the library reports no end of a session that never connected, so the opening does.
        const auto changes = rig.states->changes();
        ASSERT_EQ(
            rig.states->states(),
            (std::vector{ProtocolState::connecting, ProtocolState::disconnecting, ProtocolState::disconnected}));
        // The transport is the one under way when the close came, QUIC for AUTO and WEBSOCKET for
        // TCP, so it is compared with the first change instead of a fixed name.
        expectChange(changes[1], ProtocolState::disconnecting, changes[0]->getTransport(), false, 0);
        EXPECT_EQ(changes[1]->getDisconnectReason(), nullptr);
        ASSERT_NE(changes[2]->getDisconnectReason(), nullptr);
        EXPECT_EQ(changes[2]->getDisconnectReason()->getReasonCode(), ProtocolDisconnectReasonCode::DisconnectByUser);
        EXPECT_EQ(changes[2]->getDisconnectReason()->getReasonCodeRawValue(), 12u);
        EXPECT_EQ(changes[2]->getTransport(), changes[1]->getTransport());
        EXPECT_TRUE(rig.logged(Level::info, "Mivo session closed while connecting"));
    }
}

TEST(MivoAdapter, AReplacedClientsLateReportsLeaveTheCurrentSessionAlone) {
    auto config = instanceConfig(S::TCP);
    config->setCustomChannels({ProtocolCustomChannel("kalvor", "KalvorMessageChannel")});
    Rig rig(config);
    rig.stream();
    ASSERT_TRUE(until([&] { return rig.channels->size() == 1; }));

    // A second opening replaces the connected client without disconnecting it. The old session ends once the last
    // hold on its client goes, after the new one connected: its channel's closing and its disconnection come late.
    rig.opened.store(false);
    // New windows for the second session, so its frames and mappings don't land on surfaces that
    // the first session already used.
    rig.layout->windows = {std::make_shared<FakeMivoWindow>("screen-0"), std::make_shared<FakeMivoWindow>("screen-1")};
    // Marks where the second opening's changes start; those before it belong to the first session
    // and are left out of the comparison below.
    const auto earlier = rig.states->changes().size();
    rig.open();
    ASSERT_FALSE(rig.finish().has_value());
    EXPECT_TRUE(rig.logged(Level::warning, "MivoClient is not nil when openSessionAsync is called"));
    // The old client's disconnection has to have arrived before the states are compared, or the
    // test could pass simply because the late report had not come yet.
    ASSERT_TRUE(
        until([&] { return rig.logged(Level::info, "Mivo disconnect callback of a replaced client ignored"); }));
    // One connection left at the instance means that the replaced session has ended there as well,
    // not only in the adapter.
    ASSERT_TRUE(
        until([&] { return *sim().control("GET", "instance/log", Value()).find("connections")->ifInteger() == 1; }));
    ASSERT_TRUE(until([&] { return rig.layout->count("updated true") == 2 && rig.channels->size() >= 2; }));

    const auto changes = rig.states->changes();
    std::vector<ProtocolState> later;
    for (std::size_t i = earlier; i < changes.size(); ++i) {
        later.push_back(changes[i]->getNewState());
    }
    // A report of the old client that was taken for the current one would add disconnecting and
    // disconnected to this list and move the adapter out of streaming.
    EXPECT_EQ(later, (std::vector{ProtocolState::connecting, ProtocolState::connected, ProtocolState::streaming}));
    EXPECT_EQ(rig.adapter->state(), ProtocolState::streaming);
    EXPECT_NE(rig.adapter->mivoClient(), nullptr);
    EXPECT_TRUE(rig.adapter->hasObservations());
    // Two openings and no closing: the old channel's end must not reach the viewer, who would take
    // it for the end of the channel now in use.
    EXPECT_EQ(
        rig.channels->lines(),
        (std::vector<std::string>{"opened kalvor.KalvorMessageChannel", "opened kalvor.KalvorMessageChannel"}));
    EXPECT_TRUE(rig.logged(Level::info, "Custom channel report of a replaced Mivo client ignored"));
    EXPECT_EQ(hellos().size(), 2u);
    EXPECT_FALSE(rig.logged(Level::info, "Mivo disconnect callback. reason("));
}

// Closes the adapter from the opening task at the moment its connection succeeded, before the main thread completes
// it.
class ClosingTracker final : public ProtocolSessionMetricTracker {
public:
    void setAdapter(const std::shared_ptr<ProtocolSessionMetricsAdapter> &) override {}
    void start() override {
        // If the adapter is already gone there is nothing to close. Otherwise this runs on the
        // opening's pool thread, so the close is handed to the main thread, as in the test of
        // closing from another thread.
        if (auto a = adapter.lock()) {
            a->closeSession();
        }
    }
    void stop() override {}
    // Weak, so that the tracker does not keep alive the adapter it was given to. It is set after
    // the adapter is built, since the adapter's constructor needs the tracker first.
    std::weak_ptr<MivoProtocolAdapter> adapter;
};

TEST(MivoAdapter, AConnectionClosedBeforeTheMainThreadCompletesItIsNeverReportedConnected) {
    // Set up by hand, because a Rig always brings its own kind of tracker. The delegates this test
    // does not look at are passed as empty weak pointers.
    sim().reset();
    auto states = std::make_shared<FakeMivoStateDelegate>();
    auto layout = std::make_shared<FakeMivoLayoutDelegate>();
    auto tracker = std::make_shared<ClosingTracker>();
    auto adapter = std::make_shared<MivoProtocolAdapter>(
        instanceConfig(S::TCP),
        std::weak_ptr<ProtocolCustomChannelDelegate>(),
        layout,
        std::weak_ptr<ProtocolAVStateChangeDelegate>(),
        std::weak_ptr<ProtocolKeyboardShortcutDelegate>(),
        std::weak_ptr<ProtocolNotificationHandlerDelegate>(),
        std::make_shared<ProtocolStateMachine>(states),
        tracker,
        nullptr,
        ProtocolShortcutsMap{},
        platform::logging::Logger("test", std::make_shared<::testsupport::RecordingHandler>()));
    tracker->adapter = adapter;
    std::atomic<bool> opened{false};
    platform::async::spawn(platform::async::ThreadPool::shared(), [&]() -> platform::async::Task<void> {
        // The opening must return normally although the session was closed within it. If it threw,
        // opened would stay false and the wait below would fail.
        co_await adapter->openSessionAsync();
        opened.store(true);
    });
    ASSERT_TRUE(until([&] {
        const auto seen = states->states();
        // Both conditions are needed: the end of the task, which uses this function's locals by
        // reference, and the end of the session as the delegate sees it.
        return opened.load() && !seen.empty() && seen.back() == ProtocolState::disconnected;
    }));
    EXPECT_EQ(adapter->mivoClient(), nullptr);
    // The connection did succeed, but by the time the main thread gets to it the close has won. So
    // connected is missing from the list, and no layout was asked for either.
    EXPECT_EQ(
        states->states(),
        (std::vector{ProtocolState::connecting, ProtocolState::disconnecting, ProtocolState::disconnected}));
    EXPECT_TRUE(layout->calls().empty());
}

TEST(MivoAdapter, ProbesOpenClosedAndRefusedEndpoints) {
    sim().reset();
    using T = ProtocolTransportType;
    using V = ProtocolIpVersion;
    const std::string open = std::to_string(sim().port());
    std::vector<ProtocolProbeEndpoint> endpoints = {
        {"127.0.0.1", open, T::WebSocket, V::Ipv4},
        {"127.0.0.1", std::to_string(closedPort(AF_INET)), T::WebSocket, V::Ipv4},
    };
    // The IPv6 pair is added only where the simulator listens on IPv6, so the test also runs on
    // hosts without it.
    if (sim().ipv6Port() != 0) {
        endpoints.push_back({"::1", std::to_string(sim().ipv6Port()), T::WebSocket, V::Ipv6});
        endpoints.push_back({"::1", std::to_string(closedPort(AF_INET6)), T::WebSocket, V::Ipv6});
    }
    // QUIC through the relay, and a UDP port nothing answers on.
    const std::string quic = std::to_string(sim().quicPort());
    endpoints.push_back({"127.0.0.1", quic, T::Quic, V::Ipv4});
    endpoints.push_back({"127.0.0.1", std::to_string(closedPort(AF_INET)), T::Quic, V::Ipv4});
    auto reachable = platform::async::syncWait(ProtocolAdapterFactory::probeEndPointsAsync(endpoints));
    // Endpoints are added in pairs, one that answers and one that does not, so half must come
    // back: 2 of 4, or 3 of 6 with IPv6.
    ASSERT_EQ(reachable.size(), endpoints.size() / 2);
    // The answers keep the order of the question, so the QUIC endpoint, added behind the WebSocket
    // ones, comes last.
    EXPECT_EQ(reachable.back().port(), std::optional<std::string>(quic));
    EXPECT_EQ(reachable.back().transport(), T::Quic);
    EXPECT_EQ(reachable[0].host(), "127.0.0.1");
    EXPECT_EQ(reachable[0].port(), std::optional<std::string>(open));
    if (reachable.size() > 1) {
        EXPECT_EQ(reachable[1].host(), "::1");
        EXPECT_EQ(reachable[1].port(), std::optional<std::string>(std::to_string(sim().ipv6Port())));
        EXPECT_EQ(reachable[1].ipVersion(), V::Ipv6);
    }

    // A target the library cannot read: it refuses the probe, and the caller still gets an answer.
    auto refused = platform::async::syncWait(
        ProtocolAdapterFactory::probeEndPointsAsync({{"127.0.0.1", "notaport", T::WebSocket, V::Ipv4}}));
    // A port that is not a number gives an empty list, neither an exception nor a wait without
    // end. An empty question gives the same answer.
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(platform::async::syncWait(ProtocolAdapterFactory::probeEndPointsAsync({})).empty());
}

TEST(MivoAdapter, ComesFromTheFactoryUnconnected) {
    ProtocolAdapterFactory factory;
    // No delegate is needed to create an adapter. Until it is opened its plug-ins are null, its
    // state is disconnected and it has no transport to name.
    auto adapter = factory.createMivoAdapter(
        instanceConfig(S::AUTO), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {});
    ASSERT_NE(std::dynamic_pointer_cast<MivoProtocolAdapter>(adapter), nullptr);
    EXPECT_EQ(adapter->protocolName(), "MIVO");
    EXPECT_EQ(adapter->state(), ProtocolState::disconnected);
    EXPECT_EQ(adapter->avPlugin(), nullptr);
    EXPECT_EQ(adapter->fileStorage(), nullptr);
    EXPECT_EQ(adapter->printer(), nullptr);
    EXPECT_EQ(adapter->getTransportSelection(), "(nil)");
    EXPECT_TRUE(adapter->isHighDpiModeSupported());
    EXPECT_EQ(adapter->getMaxMonitorCount(), 4);
}

// -- handlers, shortcuts, input modes, channels, gateway token ----------------------------------------------------

Value instanceLog() {
    return sim().control("GET", "instance/log", Value());
}

// The instance's echo log of input messages, each as compact JSON.
std::vector<std::string> inputLog() {
    std::vector<std::string> out;
    // Held in a local because the loop below walks an array inside it; a temporary would be
    // destroyed before the first step.
    const Value log = instanceLog();
    for (const auto &e : *log.find("input")->ifArray()) {
        out.push_back(platform::foundation::writeJson(e));
    }
    return out;
}

// Counts the instance's device events of one kind. Entries without an "event" field are passed
// over.
std::size_t deviceEvents(const std::string &event) {
    std::size_t n = 0;
    const Value log = instanceLog();
    for (const auto &e : *log.find("devices")->find("events")->ifArray()) {
        n += e.find("event") != nullptr && *e.find("event")->ifString() == event ? 1 : 0;
    }
    return n;
}

// Gives lines.size() for a line that is absent. Callers check for that first, as an absent line
// would otherwise seem to come after the others.
std::size_t indexOf(const std::vector<std::string> &lines, const std::string &line) {
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// Codes are Linux input codes: 29 is the left Control key, 42 the left Shift, 66 is F8 and 125 the
// left Meta key. The flags say which modifiers are down after the event, so the event that
// releases the last one carries 0.
platform::ui::KeyEvent keyEvent(platform::ui::KeyEvent::Type type, std::uint16_t evdev, std::uint32_t flags = 0) {
    platform::ui::KeyEvent e;
    e.type = type;
    e.evdevCode = evdev;
    e.modifierFlags = flags;
    return e;
}

// Three shortcuts that belong to the viewer: pressing one calls the shortcut delegate. Each
// connection registers them with its client's keyboard and takes them off when the session ends.
const ProtocolShortcutsMap kApplicationShortcuts = {
    {ProtocolShortcutType::ControlAlt, {"Enter", "F12"}}, {ProtocolShortcutType::ControlShift, {"F8"}}};

TEST(MivoAdapterHandlers, SetsUpEachConnectionAttachesTheCardOnceAndPassesTheIdleWarning) {
    Rig rig(instanceConfig(S::TCP), true, kApplicationShortcuts);
    rig.stream();
    std::vector<std::string> lines;
    for (const auto &e : rig.records->entries()) {
        lines.push_back(e.message);
    }
    // The steps in their required order, with the summary line last. The loop first checks that a
    // line is present and only then that its predecessor came before it.
    const std::vector<std::string> order = {
        "Control+Alt+Enter shortcut registered",
        "Control+Alt+F12 shortcut registered",
        "Control+Shift+F8 shortcut registered",
        "Idle timeout handler registered",
        "MIVO Protocol adapter setup handlers succcessfully"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_LT(indexOf(lines, order[i]), lines.size()) << order[i];
        if (i > 0) {
            EXPECT_LT(indexOf(lines, order[i - 1]), indexOf(lines, order[i]));
        }
    }
    // Kept up to the comparison with the second connection's plug-ins. Holding them also keeps
    // their addresses from being used again, so the pointers can be compared.
    const auto firstAv = rig.adapter->avPlugin();
    const auto firstStorage = rig.adapter->fileStorage();
    const auto firstPrinter = rig.adapter->printer();
    ASSERT_TRUE(firstAv && firstStorage && firstPrinter);
    EXPECT_TRUE(rig.adapter->mivoClient()->pointer().controlClickAsRightClick());

    (void)sim().control("POST", "instance/smartcard", platform::foundation::readJson(R"({"status": 2})"));
    // The adapter answers the news of an available card by attaching it, and the attachment comes
    // back as a second status. Waiting for ATTACHED therefore covers both steps, and the count
    // below shows that the attaching did not repeat.
    ASSERT_TRUE(until([&] { return rig.logged(Level::debug, "smartcard status changed to status: ATTACHED"); }));
    EXPECT_TRUE(rig.logged(Level::debug, "mivoClient smartcard status changed to status: AVAILABLE"));
    EXPECT_TRUE(rig.logged(Level::info, "Smartcard is available. Attaching smartcard"));
    EXPECT_EQ(deviceEvents("smartcardAttach"), 1u);

    const auto before = std::chrono::system_clock::now();
    (void)sim().control("POST", "instance/idle", platform::foundation::readJson(R"({"secondsLeft": 90})"));
    ASSERT_TRUE(until([&] { return rig.notifications->idleWarnings().size() == 1; }));
    const auto at = rig.notifications->idleWarnings()[0];
    ASSERT_TRUE(at.has_value());
    // 90 s from the moment the warning arrives, with 5 s of room on either side for the way it
    // takes. The adapter passes on a point in time, not the seconds left.
    EXPECT_GE(*at, before + 85s);
    EXPECT_LE(*at, std::chrono::system_clock::now() + 95s);
    (void)sim().control("POST", "instance/idle", platform::foundation::readJson(R"({"secondsLeft": 0})"));
    ASSERT_TRUE(until([&] { return rig.notifications->idleWarnings().size() == 2; }));
    // Zero seconds left is passed on as a warning without a time.
    EXPECT_FALSE(rig.notifications->idleWarnings()[1].has_value());

    // A second connection of the same adapter gets plug-ins and observations of its own.
    const auto ended = rig.disconnections();
    rig.adapter->closeSession();
    // Waits for the report and for the client's release. Opening before that would take the path
    // that replaces a client still in place, which another test covers.
    ASSERT_TRUE(until([&] { return rig.disconnections() > ended && !rig.adapter->mivoClient(); }));
    rig.opened.store(false);
    rig.layout->windows = {std::make_shared<FakeMivoWindow>("screen-0"), std::make_shared<FakeMivoWindow>("screen-1")};
    rig.open();
    ASSERT_FALSE(rig.finish().has_value());
    // The state is asked directly because streaming is already in the history from the first
    // session.
    ASSERT_TRUE(until([&] { return rig.adapter->state() == ProtocolState::streaming; }));
    EXPECT_NE(rig.adapter->avPlugin(), firstAv);
    EXPECT_NE(rig.adapter->fileStorage(), firstStorage);
    EXPECT_NE(rig.adapter->printer(), firstPrinter);
    EXPECT_TRUE(rig.adapter->hasObservations());
}

TEST(MivoAdapterHandlers, ShortcutsReachTheDelegateAndTheInstanceAndKeyModesAndRelativeMouseApply) {
    Rig rig(instanceConfig(S::TCP), true, kApplicationShortcuts);
    // Before the opening there is no client: each of these calls must answer false, without
    // throwing.
    EXPECT_FALSE(rig.adapter->triggerShortcut(ProtocolShortcutType::ControlAlt, "Delete"));
    EXPECT_TRUE(rig.logged(Level::error, "MivoClient is nil, cannot trigger shortcut Control+Alt+Delete"));
    EXPECT_FALSE(rig.adapter->setCommandKeyMode(true));
    EXPECT_FALSE(rig.adapter->isCommandToControlEnabled());
    EXPECT_FALSE(rig.adapter->triggerRelativeMouseMode());
    rig.stream();
    const auto &surface = rig.layout->windows[0]->surface();
    using T = platform::ui::KeyEvent::Type;
    // Control down, Shift down, F8 down, then the same backwards. The keys go in through the
    // window's surface, the way real input does.
    surface->flagsChanged(keyEvent(T::flagsChanged, 29, platform::ui::modifierControl));
    surface->flagsChanged(keyEvent(T::flagsChanged, 42, platform::ui::modifierControl | platform::ui::modifierShift));
    surface->keyDown(keyEvent(T::keyDown, 66, platform::ui::modifierControl | platform::ui::modifierShift));
    surface->keyUp(keyEvent(T::keyUp, 66, platform::ui::modifierControl | platform::ui::modifierShift));
    surface->flagsChanged(keyEvent(T::flagsChanged, 42, platform::ui::modifierControl));
    surface->flagsChanged(keyEvent(T::flagsChanged, 29, 0));
    ASSERT_TRUE(until([&] { return rig.shortcuts->size() == 1; }));
    EXPECT_EQ(rig.shortcuts->lines(), std::vector<std::string>{"Control+Shift F8"});

    ASSERT_TRUE(rig.adapter->triggerShortcut(ProtocolShortcutType::ControlAlt, "Delete"));
    // Control, Alt and Delete go down in this order and come up in reverse. The lowest bit of
    // flags is 1 on a press and 0 on a release; key 83 also carries the next bit, hence 3 and then
    // 2.
    const std::vector<std::string> cad = {
        R"({"type":"Key","scanCode":29,"flags":1})",
        R"({"type":"Key","scanCode":56,"flags":1})",
        R"({"type":"Key","scanCode":83,"flags":3})",
        R"({"type":"Key","scanCode":83,"flags":2})",
        R"({"type":"Key","scanCode":56,"flags":0})",
        R"({"type":"Key","scanCode":29,"flags":0})"};
    std::vector<std::string> input;
    ASSERT_TRUE(until([&] {
        input = inputLog();
        // Looks for the six entries as one unbroken run anywhere in the log, since other input may
        // stand before or after it.
        return std::search(input.begin(), input.end(), cad.begin(), cad.end()) != input.end();
    })) << ::testing::PrintToString(input);

    // Key modes: Super goes out as Control once the Command key acts as Control.
    ASSERT_TRUE(rig.adapter->setCommandKeyMode(true));
    EXPECT_TRUE(rig.adapter->isCommandToControlEnabled());
    ASSERT_TRUE(rig.adapter->setOptionKeyMode(true));
    EXPECT_EQ(rig.adapter->mivoClient()->keyboard().commandKeyMode(), 0);
    EXPECT_EQ(rig.adapter->mivoClient()->keyboard().optionKeyMode(), 0);
    // The log's length now is the index of the next entry, so input[keysBefore] below is the first
    // key sent after the mode changed.
    const auto keysBefore = inputLog().size();
    surface->flagsChanged(keyEvent(T::flagsChanged, 125, platform::ui::modifierCommand));
    surface->flagsChanged(keyEvent(T::flagsChanged, 125, 0));
    ASSERT_TRUE(until([&] { return inputLog().size() >= keysBefore + 2; }));
    input = inputLog();
    // The key pressed was 125 and the one sent is 29, so the remapping took place before the key
    // left for the instance.
    EXPECT_EQ(input[keysBefore], R"({"type":"Key","scanCode":29,"flags":1})");

    // Relative mouse: the preference goes to the instance and back; twice restores it.
    auto &pointer = rig.adapter->mivoClient()->pointer();
    if (pointer.supportsRelativePosition()) {
        ASSERT_TRUE(rig.adapter->triggerRelativeMouseMode());
        // The mode turns active only after the instance has answered, so it is waited for and not
        // checked right after the call. The second switch has to start from the answered state.
        ASSERT_TRUE(until([&] { return rig.adapter->isRelativeMouseModeActive(); }));
        ASSERT_TRUE(rig.adapter->triggerRelativeMouseMode());
        ASSERT_TRUE(until([&] { return !rig.adapter->isRelativeMouseModeActive(); }));
        EXPECT_TRUE(rig.logged(Level::info, "Changed the pointer prefersRelativePosition from false to true."));
        EXPECT_TRUE(rig.logged(Level::info, "Changed the pointer prefersRelativePosition from true to false."));
        // The request to leave the mode is the later of the two. Once it is in the log the earlier
        // one must be there too, so that one needs no wait.
        ASSERT_TRUE(until([&] {
            input = inputLog();
            return std::find(input.begin(), input.end(), R"({"type":"PointerModeRequest","relative":0})") !=
                   input.end();
        }));
        EXPECT_NE(std::find(input.begin(), input.end(), R"({"type":"PointerModeRequest","relative":1})"), input.end());
    } else {
        EXPECT_FALSE(rig.adapter->triggerRelativeMouseMode());
        EXPECT_TRUE(rig.logged(Level::warning, "Relative mouse positioning is not supported by MIVO."));
    }

    // The input stubs send nothing.
    const auto quiet = inputLog().size();
    rig.adapter->scanCodeDown(30, false);
    rig.adapter->scanCodeUp(30, false);
    rig.adapter->virtualKeyCodeDown(65);
    rig.adapter->virtualKeyCodeUp(65);
    rig.adapter->unicodeCharacterDown("a");
    rig.adapter->unicodeCharacterUp("a");
    rig.adapter->sendMouseButtonEvent({}, 1, 1, {}, {});
    rig.adapter->sendMouseMoveEvent({}, 2, 2, {}, {});
    rig.adapter->setOptionKeyMode(false);
    // Input is logged in order, so if one of the calls above had sent anything, it would sit at
    // index quiet in place of this Control press. Waiting for the marker avoids guessing how long
    // silence has to last.
    surface->flagsChanged(keyEvent(T::flagsChanged, 29, platform::ui::modifierControl)); // a marker behind them
    ASSERT_TRUE(until([&] { return inputLog().size() > quiet; }));
    EXPECT_EQ(inputLog()[quiet], R"({"type":"Key","scanCode":29,"flags":1})");
    // Releases the marker key, so that no modifier stays down for the rest of the session.
    surface->flagsChanged(keyEvent(T::flagsChanged, 29, 0));

    const auto ended = rig.disconnections();
    (void)sim().control("POST", "instance/disconnect", platform::foundation::readJson(R"({"reason": 1})"));
    ASSERT_TRUE(until([&] { return rig.disconnections() > ended; }));
    // The instance ended this session, not the viewer; the shortcuts have to be taken off on that
    // path as well.
    for (const char *line :
         {"Control+Alt+Enter shortcut unregistered",
          "Control+Alt+F12 shortcut unregistered",
          "Control+Shift+F8 shortcut unregistered"}) {
        EXPECT_TRUE(rig.logged(Level::debug, line)) << line;
    }
}

TEST(MivoAdapterHandlers, TheDataChannelCarriesMessagesBothWaysAndARefusedSendAnswersFalse) {
    auto config = instanceConfig(S::TCP);
    config->setCustomChannels({ProtocolCustomChannel("kalvor", "KalvorMessageChannel")});
    Rig rig(config);
    const std::vector<std::uint8_t> bytes = {'n', 'o', 't', ' ', 'a', ' ', 'm', 's', 'g'};
    // Without a client the send answers false and logs an error; the message is not kept for
    // later, so the first one to arrive is the one sent after the channel opened.
    EXPECT_FALSE(rig.adapter->sendCustomChannelMessage("kalvor", "KalvorMessageChannel", bytes));
    EXPECT_TRUE(rig.logged(Level::error, "MIVO Client is nil when sendCustomChannelMessage called"));
    rig.stream();
    ASSERT_TRUE(until([&] { return rig.channels->size() == 1; }));
    EXPECT_EQ(rig.channels->lines()[0], "opened kalvor.KalvorMessageChannel");

    // Answered only once the library took the message: the agent has it.
    ASSERT_TRUE(rig.adapter->sendCustomChannelMessage("kalvor", "KalvorMessageChannel", bytes));
    ASSERT_TRUE(until([&] {
        const auto agent = sim().control("GET", "instance/agent/log", Value());
        return !agent.find("requests")->ifArray()->empty();
    }));
    (void)sim().control("POST", "instance/channel", platform::foundation::readJson(R"({"namespace": "kalvor",
            "name": "KalvorMessageChannel", "data": "from the instance"})"));
    ASSERT_TRUE(until([&] { return rig.channels->size() == 2; }));
    EXPECT_EQ(rig.channels->lines()[1], "message kalvor.KalvorMessageChannel from the instance");

    // A channel that was not configured is refused by the library, and the refusal comes back as
    // false with a log entry, not as an exception.
    EXPECT_FALSE(rig.adapter->sendCustomChannelMessage("kalvor", "NoSuchChannel", bytes));
    EXPECT_TRUE(
        rig.logged(Level::error, "MIVO Client sendCustomChannelMessage to channel kalvor.NoSuchChannel failed"));
    (void)sim().control("POST", "instance/channel", platform::foundation::readJson(R"({"namespace": "kalvor",
            "name": "KalvorMessageChannel", "close": true})"));
    ASSERT_TRUE(until([&] { return rig.channels->size() == 3; }));
    EXPECT_EQ(rig.channels->lines()[2], "closed kalvor.KalvorMessageChannel");
    // A closed channel is not opened again by a send; the message is refused.
    EXPECT_FALSE(rig.adapter->sendCustomChannelMessage("kalvor", "KalvorMessageChannel", bytes));
}

TEST(MivoAdapterHandlers, AGatewaySessionRenewsItsTokenThroughTheClientAndStopsAtTheDisconnection) {
    auto endpoint = webSocketEndpoint(static_cast<std::uint16_t>(sim().port()));
    // Marks the endpoint as a gateway's; its extension data is the first gateway token, which the
    // first refresh request must carry.
    endpoint.isZentroGateway = true;
    endpoint.extensionData = "initial-gw/token";
    auto config = instanceConfig(S::TCP, kToken, {endpoint});
    config->setProxyConfig(std::make_shared<ProtocolProxyConfiguration>(ProtocolProxyType::NoProxy));
    Rig rig(config, true, {}, true);
    rig.stream();
    ASSERT_TRUE(rig.adapter->hasGatewayTokenRefresher());
    // Waits until exactly one timer sleeps, that is, until the refresh schedule has settled into
    // its next pause. It has to be called before each advance, since an advance does not count
    // towards a pause that starts after it.
    auto sleeping = [&] { return until([&] { return rig.clock.pendingTimers() == 1; }); };
    ASSERT_TRUE(sleeping());
    // The schedule sleeps in two stages, 5 s and then 240 s. A single advance of 245 s would end
    // only the first, because the second begins after it.
    rig.clock.advance(5s);
    ASSERT_TRUE(sleeping());
    rig.clock.advance(240s);
    Value::Array refreshes;
    ASSERT_TRUE(until([&] {
        refreshes = *sim().control("GET", "refreshToken", Value()).find("requests")->ifArray();
        return !refreshes.empty();
    }));
    EXPECT_EQ(*refreshes[0].find("sessionId")->ifString(), "s-1");
    EXPECT_EQ(*refreshes[0].find("gatewayAuthToken")->ifString(), "initial-gw/token");
    ASSERT_TRUE(until([&] {
        // The gateway's new token must also reach the running session: the client sends it to the
        // instance as extension data, where it is logged.
        const auto sent = *instanceLog().find("extensionData")->ifArray();
        return std::find(sent.begin(), sent.end(), Value("sim-gw-token-1")) != sent.end();
    }));
    EXPECT_TRUE(rig.logged(Level::info, "New gateway token received and updated."));

    // The instance ends the session: its schedule ends with it, and a new connection runs one schedule only.
    ASSERT_TRUE(sleeping());
    const auto ended = rig.disconnections();
    (void)sim().control("POST", "instance/disconnect", platform::foundation::readJson(R"({"reason": 4})"));
    ASSERT_TRUE(until([&] { return rig.disconnections() > ended; }));
    EXPECT_FALSE(rig.adapter->hasGatewayTokenRefresher());
    // The pause that was under way is cancelled with the session. A timer left over would later
    // renew a token for a session that no longer exists.
    EXPECT_TRUE(until([&] { return rig.clock.pendingTimers() == 0; }));
    EXPECT_TRUE(rig.logged(Level::info, "Gateway Token Refresher task stopped"));
    rig.opened.store(false);
    rig.open();
    ASSERT_FALSE(rig.finish().has_value());
    ASSERT_TRUE(until([&] { return rig.adapter->hasGatewayTokenRefresher(); }));
    ASSERT_TRUE(sleeping());
    rig.clock.advance(5s);
    ASSERT_TRUE(sleeping());
    // Had the first session's schedule survived, two timers would be waiting here.
    EXPECT_EQ(rig.clock.pendingTimers(), 1u);

    for (const auto &e : rig.records->entries()) {
        // The beginnings of the tokens are enough, and they also catch a token whose remaining
        // characters were written differently, such as the slash in the first one.
        for (const char *secret : {"initial-gw", "sim-gw-token", "sim-auth-token"}) {
            EXPECT_EQ(e.message.find(secret), std::string::npos) << e.message;
        }
    }
}

std::string sha256Of(const std::filesystem::path &file) {
    // The script reads the wanted path from the file named by its argument and hashes the file at
    // that path. The print leaves out the newline, so the result can be compared as it is.
    const auto result = ::testsupport::runPython(
        "import hashlib, sys\nprint(hashlib.sha256(open(open(sys.argv[1]).read(), 'rb').read()).hexdigest(), end='')\n",
        file.string());
    return result.out;
}

TEST(MivoAdapterPlugins, APrintedDocumentIsFetchedByItsResourceIdThenDiscarded) {
    ::testsupport::TempFolder home;
    ::setenv("QUORVEL_HOME", home.path().c_str(), 1);
    // The document is kept in the downloads folder: this test's, never the user's.
    ::testsupport::TempFolder downloads;
    ::setenv("QUORVEL_DOWNLOADS", downloads.path().c_str(), 1);
    // Built after the environment is set, so that the session sees these folders, and declared
    // after the folders, so that the session ends before they are destroyed.
    Rig rig(instanceConfig(S::TCP));
    rig.stream();
    // The answer names the document by its resource id and gives the hash of its bytes; the first
    // must come back in the notification, the second from the fetched file.
    const auto printed =
        sim().control("POST", "instance/print", platform::foundation::readJson(R"({"size": 200000, "seed": 4})"));
    const std::string id = *printed.find("resourceId")->ifString();
    ASSERT_TRUE(until([&] { return rig.notifications->size() == 1; }));
    EXPECT_EQ(rig.notifications->lines()[0], id);
    auto printer = rig.adapter->printer();
    ASSERT_TRUE(printer);

    auto fetched = awaitTask(printer->retrieveFile(id));
    ASSERT_TRUE(fetched.ended);
    ASSERT_FALSE(fetched.error);
    // Two levels: whether the task gave a value, and whether that value holds a file path.
    ASSERT_TRUE(fetched.value && fetched.value->has_value());
    const std::filesystem::path file = **fetched.value;
    EXPECT_EQ(file.parent_path(), downloads.path());
    EXPECT_EQ(sha256Of(file), *printed.find("sha256")->ifString());
    // pdfinfo exits with 0 only for a file it can read as a PDF. The tool has to be installed, or
    // the shell's own error code fails this check.
    EXPECT_EQ(std::system(("pdfinfo '" + file.string() + "' > /dev/null 2>&1").c_str()), 0);

    auto discarded = awaitVoid(printer->discardFile(id));
    ASSERT_TRUE(discarded.ended);
    EXPECT_FALSE(discarded.error);
    printer->stopRetrieveFile(id);
    // The library's refusal reaches the caller as its error.
    auto again = awaitTask(printer->retrieveFile(id));
    // The document was discarded above, so its id is unknown to the instance. The task must still
    // end, with an error, instead of waiting.
    ASSERT_TRUE(again.ended);
    EXPECT_TRUE(again.error);
    EXPECT_TRUE(rig.logged(Level::info, "Retrieve File progress: "));
    ::unsetenv("QUORVEL_DOWNLOADS");
    ::unsetenv("QUORVEL_HOME");
}

TEST(MivoAdapterPlugins, TheFileStorageListsCreatesUploadsDownloadsMovesAndDeletes) {
    ::testsupport::TempFolder downloads;
    ::setenv("QUORVEL_DOWNLOADS", downloads.path().c_str(), 1);
    Rig rig(instanceConfig(S::TCP));
    rig.stream();
    (void)sim().control("POST", "instance/files", platform::foundation::readJson(R"({"put": {"docs/a.txt": "hello",
            "big.bin": {"size": 300000, "seed": 2}}, "folders": ["docs"]})"));
    auto storage = rig.adapter->fileStorage();
    ASSERT_TRUE(storage);
    // Returns a set, because the order of a listing is not part of what is tested. A listing
    // covers one level: the root shows docs, not the a.txt inside it.
    auto names = [&](std::optional<std::string> path) {
        std::set<std::string> out;
        auto listed = awaitTask(storage->listFolder(std::move(path)));
        EXPECT_TRUE(listed.ended && !listed.error);
        for (const auto &item : listed.value.value_or(std::vector<platform::mivo::FilestorageItem>{})) {
            out.insert(item.name);
        }
        return out;
    };
    EXPECT_EQ(names(std::nullopt), (std::set<std::string>{"docs", "big.bin"}));
    EXPECT_EQ(names("docs"), std::set<std::string>{"a.txt"});

    ASSERT_FALSE(awaitVoid(storage->createFolder("made")).error);
    EXPECT_EQ(names(std::nullopt), (std::set<std::string>{"docs", "big.bin", "made"}));
    auto duplicate = awaitVoid(storage->createFolder("made"));
    // Creating a folder that exists is an error, not a silent success.
    EXPECT_TRUE(duplicate.error);

    // Progress rises to the total on the library's threads.
    struct Progress {
        std::mutex mutex;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    };
    // Accepts calls whose done part never falls, whose total is constant and whose last pair is
    // (total, total). For 150000, (60000, 150000) then (150000, 150000) passes, while a last pair
    // of (149999, 150000) fails. No call at all fails too.
    auto rising = [](const std::shared_ptr<Progress> &p, std::uint64_t total) {
        std::lock_guard lock(p->mutex);
        if (p->calls.empty() || p->calls.back() != std::make_pair(total, total)) {
            return false;
        }
        for (std::size_t i = 1; i < p->calls.size(); ++i) {
            if (p->calls[i].first < p->calls[i - 1].first || p->calls[i].second != total) {
                return false;
            }
        }
        return true;
    };
    const auto local = downloads.path() / "upload.bin";
    {
        // The stream lives in a block of its own, so it is flushed and closed before the upload
        // reads the file.
        std::ofstream out(local, std::ios::binary);
        for (int i = 0; i < 150000; ++i) {
            // Keeps the low 8 bits of i * 7, for example 3 for i = 37 (259 - 256), so neighbouring
            // bytes differ and a shifted or cut part changes the hash.
            out.put(static_cast<char>(i * 7));
        }
    }
    // Shared with the callback, which runs on the library's threads, so that a late call still
    // finds its target.
    auto up = std::make_shared<Progress>();
    auto uploaded = awaitVoid(storage->uploadFiles({local.string()}, "made", [up](std::uint64_t d, std::uint64_t t) {
        std::lock_guard lock(up->mutex);
        up->calls.emplace_back(d, t);
    }));
    ASSERT_TRUE(uploaded.ended && !uploaded.error);
    EXPECT_TRUE(rising(up, 150000));
    const auto files = sim().control("GET", "instance/files", Value());
    ASSERT_NE(files.find("files")->find("made/upload.bin"), nullptr);
    // Compares content, not just name and size: the instance's hash of what it received against
    // the hash of the local file.
    EXPECT_EQ(*files.find("files")->find("made/upload.bin")->ifString(), sha256Of(local));
    EXPECT_TRUE(rig.logged(Level::info, "File Upload triggered"));

    auto listed = awaitTask(storage->listFolder(std::nullopt));
    ASSERT_TRUE(listed.value);
    // The whole item is kept, not just its name, because downloading, moving and deleting take the
    // item. It stays as listed even after the file has moved, which the last check uses.
    const auto big =
        *std::find_if(listed.value->begin(), listed.value->end(), [](const auto &i) { return i.name == "big.bin"; });
    auto down = std::make_shared<Progress>();
    auto downloaded = awaitTask(storage->downloadFile(big, [down](std::uint64_t d, std::uint64_t t) {
        std::lock_guard lock(down->mutex);
        down->calls.emplace_back(d, t);
    }));
    ASSERT_TRUE(downloaded.ended && !downloaded.error);
    EXPECT_TRUE(rising(down, 300000));
    // The library's own name for the file it wrote is handed back.
    EXPECT_EQ(downloaded.value, (downloads.path() / "big.bin").string());
    EXPECT_EQ(sha256Of(downloads.path() / "big.bin"), *files.find("files")->find("big.bin")->ifString());

    ASSERT_FALSE(awaitVoid(storage->moveFile(big, "made/moved.bin")).error);
    EXPECT_EQ(names("made"), (std::set<std::string>{"upload.bin", "moved.bin"}));
    auto moved = awaitTask(storage->listFolder("made"));
    ASSERT_TRUE(moved.value);
    for (const auto &item : *moved.value) {
        // Deletes what the move and the upload left in the folder, through items from a new
        // listing, since the item in big still describes the old place.
        ASSERT_FALSE(awaitVoid(storage->deleteFile(item)).error);
    }
    EXPECT_TRUE(names("made").empty());
    // The file has left the place this item names, so the deletion must report an error.
    auto missing = awaitVoid(storage->deleteFile(big));
    EXPECT_TRUE(missing.error);
    ::unsetenv("QUORVEL_DOWNLOADS");
}

// The library's code of a MivoError the task failed with; 0 for none, -1 for another failure.
template <typename T> std::int64_t mivoErrorCode(const Awaited<T> &awaited) {
    if (!awaited.error) {
        return 0;
    }
    try {
        std::rethrow_exception(awaited.error);
    } catch (const platform::mivo::MivoError &e) {
        // A MivoError keeps the library's own code, which lets tests tell notConnected from other
        // failures.
        return e.code();
    } catch (...) {
    }
    return -1;
}

// The instance ends the session: the plug-ins, which the adapter keeps until its next connection, let go of the
// ended session's client (it goes, display and devices with it) and answer as without a session; the next
// connection brings plug-ins of its own.
TEST(MivoAdapterPlugins, EachLetsGoOfTheClientOfASessionTheInstanceEnded) {
    Rig rig(instanceConfig(S::TCP));
    rig.stream();
    // Weak on purpose: the test must not be what keeps the client alive, or the check for
    // expired() below could not succeed.
    std::weak_ptr<platform::mivo::Client> client = rig.adapter->mivoClient();
    // Held strongly through the end of the session, as a viewer might do. The plug-ins stay usable
    // objects, but they must not keep the client alive in turn.
    auto av = rig.adapter->avPlugin();
    auto storage = rig.adapter->fileStorage();
    auto printer = rig.adapter->printer();
    ASSERT_TRUE(av && storage && printer);
    EXPECT_EQ(mivoErrorCode(awaitTask(storage->listFolder(std::nullopt))), 0);

    const auto ended = rig.disconnections();
    (void)sim().control("POST", "instance/disconnect", platform::foundation::readJson(R"({"reason": 1})"));
    ASSERT_TRUE(until([&] { return rig.disconnections() > ended; }));
    // Expired means that neither the adapter nor one of the three plug-ins still holds the client.
    EXPECT_TRUE(until([&] { return client.expired(); })) << "the ended session's client is still held";
    EXPECT_EQ(rig.adapter->avPlugin(), av) << "kept until the next connection";
    EXPECT_FALSE(av->isAudioInSupported());
    EXPECT_FALSE(av->enableAudioIn());
    EXPECT_FALSE(av->isWebcamAvailable());
    EXPECT_TRUE(av->getWebcamDevices().empty());
    EXPECT_FALSE(av->attachWebcam("1"));
    // Calls that return a task fail with this code, while the plain queries above answer false or
    // an empty list; a caller needs no check of its own for an ended session.
    const auto notConnected = static_cast<std::int64_t>(platform::mivo::MivoError::notConnected);
    EXPECT_EQ(mivoErrorCode(awaitTask(storage->listFolder(std::nullopt))), notConnected);
    EXPECT_EQ(mivoErrorCode(awaitVoid(storage->createFolder("late"))), notConnected);
    EXPECT_EQ(mivoErrorCode(awaitTask(printer->retrieveFile("r-1"))), notConnected);
    EXPECT_EQ(mivoErrorCode(awaitVoid(printer->discardFile("r-1"))), notConnected);
    printer->stopRetrieveFile("r-1");
    EXPECT_FALSE(rig.logged(Level::error, "called off the main thread"));

    rig.opened.store(false);
    rig.open();
    ASSERT_FALSE(rig.finish().has_value());
    // The plug-ins are exchanged when the new connection is set up; av still holds the old one, so
    // a different pointer does mean a new plug-in.
    ASSERT_TRUE(until([&] { return rig.adapter->avPlugin() != av; }));
    EXPECT_NE(rig.adapter->fileStorage(), storage);
    EXPECT_EQ(mivoErrorCode(awaitTask(rig.adapter->fileStorage()->listFolder(std::nullopt))), 0);
}

// A second opening replaces the connected client; while something still holds the replaced one, its session lasts
// and its shortcuts stay registered with its keyboard: a press there is not the current session's and is dropped,
// while one on the current session's window reaches the viewer.
TEST(MivoAdapterHandlers, AReplacedClientsShortcutPressIsDropped) {
    Rig rig(instanceConfig(S::TCP), true, kApplicationShortcuts);
    rig.stream();
    // This hold keeps the replaced session and its keyboard alive. Without it the client would go
    // away during the second opening and there would be no keyboard left to press a key on.
    auto replaced = rig.adapter->mivoClient();
    rig.opened.store(false);
    rig.layout->windows = {std::make_shared<FakeMivoWindow>("screen-0"), std::make_shared<FakeMivoWindow>("screen-1")};
    rig.open();
    ASSERT_FALSE(rig.finish().has_value());
    ASSERT_TRUE(until([&] { return rig.layout->count("updated true") == 2; }));
    ASSERT_NE(rig.adapter->mivoClient(), replaced);

    using T = platform::ui::KeyEvent::Type;
    // The same key sequence for both sessions, with the way of delivery left to the caller: the
    // replaced client's keyboard directly, or the current session's window.
    const auto controlShiftF8 = [](const std::function<void(const platform::ui::KeyEvent &)> &deliver) {
        const std::uint32_t both = platform::ui::modifierControl | platform::ui::modifierShift;
        deliver(keyEvent(T::flagsChanged, 29, platform::ui::modifierControl));
        deliver(keyEvent(T::flagsChanged, 42, both));
        deliver(keyEvent(T::keyDown, 66, both));
        deliver(keyEvent(T::keyUp, 66, both));
        deliver(keyEvent(T::flagsChanged, 42, platform::ui::modifierControl));
        deliver(keyEvent(T::flagsChanged, 29, 0));
    };
    controlShiftF8([&](const platform::ui::KeyEvent &e) { replaced->keyboard().handleKeyEvent(e); });
    EXPECT_TRUE(rig.logged(Level::info, "Control+Shift+F8 shortcut of a replaced Mivo client ignored"));
    // Checked before a key is pressed in the current window, so the single line expected at the
    // end can only come from that window.
    EXPECT_EQ(rig.shortcuts->size(), 0u);

    const auto &surface = rig.layout->windows[0]->surface();
    controlShiftF8([&](const platform::ui::KeyEvent &e) {
        // A surface has one method for each type of key event, whereas a client's keyboard takes
        // them through a single call.
        switch (e.type) {
            case T::keyDown:
                surface->keyDown(e);
                break;
            case T::keyUp:
                surface->keyUp(e);
                break;
            default:
                surface->flagsChanged(e);
        }
    });
    ASSERT_TRUE(until([&] { return rig.shortcuts->size() == 1; }));
    EXPECT_EQ(rig.shortcuts->lines(), std::vector<std::string>{"Control+Shift F8"});
    // Lets go of the old client while the rig still exists, so that its session can end before the
    // rig closes the current one.
    replaced.reset();
}

// A loopback TCP port that takes connections (the kernel completes them) and never answers a byte: a TLS handshake
// with it waits.
struct SilentListener {
    SilentListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The kernel chooses the port. If one of the three calls fails, port stays 0, which the
        // test checks before it uses the listener.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    ~SilentListener() { ::close(fd); }
    // A copy would close the same descriptor a second time, hence none is allowed.
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    // Whether a connection waits to be accepted.
    [[nodiscard]] bool connected() const {
        // A listening socket is readable when a connection waits in its queue; the timeout of 0
        // makes this a look and not a wait. Nothing accepts the connection, so the answer stays
        // true once the client has connected.
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }
    int fd = -1;
    std::uint16_t port = 0;
};

// The application's end: the exit, awaited on the main thread, closes what runs and completes once the library has
// reported its session's end, no opening runs and no gateway token refresh is under way, while the main loop keeps
// turning (a wait on the main thread would show as a gap as long as that wait).
TEST(MivoAdapterExit, EndsWhatRunsWhileTheMainLoopTurns) {
    struct Case {
        const char *name;
        // The adapter, with what runs once this returns.
        std::function<std::unique_ptr<Rig>()> start;
        // The level and text of the log entry that shows that this case's own work was ended,
        // besides the general "exited" line checked for each case.
        Level level;
        const char *ending;
    };
    SilentListener silent;
    ASSERT_NE(silent.port, 0);
    const Case cases[] = {
        {"a streaming session",
         [] {
             auto rig = std::make_unique<Rig>(instanceConfig(S::TCP));
             rig->stream();
             return rig;
         },
         Level::info,
         "Mivo disconnect callback. reason(code: 12, description: DISCONNECT_BY_USER)"},
        {"an attempt whose endpoint never answers",
         [&] {
             // Opens without waiting for the end, since this attempt is meant to hang. The
             // connection seen at the listener proves that the attempt has started and is now
             // stuck in the TLS handshake.
             auto rig = std::make_unique<Rig>(instanceConfig(S::TCP, kToken, {webSocketEndpoint(silent.port)}));
             rig->open();
             EXPECT_TRUE(until([&] { return silent.connected(); })) << "no connection reached the listener";
             return rig;
         },
         Level::info,
         "Mivo session closed while connecting"},
        {"a gateway token refresh in flight",
         [] {
             auto endpoint = webSocketEndpoint(static_cast<std::uint16_t>(sim().port()));
             endpoint.isZentroGateway = true;
             endpoint.extensionData = "initial-gw/token";
             auto config = instanceConfig(S::TCP, kToken, {endpoint});
             config->setProxyConfig(std::make_shared<ProtocolProxyConfiguration>(ProtocolProxyType::NoProxy));
             // Built before the script is sent, because the Rig's constructor resets the
             // simulator.
             auto rig = std::make_unique<Rig>(config, true, ProtocolShortcutsMap{}, true);
             // The gateway takes the refresh and never answers it (within the request's 30 s).
             (void)sim().control(
                 "POST",
                 "script",
                 platform::foundation::readJson(
                     R"({"method": "POST", "path": "/api/refreshToken", "answers": [{"never": true}]})"));
             rig->stream();
             // The schedule's two pauses, each waited for before the clock moves. After the second
             // the refresh request goes out, and the wait below makes sure that the gateway has
             // it, so the exit really meets a request in flight.
             for (auto step : {5s, 240s}) {
                 EXPECT_TRUE(until([&] { return rig->clock.pendingTimers() == 1; }));
                 rig->clock.advance(step);
             }
             EXPECT_TRUE(until([] {
                 return !sim().control("GET", "refreshToken", Value()).find("requests")->ifArray()->empty();
             })) << "no refresh reached the gateway";
             return rig;
         },
         Level::debug,
         "Gateway token refresh timer task cancelled."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = c.start();
        ::testsupport::MainLoopGaps gaps;
        // Taken after the case has been set up, so that the limits below measure the exit alone.
        const auto started = std::chrono::steady_clock::now();
        std::atomic<bool> exited{false};
        // Runs on the main thread while until() turns its loop, which is how an application would
        // await the exit. A blocking wait inside it would stop the loop and show in gaps.
        platform::async::spawn(platform::async::MainExecutor::shared(), [&]() -> platform::async::Task<void> {
            co_await rig->adapter->exitProtocolClientAsync();
            exited.store(true);
        });
        ASSERT_TRUE(until([&] { return exited.load(); })) << "the exit never completed";
        // Far below the 30 s a refresh request may take, so an exit that merely waited for the
        // unanswered request would not pass.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        EXPECT_LT(gaps.longest(), 250ms) << "the main loop was held up";
        EXPECT_TRUE(rig->logged(c.level, c.ending));
        EXPECT_TRUE(rig->logged(Level::info, "Mivo protocol client exited"));
        EXPECT_EQ(rig->adapter->mivoClient(), nullptr);
        EXPECT_FALSE(rig->adapter->hasGatewayTokenRefresher());
        EXPECT_EQ(rig->states->states().back(), ProtocolState::disconnected);
        // The exit must also have brought the opening task to its end; in the unanswered case it
        // would otherwise still sit in its handshake.
        EXPECT_TRUE(until([&] { return rig->opened.load(); })) << "the opening still runs";
        EXPECT_TRUE(until([] { return *instanceLog().find("connections")->ifInteger() == 0; }));

        // Nothing left: a second exit completes at once and ends nothing more.
        const auto disconnections = rig->disconnections();
        exited.store(false);
        platform::async::spawn(platform::async::MainExecutor::shared(), [&]() -> platform::async::Task<void> {
            co_await rig->adapter->exitProtocolClientAsync();
            exited.store(true);
        });
        EXPECT_TRUE(until([&] { return exited.load(); }));
        // The second exit told the delegate of no further disconnection.
        EXPECT_EQ(rig->disconnections(), disconnections);
    }
}

} // namespace protocolstest::mivoadapter
