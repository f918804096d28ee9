/*
 * Drives a ViewerManager with scripted protocol adapters and fake windows, layout, popup and
 * notifications, then compares the recorded calls, log lines and configurations with what is
 * expected. A test builds a Rig, starts a session through it, and injects states, channel messages
 * or warnings, mostly on the adapters' library thread. The viewer hands part of its answer to the
 * main thread, which is the test's own, so that thread has to be run with until() or settle()
 * before the records are read. Calls recorded by the start itself are cleared first where a test
 * compares whole lists. The reconnect tests build on the same rig but leave a drop unsettled, so
 * that they can watch the attempts while they run.
 */
#include "viewer/ViewerManager.h"

#include "support/FakeInputAdapter.h"
#include "support/FakeProtocolAdapterFactory.h"
#include "support/FakeTarnikViewerDelegate.h"
#include "support/FakeViewerWindows.h"
#include "support/ScriptedAVPlugin.h"

#include "viewer/ViewerClientInfo.h"
#include "viewer/ViewerConfiguration.h"
#include "viewer/ViewerCustomChannel.h"
#include "viewer/ViewerDisconnectEvent.h"
#include "viewer/ViewerInfoJobItem.h"
#include "viewer/ViewerUserSettings.h"

#include "protocols/PrintJobItem.h"
#include "protocols/ProtocolProxyConfiguration.h"
#include "protocols/ProtocolSessionConfiguration.h"

#include "platform/async/MainThread.h"
#include "platform/async/SyncWait.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace viewer::viewermanagertest {

using namespace viewer::testsupport;
using namespace std::chrono_literals;
using platform::logging::Level;
using protocols::ProtocolDisconnectReasonCode;
using protocols::ProtocolState;
using Code = ProtocolDisconnectReasonCode;
using S = ProtocolState;
using Strings = std::vector<std::string>;

// The longest a wait may last before it counts as failed. It is a limit rather than a delay, so
// raising it should not slow the tests that pass.
constexpr auto kWait = 10s;

// Runs the main thread's work while waiting. The test body occupies that thread, so a plain sleep
// or a blocking wait here would hold back the very work the predicate is waiting for. False means
// the predicate had still not come true at the limit, so callers have to check the result.
bool until(const std::function<bool()> &predicate) {
    return platform::async::runMainUntil(predicate, kWait);
}

// Makes a new object on each call, so a test may change its fields without touching another test's
// client. MivoConfigurationCarriesTheClientsValues expects these values one by one in the
// adapter's configuration; change them in both places.
std::shared_ptr<ViewerClientInfo> mivoClient() {
    auto client = std::make_shared<ViewerClientInfo>(protocols::ProtocolType::Mivo);
    client->clientName = "quorvel-client";
    client->host = "host.example";
    client->port = 443;
    client->webPort = 8443;
    client->webUrlPath = "/mivo";
    client->transport = "udp";
    client->sessionID = "s-1";
    client->authToken = "token";
    client->customChannels = {ViewerCustomChannel("kalvor", "KalvorMessageChannel")};
    return client;
}

// The host and the gateway differ so that a test can tell which of them reached the adapter. The
// token is filled in for the same purpose: an empty token in the PCoIP configuration then shows
// that the viewer dropped it, not that the client had none.
std::shared_ptr<ViewerClientInfo> pcoipClient() {
    auto client = std::make_shared<ViewerClientInfo>(protocols::ProtocolType::PcoIP);
    client->clientName = "quorvel-client";
    client->host = "ignored.example";
    client->gatewayIp = "192.0.2.7";
    client->port = 4172;
    client->sessionID = "s-2";
    client->authToken = "token";
    client->connectionTag = "tag";
    client->sni = "sni.example";
    client->protocolLogFileFolder = "/tmp";
    return client;
}

// One viewer over the scripted adapter factory and the fake windows, with a recording delegate.
struct Rig {
    // The fakes are created by the member initialisers below, which run before this body, so they
    // exist when the viewer receives them. Only the log starts out null and is set by the
    // recordingLogger() call.
    Rig() {
        viewer = ViewerManager::create(
            factory, windows, popup, alert, layout, notifications, nullptr, ::testsupport::recordingLogger(log));
        // A start without a delegate fails before any adapter is made, so the rig sets one by
        // default; StartWithoutDelegateFailsWithTheDefaultTextsAndNoCallback takes it away again.
        viewer->setTarnikViewerDelegate(delegate);
    }
    // The destructor's body runs before the members are destroyed. Work still queued on either
    // thread is therefore finished while the fakes it may touch are alive.
    ~Rig() { settle(); }

    // Starts a session and returns only when its consequences have settled. A test that needs to
    // act while an opening is still held cannot use this, as it would block here; such tests spawn
    // viewer->start() themselves.
    ViewerCommandResult start(
        std::shared_ptr<ViewerClientInfo> client = mivoClient(),
        std::shared_ptr<ViewerConfiguration> configuration = ViewerConfiguration::createDefault(),
        bool isReconnect = false) {
        // Has to come before the call below, which moves the pointer away. Both pointers name the
        // same object, so a test can change the settings of a running session or start again with
        // the same parameters.
        config = configuration;
        auto result =
            platform::async::syncWait(viewer->start(std::move(client), std::move(configuration), isReconnect));
        // The result of the start does not wait for the states reported on the library thread.
        // Without this, a test could read the delegate's calls before streaming has been reported.
        settle();
        return result;
    }
    // Waits until the adapters' thread has delivered everything and the main thread has run what that posted.
    void settle() {
        // Each round sends a marker through the library thread and from there to the main thread,
        // behind the work already queued on both. The second round covers work that the main
        // thread handed back to the library thread during the first, and whatever that posted in
        // turn.
        for (int round = 0; round < 2; ++round) {
            // The flag is shared with the marker rather than captured by reference, so a marker
            // that runs after a wait has given up still has a valid flag to set.
            auto done = std::make_shared<std::atomic<bool>>(false);
            factory->library->post([done] { platform::async::executeOnMainThread([done] { done->store(true); }); });
            EXPECT_TRUE(until([&] { return done->load(); }));
        }
    }
    // The adapter made last, or null before the first one. A restart or a reconnect attempt
    // changes the answer, so a test that still needs the earlier adapter keeps its own pointer or
    // takes it from factory->made().
    std::shared_ptr<ScriptedProtocolAdapter> adapter() const { return factory->last(); }
    // An index past the end throws from at(), which fails the test at once. The list shrinks when
    // the viewer closes windows, so a window that is examined after that has to be fetched before.
    std::shared_ptr<FakeStreamingWindowController> window(std::size_t i) const {
        return std::dynamic_pointer_cast<FakeStreamingWindowController>(layout->windows.at(i));
    }
    // Puts a main and a secondary window in place of the windows.
    void twoWindows() {
        // Assigning the list drops the main window that the start created, and its recorded calls
        // with it. The transition history of the new windows therefore begins with the next state
        // that the test reports.
        layout->windows = {
            std::make_shared<FakeStreamingWindowController>("main", true),
            std::make_shared<FakeStreamingWindowController>("second", false)};
        // These windows never went through the showWindow call that the start makes on its own
        // main window, so their visibility is set by hand. Visibility matters to the viewer: with
        // a hidden window it shows no idle alert.
        window(0)->visible = true;
        window(1)->visible = true;
    }
    // Reports from the newest adapter and settles. With no code given, the change carries no
    // disconnect reason at all, which the viewer treats differently from a reason of None: it logs
    // a warning and reports an empty description.
    void report(S from, S to, std::optional<Code> code = std::nullopt, std::uint32_t raw = 0) {
        adapter()->report(from, to, code, raw);
        settle();
    }
    bool logged(Level level, const std::string &message) const { return log->contains(level, message); }

    std::shared_ptr<ScriptedProtocolAdapterFactory> factory = std::make_shared<ScriptedProtocolAdapterFactory>();
    std::shared_ptr<FakeWindowControllerFactory> windows = std::make_shared<FakeWindowControllerFactory>();
    std::shared_ptr<FakePopupWindowController> popup = std::make_shared<FakePopupWindowController>();
    std::shared_ptr<FakeSessionAlertWindowController> alert = std::make_shared<FakeSessionAlertWindowController>();
    std::shared_ptr<FakeDisplayLayoutManager> layout = std::make_shared<FakeDisplayLayoutManager>();
    std::shared_ptr<FakeNotificationManager> notifications = std::make_shared<FakeNotificationManager>();
    std::shared_ptr<FakeTarnikViewerDelegate> delegate = std::make_shared<FakeTarnikViewerDelegate>();
    // Null until the constructor body has run, since the logger is made there.
    std::shared_ptr<::testsupport::RecordingHandler> log;
    // The configuration of the latest start made through start(), or one that a test has put here
    // itself. It can be null, because a start without a configuration is allowed.
    std::shared_ptr<ViewerConfiguration> config;
    std::shared_ptr<ViewerManager> viewer;
};

// Lists the auxiliary windows that were told to close at least once. The result follows the order
// of the checks here, not the order in which the viewer closed them, so a comparison with
// kAllAuxiliary says nothing about sequence or repeated calls.
Strings auxiliaryClosed(const Rig &rig) {
    Strings closed;
    if (rig.windows->fileStorage->called("closeWindow")) {
        closed.emplace_back("file storage");
    }
    if (rig.windows->settings->called("closeWindow")) {
        closed.emplace_back("settings");
    }
    if (rig.popup->called("closeNotificationWindow")) {
        closed.emplace_back("popup");
    }
    if (rig.windows->performance->called("closeStreamingPerformanceWindow")) {
        closed.emplace_back("performance");
    }
    if (rig.windows->selectedMonitors->called("closeWindow")) {
        closed.emplace_back("monitors");
    }
    if (rig.alert->called("closeSessionAlertWindow")) {
        closed.emplace_back("alert");
    }
    return closed;
}
// The names must stand in the order in which auxiliaryClosed() checks them, because the two lists
// are compared as vectors.
const Strings kAllAuxiliary = {"file storage", "settings", "popup", "performance", "monitors", "alert"};

// Builds the expected record through the event's own description(), so the tests pin the values
// and not the layout of the text. The transport is fixed to the one the scripted adapter reports,
// hence it is no parameter.
std::string
disconnected(ViewerDisconnectOrigin origin, ViewerDisconnectReason reason, std::uint32_t code, std::string desc) {
    return "onProtocolDisconnected " +
           ViewerDisconnectEvent(origin, "quic", reason, code, std::move(desc)).description();
}

// -- the connection parameters handed to the adapter factory ----------------------------------------------------------

TEST(ViewerManagerStartTest, TransportTextsBecomeTheMivoTransportSelection) {
    // Surrounding blanks and letter case do not count: " TCP \n" and "tcp" both select TCP. The
    // other texts here, the empty one included, end up as UDP.
    const std::vector<std::pair<std::string, protocols::ProtocolTransportSelection>> cases = {
        {" TCP \n", protocols::ProtocolTransportSelection::TCP},
        {"tcp", protocols::ProtocolTransportSelection::TCP},
        {"udp", protocols::ProtocolTransportSelection::UDP},
        {"quic", protocols::ProtocolTransportSelection::UDP},
        {"", protocols::ProtocolTransportSelection::UDP},
    };
    for (const auto &[text, expected] : cases) {
        // A rig for each text, so that made().at(0) is the configuration of this case and not one
        // left from the case before.
        Rig rig;
        auto client = mivoClient();
        client->transport = text;
        ASSERT_TRUE(rig.start(client).success) << text;
        EXPECT_EQ(rig.factory->made().at(0).mivo->transportSelection(), expected) << "'" << text << "'";
    }
}

TEST(ViewerManagerStartTest, MivoConfigurationCarriesTheClientsValues) {
    Rig rig;
    auto client = mivoClient();
    // A flat list with two Control+Alt entries and one Control+Shift entry. The adapter expects
    // them grouped by modifier, so the map checked at the end has two keys, and the names under
    // ControlAlt keep the order given here: Enter, then F12.
    client->shortcutKeys = {
        ViewerShortcut(ViewerShortcutType::ControlAlt, ViewerShortcutKey::Enter),
        ViewerShortcut(ViewerShortcutType::ControlAlt, ViewerShortcutKey::F12),
        ViewerShortcut(ViewerShortcutType::ControlShift, ViewerShortcutKey::F8)};
    client->extensionData.reset();
    client->isImageScalingEnabled = true;
    ASSERT_TRUE(rig.start(client).success);

    const auto made = rig.factory->made().at(0);
    const auto &mivo = *made.mivo;
    EXPECT_EQ(mivo.host(), "host.example");
    EXPECT_EQ(mivo.port(), 443);
    EXPECT_EQ(mivo.webPort(), 8443);
    EXPECT_EQ(mivo.webUrlPath(), std::optional<std::string>("/mivo"));
    EXPECT_EQ(mivo.extensionData(), std::optional<std::string>("")) << "absent extension data is an empty text";
    EXPECT_EQ(mivo.certificateStore(), std::nullopt);
    EXPECT_FALSE(mivo.enableTimezoneRedirection());
    EXPECT_FALSE(mivo.isZentroGateway());
    EXPECT_TRUE(mivo.imageScaling());
    EXPECT_EQ(mivo.sessionTarget()->sessionId(), "s-1");
    EXPECT_EQ(mivo.sessionTarget()->authToken(), "token");
    EXPECT_EQ(
        mivo.customChannels(),
        std::vector<protocols::ProtocolCustomChannel>{
            protocols::ProtocolCustomChannel("kalvor", "KalvorMessageChannel")});
    EXPECT_EQ(mivo.proxyConfig()->proxyType(), protocols::ProtocolProxyType::NoProxy);
    const protocols::ProtocolShortcutsMap expected = {
        {protocols::ProtocolShortcutType::ControlAlt, {"Enter", "F12"}},
        {protocols::ProtocolShortcutType::ControlShift, {"F8"}}};
    EXPECT_EQ(made.shortcuts, expected);
}

TEST(ViewerManagerStartTest, ProxyTypesConvert) {
    const std::vector<std::pair<ViewerProxyType, protocols::ProtocolProxyType>> cases = {
        {ViewerProxyType::none, protocols::ProtocolProxyType::NoProxy},
        {ViewerProxyType::system, protocols::ProtocolProxyType::System},
        {ViewerProxyType::http, protocols::ProtocolProxyType::Custom},
    };
    for (const auto &[type, expected] : cases) {
        Rig rig;
        auto client = mivoClient();
        client->proxy = ViewerProxy(type, "proxy.example", 3128);
        client->proxy.username = "user";
        client->proxy.password = "secret";
        ASSERT_TRUE(rig.start(client).success);
        const auto proxy = rig.factory->made().at(0).mivo->proxyConfig();
        EXPECT_EQ(proxy->proxyType(), expected);
        // The proxy's host, port and credentials are filled in for each type, but only http, which
        // becomes Custom, has them checked. For none and system the type is all that this test
        // settles.
        if (expected != protocols::ProtocolProxyType::Custom) {
            continue;
        }
        EXPECT_EQ(proxy->proxyHost(), std::optional<std::string>("proxy.example"));
        EXPECT_EQ(proxy->proxyPort(), std::optional<std::uint16_t>(3128));
        EXPECT_EQ(proxy->proxyUsername(), std::optional<std::string>("user"));
        EXPECT_EQ(proxy->proxyPassword(), std::optional<std::string>("secret"));
    }
}

TEST(ViewerManagerStartTest, PCoIPConfigurationUsesTheGatewayAndAFixedHostWithoutToken) {
    Rig rig;
    auto client = pcoipClient();
    // The path given here as the client's certificate manager has to come out as the adapter's
    // trusted CA file.
    client->certificateManager = ViewerCertificateManager{"/etc/ca.pem"};
    ASSERT_TRUE(rig.start(client).success);
    const auto made = rig.factory->made().at(0);
    ASSERT_TRUE(made.pcoip);
    EXPECT_EQ(made.pcoip->ip(), "192.0.2.7");
    // The viewer puts a fixed name in place of the client's host. The test pins only that the name
    // is not the client's and not empty, so the name itself may change without breaking it.
    EXPECT_NE(made.pcoip->host(), "ignored.example");
    EXPECT_FALSE(made.pcoip->host().empty());
    EXPECT_EQ(made.pcoip->port(), 4172);
    EXPECT_EQ(made.pcoip->sni(), std::optional<std::string>("sni.example"));
    EXPECT_EQ(made.pcoip->sessionTarget()->authToken(), "") << "the token is not passed";
    EXPECT_EQ(made.pcoip->sessionTarget()->connectionTag(), "tag");
    EXPECT_EQ(made.pcoip->trustedCaFile(), "/etc/ca.pem");
}

TEST(ViewerManagerStartTest, HomeFoldersFollowTheAdapter) {
    struct Case {
        bool pcoip;
        bool before;
        bool after;
    };
    // Each row reads adapter, setting before, setting after. PCoIP switches the feature off,
    // turning true into false, while Mivo leaves true and false as they were. The viewer writes
    // the change into the caller's own configuration object, which is why the test can read it
    // back from its own pointer.
    for (const auto &c : std::vector<Case>{{true, true, false}, {false, true, true}, {false, false, false}}) {
        Rig rig;
        auto config = ViewerConfiguration::createDefault();
        config->setHomeFoldersFeature(c.before);
        ASSERT_TRUE(rig.start(c.pcoip ? pcoipClient() : mivoClient(), config).success);
        EXPECT_EQ(config->viewerFeatureConfiguration.homeFoldersFeature, c.after) << c.pcoip << c.before;
    }
}

// -- start and stop ---------------------------------------------------------------------------------------------------

TEST(ViewerManagerStartTest, StartShowsTheMainWindowOpensTheSessionAndAsksForTheFirstLayout) {
    Rig rig;
    auto client = mivoClient();
    client->username = "alice";
    ASSERT_TRUE(rig.start(client).success);

    Strings callbacks;
    // The busy reports are taken out because they come with each state change and would clutter
    // the sequence. Only the last one matters here and is checked separately below.
    for (const auto &call : rig.delegate->snapshot()) {
        if (!call.starts_with("onTarnikViewerBusy")) {
            callbacks.push_back(call);
        }
    }
    EXPECT_EQ(
        callbacks,
        (Strings{
            "onViewerStarted",
            "onProtocolConnected { succeed:true, transport: quic, isFallback: true, retriesBeforeFallback: 2, "
            "errorMessage:  }",
            "onStreamingStarted"}));
    EXPECT_EQ(rig.delegate->matching("onTarnikViewerBusy").back(), "onTarnikViewerBusy 0") << "streaming: not busy";
    const auto calls = rig.layout->snapshot();
    // Only the first four layout calls are compared in full, as more follow. Closing the old
    // windows has to come before the main window is made, or the new window would be closed along
    // with them.
    const Strings first(calls.begin(), calls.begin() + 4);
    EXPECT_EQ(
        first,
        (Strings{
            "configure",
            "setRequestedDisplayResolution",
            "closeAllWindowControllers 1",
            "createMainController 1024x768"}))
        << "the window set-up runs before the main window is shown";
    // The user name has to reach the layout before the first layout request goes out. Comparing
    // the iterators checks that order and leaves open what else is called in between.
    const auto username = std::find(calls.begin(), calls.end(), "updateUsername alice");
    const auto layout = std::find(calls.begin(), calls.end(), "sendRequestNewLayout 0");
    EXPECT_TRUE(username != calls.end() && username < layout && layout != calls.end());
    const auto main = rig.window(0);
    EXPECT_EQ(main->snapshot(), (Strings{"showWindow", "center", "makeKeyAndOrderFront"}));
    // transitions() keeps the whole history and transition() gives the latest entry. The first
    // entry is the placeholder shown while nothing has been reported yet; the latest is what
    // streaming left behind.
    EXPECT_EQ(main->transitions().front(), "1|...|1");
    EXPECT_EQ(main->transition(), "0||0") << "streaming hides the transition text";
    EXPECT_EQ(rig.adapter()->opens.load(), 1);
    EXPECT_EQ(rig.windows->fileStorage->snapshot(), (Strings{"configure", "onStart 0"}));
    EXPECT_EQ(rig.windows->settings->snapshot(), (Strings{"configure"}));

    // The last argument marks a reconnect. The count of closeAllWindowControllers 1 then stays at
    // the one call of the first start, and the file storage window gets onStart 1 after its
    // earlier onStart 0, with no second configure.
    ASSERT_TRUE(rig.start(mivoClient(), ViewerConfiguration::createDefault(), true).success);
    EXPECT_EQ(rig.layout->count("closeAllWindowControllers 1"), 1u) << "a reconnect keeps the windows";
    EXPECT_EQ(rig.windows->fileStorage->snapshot(), (Strings{"configure", "onStart 0", "onStart 1"}))
        << "configured once";
}

TEST(ViewerManagerStartTest, FailedStartsNotifyStopAndFail) {
    struct Case {
        std::string name;
        std::function<void(Rig &)> arrange;
        std::string record;
    };
    // One case for each of three points at which a start can break: making the adapter, opening
    // its session, and finding the main window. All three have to end in the same way: an error
    // record, one notification, and a stop reported to the application.
    const std::vector<Case> cases = {
        {"factory refuses",
         [](Rig &r) { r.factory->createFailure = "no adapter"; },
         "Start session failed with error: no adapter"},
        {"session does not open",
         [](Rig &r) { r.factory->prepare = [](ScriptedProtocolAdapter &a) { a.openFailure = "refused"; }; },
         "Start session failed with error: refused"},
        {"no main window",
         [](Rig &r) { r.layout->makeMainWindow = nullptr; },
         "Start session failed with error: main window controller is nil"},
    };
    for (const auto &c : cases) {
        Rig rig;
        // Has to run before the start, because these hooks take effect while the start makes its
        // adapter and its window.
        c.arrange(rig);
        EXPECT_FALSE(rig.start().success) << c.name;
        EXPECT_TRUE(rig.logged(Level::error, c.record)) << c.name;
        const auto calls = rig.delegate->snapshot();
        ASSERT_GE(calls.size(), 3u) << c.name;
        // The application hears that the viewer started even when the start then fails, so
        // onViewerStarted is paired with the one onViewerStopped checked below.
        EXPECT_EQ(calls.front(), "onViewerStarted") << c.name;
        EXPECT_TRUE(rig.delegate->has("onStreamingStopped 0 0")) << c.name;
        EXPECT_EQ(rig.delegate->matching("onViewerStopped").size(), 1u) << c.name;
        const auto jobs = rig.notifications->infoJobsNow();
        ASSERT_EQ(jobs.size(), 1u) << c.name;
        EXPECT_EQ(jobs[0]->title(), "translated:Unexpected error occurred");
        EXPECT_EQ(jobs[0]->message(), "translated:An Unexpected error has happened");
        EXPECT_EQ(rig.viewer->getViewerConfiguration(), nullptr) << "the stop drops the parameters";
    }
    // The case without a main window once more, now looking at the adapter. An adapter has been
    // made by then, but its session must not have been opened, since there would be no window to
    // stream into.
    Rig rig;
    rig.layout->makeMainWindow = nullptr;
    EXPECT_FALSE(rig.start().success);
    EXPECT_TRUE(rig.logged(Level::error, "mainWindowController is nil in startSession!"));
    EXPECT_EQ(rig.adapter()->opens.load(), 0) << "no session without a window";
}

TEST(ViewerManagerStartTest, StartWithoutDelegateFailsWithTheDefaultTextsAndNoCallback) {
    Rig rig;
    rig.viewer->setTarnikViewerDelegate(nullptr);
    EXPECT_FALSE(rig.start().success);
    EXPECT_TRUE(rig.logged(Level::error, "Start session failed with error: tarnikViewerDelegate is null"));
    EXPECT_TRUE(rig.delegate->snapshot().empty());
    EXPECT_EQ(rig.factory->count(), 0u);
    const auto jobs = rig.notifications->infoJobsNow();
    ASSERT_EQ(jobs.size(), 1u);
    // No "translated:" prefix here, unlike in the failures above: the delegate supplies the
    // translations, so without one the viewer falls back to its built-in English texts.
    EXPECT_EQ(jobs[0]->title(), "Unexpected error occurred");
    EXPECT_EQ(jobs[0]->message(), "An Unexpected error has happened");
}

TEST(ViewerManagerStartTest, TwoQuickStartsMakeOneAdapter) {
    Rig rig;
    // Holds the opening of the session until releaseOpen(), which keeps the first start in
    // progress for as long as the test needs.
    rig.factory->prepare = [](ScriptedProtocolAdapter &a) { a.holdsOpen = true; };
    // Set by hand, because both starts bypass rig.start(), which would block on the held opening.
    // Both pass this same configuration.
    rig.config = ViewerConfiguration::createDefault();
    std::atomic<int> finished{0};
    // Sized in advance so that each start writes only to its own element and the vector never
    // grows while the pool's threads use it.
    std::vector<ViewerCommandResult> results(2);
    for (int i = 0; i < 2; ++i) {
        auto task = [&rig, &finished, &results, i]() -> platform::async::Task<void> {
            results[i] = co_await rig.viewer->start(mivoClient(), rig.config, false);
            finished.fetch_add(1);
        };
        if (i == 0) {
            platform::async::spawn(platform::async::ThreadPool::shared(), task);
            // The second start may be spawned only once the first is held inside its opening.
            // Otherwise either could arrive first and the test would prove nothing about
            // overlapping starts.
            ASSERT_TRUE(until([&] { return rig.adapter() && rig.adapter()->isHeld(); }));
        } else {
            platform::async::spawn(platform::async::ThreadPool::shared(), task);
            // The first start is still held, so the one that has finished must be the second: it
            // returned at once instead of waiting for the first.
            ASSERT_TRUE(until([&] { return finished.load() == 1; }));
        }
    }
    EXPECT_TRUE(rig.logged(Level::debug, "startSession is already in progress, ignore a new start session"));
    rig.adapter()->releaseOpen();
    ASSERT_TRUE(until([&] { return finished.load() == 2; }));
    // The ignored start also answers with success, although it opened nothing. A caller cannot
    // tell from the result alone whether its own call did the work.
    EXPECT_TRUE(results[0].success && results[1].success);
    EXPECT_EQ(rig.factory->count(), 1u);
}

TEST(ViewerManagerStartTest, ARestartClosesTheEarlierAdapterAndSilencesIt) {
    Rig rig;
    ASSERT_TRUE(rig.start().success);
    // Kept here because adapter() gives the newest one after the restart, and the rest of the test
    // is about the replaced adapter.
    const auto first = rig.adapter();
    ASSERT_TRUE(rig.start().success);
    const auto second = rig.adapter();
    ASSERT_NE(first, second);
    EXPECT_EQ(first->closes.load(), 1) << "the replaced session is closed";
    // The adapter holds its delegates weakly, so a null lock() shows that nobody is left to
    // receive its states. The disconnect reported below therefore has no way into the viewer.
    EXPECT_EQ(first->delegates().state.lock(), nullptr) << "the replaced adapter's delegates are gone";
    rig.delegate->clear();
    first->report(S::streaming, S::disconnected, Code::GenericError);
    rig.settle();
    EXPECT_TRUE(rig.delegate->snapshot().empty()) << "nothing the earlier adapter reports reaches the viewer";
    // This start was no reconnect, so the earlier main window was closed and a new one made; two
    // windows here would mean that the old one had stayed.
    EXPECT_EQ(rig.layout->windows.size(), 1u);
}

TEST(ViewerManagerStopTest, StopClosesEverythingAndReportsTwiceWhenAskedTwice) {
    Rig rig;
    ASSERT_TRUE(rig.start().success);
    rig.delegate->clear();
    // The second round stops a viewer that is already stopped. It closes the same adapter once
    // more, so the count of closes follows i, and it reports the stop again instead of staying
    // silent.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_TRUE(rig.viewer->stop(true).success);
        rig.settle();
        EXPECT_EQ(rig.adapter()->closes.load(), i);
    }
    // In this record the first number tells whether the session was ended and the second repeats
    // the caller's flag. stop(true) gives 0 1, while stopAndEndSession(false) in the next test
    // gives 1 0.
    EXPECT_EQ(rig.delegate->matching("onStreamingStopped 0 1").size(), 2u);
    EXPECT_EQ(rig.delegate->matching("onViewerStopped").size(), 2u);
    const auto calls = rig.delegate->snapshot();
    EXPECT_LT(
        std::find(calls.begin(), calls.end(), "onStreamingStopped 0 1"),
        std::find(calls.begin(), calls.end(), "onViewerStopped"));
    EXPECT_EQ(auxiliaryClosed(rig), kAllAuxiliary);
    EXPECT_TRUE(rig.layout->called("closeAllWindowControllers 0"));
    EXPECT_EQ(rig.viewer->getViewerConfiguration(), nullptr);
}

TEST(ViewerManagerStopTest, EndingTheSessionAsksFirstAndDeclinedChangesNothing) {
    // The call answers with success whether the user confirms or declines, so the two outcomes
    // differ only in the effects checked at the bottom.
    for (const bool confirms : {true, false}) {
        Rig rig;
        ASSERT_TRUE(rig.start().success);
        rig.delegate->clear();
        rig.popup->confirms = confirms;
        // Asked from a worker, the question still goes to the user on the main thread and is waited for.
        std::thread([&] { EXPECT_TRUE(rig.viewer->stopAndEndSession(false).success); }).join();
        // join() kept the main thread from running anything, so the worker's call returned before
        // the question was put. It is asked only now, while until() runs the main thread, and the
        // thread recorded by the popup confirms that.
        ASSERT_TRUE(until([&] { return !rig.popup->snapshot().empty(); }));
        rig.settle();
        EXPECT_EQ(rig.popup->askedOn, std::this_thread::get_id());
        EXPECT_TRUE(rig.popup->called(
            "showConfirmAlert translated:End Session translated:Do you want to end your session?\r\nSave your "
            "documents. Any changes that are unsaved will be lost if you don\u2019t save before ending your session."));
        if (confirms) {
            EXPECT_EQ(rig.adapter()->closes.load(), 1);
            EXPECT_TRUE(rig.delegate->has("onStreamingStopped 1 0"));
            EXPECT_TRUE(rig.delegate->has("onViewerStopped"));
            EXPECT_EQ(rig.viewer->getViewerConfiguration(), nullptr);
        } else {
            EXPECT_EQ(rig.adapter()->closes.load(), 0) << "declined: the session keeps streaming";
            EXPECT_TRUE(rig.delegate->snapshot().empty()) << "declined: nothing is reported";
            EXPECT_NE(rig.viewer->getViewerConfiguration(), nullptr) << "declined: the parameters stay";
            EXPECT_FALSE(rig.layout->called("closeAllWindowControllers 0"));
        }
    }
}

// Leaves the session without ending the viewer. The adapter is closed and the end of streaming is
// reported, but in contrast to stop() there is no onViewerStopped and the configuration stays, so
// the parameters are still at hand for another start.
TEST(ViewerManagerStopTest, DisconnectFromTheToolbarClosesWithoutAskingAndKeepsTheParameters) {
    Rig rig;
    ASSERT_TRUE(rig.start().success);
    rig.delegate->clear();
    rig.viewer->confirmEndSession(false, true);
    rig.settle();
    // The popup may have recorded other calls meanwhile, so an empty list is not required; it is
    // enough that its last call was no question.
    EXPECT_TRUE(rig.popup->snapshot().empty() || !rig.popup->snapshot().back().starts_with("showConfirmAlert"));
    EXPECT_EQ(rig.adapter()->closes.load(), 1);
    EXPECT_TRUE(rig.delegate->has("onStreamingStopped 0 1"));
    EXPECT_FALSE(rig.delegate->has("onViewerStopped"));
    EXPECT_NE(rig.viewer->getViewerConfiguration(), nullptr);
}

TEST(ViewerManagerStopTest, ShutdownCustomChannelsAndWindowStateWithAndWithoutAdapter) {
    Rig rig;
    // Before any start there is no adapter to close or to let go, and the shutdown must simply
    // return.
    rig.viewer->notifyShutdown();
    const std::vector<std::uint8_t> bytes = {'h', 'i'};
    EXPECT_EQ(
        rig.viewer->sendCustomChannelMessage(ViewerCustomChannel("kalvor", "c"), bytes).errorMessage,
        std::optional<std::string>("protocolAdapter is nil"));
    EXPECT_FALSE(rig.viewer->updateStreamingWindowState(ViewerStreamingWindowStateAction::minimize).success)
        << "no visible main window";

    ASSERT_TRUE(rig.start().success);
    EXPECT_TRUE(rig.viewer->sendCustomChannelMessage(ViewerCustomChannel("kalvor", "c"), bytes).success);
    EXPECT_EQ(rig.adapter()->sentMessages(), Strings{"kalvor.c:hi"});
    // From here on the adapter turns messages down. The refusal comes back to the caller as an
    // error text of its own, distinct from the one for a viewer that has no adapter.
    rig.adapter()->acceptsMessages = false;
    EXPECT_EQ(
        rig.viewer->sendCustomChannelMessage(ViewerCustomChannel("kalvor", "c"), bytes).errorMessage,
        std::optional<std::string>("sendCustomChannelMessage returned false"));
    // Quitting: the session is closed and the library let go, and the session's end reaches nobody.
    rig.delegate->clear();
    // The adapter does reach the disconnected state, as checked below, but the viewer neither logs
    // nor reports the change: its end of the connection is cut first. Otherwise the application
    // would be told of a lost session while it is quitting.
    rig.viewer->notifyShutdown();
    rig.settle();
    EXPECT_EQ(rig.adapter()->closes.load(), 1);
    EXPECT_EQ(rig.adapter()->exits.load(), 1);
    EXPECT_EQ(rig.adapter()->state(), S::disconnected);
    EXPECT_FALSE(rig.delegate->has("onProtocolDisconnected"));
    EXPECT_FALSE(rig.logged(Level::info, "ViewerManager::onProtocolStateChanged ** streaming  ->  disconnected **"));
    // A second shutdown lets go of the library again, taking the exits from 1 to 2, but finds no
    // open session and leaves the closes at 1.
    rig.viewer->notifyShutdown();
    EXPECT_EQ(rig.adapter()->closes.load(), 1) << "nothing left to close";
    EXPECT_EQ(rig.adapter()->exits.load(), 2);
    // The shutdown closed the session, not the windows. The main window is still there and
    // visible, so these actions succeed where the same call failed before the start.
    for (auto action :
         {ViewerStreamingWindowStateAction::minimize,
          ViewerStreamingWindowStateAction::activate,
          ViewerStreamingWindowStateAction::deactivate}) {
        EXPECT_TRUE(rig.viewer->updateStreamingWindowState(action).success);
    }
}

// -- protocol states --------------------------------------------------------------------------------------------------

TEST(ViewerManagerStateTest, EveryStatePairShowsItsTextReportsAndSetsTheToolbars) {
    // Runs all 25 pairs, including ones that a real session would hardly produce. The viewer
    // answers by the old state carried in the change itself, so the pairs need no run-up through
    // earlier states.
    const std::vector<S> states = {S::connecting, S::connected, S::streaming, S::disconnecting, S::disconnected};
    for (const auto oldState : states) {
        for (const auto newState : states) {
            Rig rig;
            // Keeps the adapter from reporting its own states while opening, so the pair under
            // test is the first change the viewer hears of.
            rig.factory->prepare = [](ScriptedProtocolAdapter &a) { a.reportsOnOpen = false; };
            auto config = ViewerConfiguration::createDefault();
            // Switched off so that no reconnect attempt can add calls or texts of its own to the
            // lists compared below.
            config->viewerFeatureConfiguration.autoReconnectFeature = false;
            ASSERT_TRUE(rig.start(mivoClient(), config).success);
            rig.twoWindows();
            // A copy of the list, because a disconnect makes the viewer close its windows and
            // empties the layout's own. The texts last shown on them are read from this copy at
            // the end.
            const auto shown = rig.layout->windows;
            rig.delegate->clear();
            rig.layout->clearCalls();
            // The reason and the raw value 77 go with each pair, although only a change into
            // disconnected may bring them to the application.
            rig.report(oldState, newState, Code::GenericError, 77);

            std::string text;
            Strings calls;
            bool refresh = false;
            bool removed = false;
            const auto pair =
                std::string(protocols::description(oldState)) + "->" + std::string(protocols::description(newState));
            switch (newState) {
                case S::connecting:
                    text = "1|Connecting...|1";
                    break;
                case S::connected:
                    text = "1|Connected|1";
                    // A connection reported straight from disconnected changes the text but is not
                    // announced to the application. From the other four states it is announced,
                    // and the toolbars are refreshed.
                    if (oldState != S::disconnected) {
                        calls.push_back("onProtocolConnected { succeed:true, transport: quic, isFallback: true, "
                                        "retriesBeforeFallback: 2, errorMessage:  }");
                        refresh = true;
                    }
                    break;
                case S::streaming:
                    text = "0||0";
                    // A repeated streaming state hides the text again but must not announce a
                    // second start of streaming.
                    if (oldState != S::streaming) {
                        calls.emplace_back("onStreamingStarted");
                        refresh = true;
                    }
                    break;
                case S::disconnecting:
                    text = "1|Disconnecting...|1";
                    break;
                case S::disconnected:
                    // For disconnected to disconnected nothing is expected but the busy report: no
                    // text was ever set on the new windows, so the expected text stays empty, and
                    // the windows are not closed again.
                    if (oldState != S::disconnected) {
                        text = "1|Disconnected|1";
                        refresh = true;
                        removed = true;
                        calls.push_back(disconnected(
                            ViewerDisconnectOrigin::system, ViewerDisconnectReason::ServerError, 77, "GenericError"));
                    }
                    break;
            }
            // The busy report comes last, after the announcement of the same change, and says not
            // busy for streaming alone. The lists are compared whole, so this position counts.
            calls.push_back(newState == S::streaming ? "onTarnikViewerBusy 0" : "onTarnikViewerBusy 1");
            EXPECT_EQ(rig.delegate->snapshot(), calls) << pair;
            EXPECT_EQ(rig.layout->called("refreshAllToolbars"), refresh) << pair;
            EXPECT_EQ(rig.layout->called("closeAllWindowControllers 1"), removed) << pair;
            EXPECT_EQ(
                rig.layout->called(std::string("setAllToolBarItemsEnabled ") + (newState == S::streaming ? "1" : "0")),
                true)
                << pair;
            for (const auto &window : shown) {
                EXPECT_EQ(std::dynamic_pointer_cast<FakeStreamingWindowController>(window)->transition(), text)
                    << pair << " " << window->controllerId();
            }
        }
    }
}

TEST(ViewerManagerStateTest, DisconnectReasonsMapToReasonOriginAndText) {
    using R = ViewerDisconnectReason;
    using O = ViewerDisconnectOrigin;
    // One row for each reason code: the reason, the origin and the text that the viewer makes of
    // it. The text is compared only for the rows whose main window stays open, since on the others
    // there is no window left in the layout to read it from.
    struct Case {
        Code code;
        R reason;
        O origin;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Code::NotDisconnected, R::ServerError, O::system, "You have been disconnected due to internal system error"},
        {Code::Normal, R::Normal, O::system, ""},
        {Code::GenericError, R::ServerError, O::system, "You have been disconnected due to internal system error"},
        {Code::InternalServerError,
         R::ServerError,
         O::system,
         "You have been disconnected due to internal system error"},
        {Code::TransportError,
         R::TransportError,
         O::system,
         "You have been disconnected due to network unavailability"},
        {Code::ProtocolError, R::ServerError, O::system, "You have been disconnected due to internal system error"},
        {Code::AuthorizationDenied,
         R::AccessPermissionError,
         O::system,
         "You have been disconnected due to access permission"},
        {Code::AuthorizationRevoked,
         R::AccessPermissionError,
         O::system,
         "You have been disconnected due to access permission"},
        {Code::AccessRejected,
         R::AccessPermissionError,
         O::system,
         "You have been disconnected due to access permission"},
        {Code::IdleTimeoutExpired,
         R::IdleTimeoutExpired,
         O::system,
         "You have been disconnected due to session idle timeout"},
        {Code::Evicted, R::Evicted, O::system, "You have been disconnected due to to a server initiated eviction"},
        {Code::DisconnectByOwner, R::Normal, O::owner, ""},
        {Code::DisconnectByUser, R::Normal, O::user, ""},
        {Code::None, R::ServerError, O::system, "You have been disconnected due to internal system error"},
    };
    for (const auto &c : cases) {
        Rig rig;
        auto config = ViewerConfiguration::createDefault();
        config->viewerFeatureConfiguration.autoReconnectFeature = false;
        ASSERT_TRUE(rig.start(mivoClient(), config).success);
        rig.twoWindows();
        // Full screen on several monitors, so that the rows which keep the main window can show
        // that it leaves that mode and that the secondary window goes with it.
        rig.layout->mode = protocols::FullScreenMode::fullscreenMultiMonitor;
        rig.window(0)->fullscreen = true;
        rig.delegate->clear();
        rig.layout->clearCalls();
        // Distinct from the code on purpose: a code of value 5 would come with the raw value 1005.
        // The event must carry the raw value, so passing the code in its place would be noticed.
        const auto raw = 1000 + static_cast<std::uint32_t>(c.code);
        rig.report(S::streaming, S::disconnected, c.code, raw);
        const auto name = std::string(protocols::description(c.code));
        EXPECT_EQ(
            rig.delegate->matching("onProtocolDisconnected"), Strings{disconnected(c.origin, c.reason, raw, name)})
            << name;
        EXPECT_TRUE(rig.notifications->called("clearAllJobs")) << name;
        // Only an idle timeout and an eviction leave the main window open to tell the user why. A
        // transport error closes it here because automatic reconnect is off; after failed
        // reconnect attempts the window stays, as FailingAttemptsEndInOneDisconnectReport shows.
        const bool keeps = c.reason == R::IdleTimeoutExpired || c.reason == R::Evicted;
        EXPECT_EQ(rig.layout->called("closeAllWindowControllers 1"), !keeps) << name;
        if (keeps) {
            ASSERT_EQ(rig.layout->windows.size(), 1u) << "the secondary window closes with full screen";
            EXPECT_EQ(rig.window(0)->transition(), "1|" + c.text + "|0") << name;
            EXPECT_FALSE(rig.window(0)->fullscreen) << name;
            EXPECT_EQ(rig.window(0)->fullscreenThread, std::this_thread::get_id()) << "left on the main thread";
            EXPECT_EQ(auxiliaryClosed(rig), kAllAuxiliary) << name;
        }
    }
}

TEST(ViewerManagerStateTest, ConnectFailuresAndMissingReasons) {
    Rig rig;
    auto config = ViewerConfiguration::createDefault();
    config->viewerFeatureConfiguration.autoReconnectFeature = false;
    ASSERT_TRUE(rig.start(mivoClient(), config).success);
    rig.delegate->clear();
    // Two events in a row on the library thread. The first, an attempted fallback, must leave no
    // record with the application; the second, a failed attempt, is passed on with its transport,
    // fallback flag, retry count and error text.
    rig.adapter()->onLibraryThread([](ScriptedProtocolAdapter::Delegates &d) {
        auto state = d.state.lock();
        state->onProtocolEvent(std::make_shared<protocols::ProtocolEventNotification>(
            protocols::ProtocolEvent::attemptTransportFallback, "quic", false, 0, ""));
        state->onProtocolEvent(std::make_shared<protocols::ProtocolEventNotification>(
            protocols::ProtocolEvent::connectAttemptFailed, "websocket", true, 3, "no route"));
    });
    rig.settle();
    // No code is given, so the change has no reason. The viewer logs a warning and reports a
    // server error with raw value 0 and an empty description, instead of dropping the disconnect.
    rig.report(S::streaming, S::disconnected);
    EXPECT_EQ(
        rig.delegate->snapshot(),
        (Strings{
            "onProtocolConnectFailed { succeed:false, transport: websocket, isFallback: true, retriesBeforeFallback: "
            "3, errorMessage: no route }",
            disconnected(ViewerDisconnectOrigin::system, ViewerDisconnectReason::ServerError, 0, ""),
            "onTarnikViewerBusy 1"}));
    EXPECT_TRUE(rig.logged(Level::warning, "Protocol disconnect reason is nil!"));
}

TEST(ViewerManagerStateTest, TransportErrorWithoutConfigurationOrFeatureEndsTheDisplay) {
    // Without a configuration there is no feature setting to consult, and the viewer then behaves
    // as with the feature off: the transport error is reported, the windows close, and no second
    // adapter is made.
    for (const bool withConfig : {false, true}) {
        Rig rig;
        auto config = ViewerConfiguration::createDefault();
        config->viewerFeatureConfiguration.autoReconnectFeature = false;
        ASSERT_TRUE(rig.start(mivoClient(), withConfig ? config : nullptr).success);
        rig.report(S::streaming, S::disconnected, Code::TransportError, 9);
        EXPECT_EQ(
            rig.delegate->matching("onProtocolDisconnected"),
            Strings{disconnected(
                ViewerDisconnectOrigin::system, ViewerDisconnectReason::TransportError, 9, "TransportError")});
        EXPECT_TRUE(rig.layout->windows.empty());
        EXPECT_EQ(rig.factory->count(), 1u) << "no reconnect";
    }
}

// -- automatic reconnect ----------------------------------------------------------------------------------------------

struct ReconnectRig : Rig {
    // Leaves a streaming session with two windows in full screen and with its calls cleared, so
    // what a test records afterwards stems from the drop. Only the number of attempts is set; that
    // the feature itself is on comes from the default configuration.
    explicit ReconnectRig(std::uint8_t maxTry) {
        auto configuration = ViewerConfiguration::createDefault();
        configuration->viewerFeatureConfiguration.autoReconnectMaxTry = maxTry;
        // Expected rather than asserted, because the fatal assertions of GoogleTest return from
        // the function and cannot be used in a constructor.
        EXPECT_TRUE(start(mivoClient(), configuration).success);
        twoWindows();
        layout->mode = protocols::FullScreenMode::fullscreenMultiMonitor;
        window(0)->fullscreen = true;
        delegate->clear();
        layout->clearCalls();
    }
    // Does not settle, unlike report(), so a test can observe the attempts while they are under
    // way. A transport error is the reason that sets off a reconnect; the raw value 4 must turn up
    // in the final report.
    void drop() { adapter()->report(S::streaming, S::disconnected, Code::TransportError, 4); }
};

TEST(ViewerManagerReconnectTest, FailingAttemptsEndInOneDisconnectReport) {
    for (const int maxTry : {0, 3}) {
        ReconnectRig rig(static_cast<std::uint8_t>(maxTry));
        // Set after the rig has made its first adapter, so only the adapters of the attempts
        // refuse to open.
        rig.factory->prepare = [](ScriptedProtocolAdapter &a) { a.openFailure = "refused"; };
        rig.drop();
        ASSERT_TRUE(until([&] { return rig.delegate->has("onProtocolDisconnected"); })) << maxTry;
        // Leaving the mode enables the toolbars again, last.
        ASSERT_TRUE(until([&] {
            const auto calls = rig.layout->snapshot();
            return !calls.empty() && calls.back() == "setAllToolBarItemsEnabled 1";
        }));
        rig.settle();
        // The first adapter plus one for each attempt: 4 with three tries, and still 1 with none.
        // With zero tries the viewer goes straight to the failure and its report.
        EXPECT_EQ(rig.factory->count(), 1u + maxTry) << "attempts back to back";
        EXPECT_EQ(rig.log->count(Level::info, "AutoReconnect failed. error: refused"), maxTry);
        EXPECT_TRUE(rig.logged(Level::info, "All AutoReconnect attempts failed"));
        EXPECT_EQ(
            rig.delegate->matching("onProtocolDisconnected"),
            Strings{disconnected(
                ViewerDisconnectOrigin::system, ViewerDisconnectReason::TransportError, 4, "TransportError")});
        EXPECT_EQ(rig.layout->windows.size(), 1u) << "full screen left, the main window kept";
        EXPECT_FALSE(rig.window(0)->fullscreen);
        EXPECT_EQ(rig.window(0)->transition(), "1|You have been disconnected due to network unavailability|0");
        EXPECT_EQ(auxiliaryClosed(rig), kAllAuxiliary);
        EXPECT_TRUE(rig.notifications->called("clearAllJobs"));
        const auto calls = rig.layout->snapshot();
        // With no attempt allowed, no main window is created and the last search gives
        // calls.end(). That still compares as later than the other two positions, so the same
        // check of the order serves both cases.
        const auto left = std::find(calls.begin(), calls.end(), "closeSecondaryWindowControllers");
        const auto disabled = std::find(calls.begin(), calls.end(), "setAllToolBarItemsEnabled 0");
        const auto attempt = std::find(calls.begin(), calls.end(), "createMainController 1024x768");
        EXPECT_TRUE(left < disabled && disabled < attempt) << "full screen is left and the toolbars disabled first";
        EXPECT_EQ(attempt == calls.end(), maxTry == 0);
    }
}

TEST(ViewerManagerReconnectTest, ASuccessfulAttemptStreamsAgainWithoutReport) {
    ReconnectRig rig(3);
    rig.drop();
    // The rig cleared the delegate's calls, so an onStreamingStarted found here can only come from
    // the reconnect and not from the first start.
    ASSERT_TRUE(until([&] { return rig.factory->count() == 2 && rig.delegate->has("onStreamingStarted"); }));
    rig.settle();
    EXPECT_FALSE(rig.delegate->has("onProtocolDisconnected"));
    // Index 1, since the window shows one other text for the drop before this one. The latest
    // entry, checked next, has the text hidden again.
    EXPECT_EQ(rig.window(0)->transitions().at(1), "1|Reconnecting...\nPlease check your network|1");
    EXPECT_EQ(rig.window(0)->transition(), "0||0");
    EXPECT_EQ(rig.log->count(Level::info, "AutoReconnect Started (maxTry: 3"), 1);
    EXPECT_EQ(rig.factory->made().at(1).mivo->sessionTarget()->sessionId(), "s-1") << "the same parameters";
    EXPECT_EQ(rig.layout->count("closeAllWindowControllers 1"), 0u) << "the windows are kept";
}

TEST(ViewerManagerReconnectTest, ADropReportedWhileTheMainThreadWaitsForTheLibraryNeverWaitsInTurn) {
    ReconnectRig rig(1);
    // Taken before the drop, so that the same window can be examined before and after the main
    // thread has run.
    const auto main = rig.window(0);
    std::mutex mutex;
    std::condition_variable reportedChanged;
    bool reported = false;
    // Runs on the library thread and sets the flag only after onProtocolStateChanged() has
    // returned. If the viewer waited for the main thread in there, the flag would stay false,
    // because the main thread is blocked just below.
    rig.adapter()->onLibraryThread([&](ScriptedProtocolAdapter::Delegates &d) {
        auto change = std::make_shared<protocols::ProtocolStateChange>(S::streaming, S::disconnected, "quic");
        change->setDisconnectReason(std::make_shared<protocols::ProtocolDisconnectReason>(Code::TransportError, 4));
        d.state.lock()->onProtocolStateChanged(change);
        std::lock_guard lock(mutex);
        reported = true;
        reportedChanged.notify_all();
    });
    {
        // The main thread blocks on the library thread, as it may while a library session closes.
        std::unique_lock lock(mutex);
        // A condition variable and not until(), which would run the main thread's work and hide
        // the very deadlock this test looks for.
        EXPECT_TRUE(reportedChanged.wait_for(lock, 5s, [&] { return reported; }))
            << "the library thread waited for the blocked main thread";
    }
    // The change has been delivered, but the main thread has run nothing yet. So the window is
    // still in full screen and no attempt has made an adapter; both follow only once until() lets
    // the main thread go on.
    EXPECT_EQ(rig.factory->count(), 1u) << "the loop starts only once the main thread has left full screen";
    EXPECT_TRUE(main->fullscreen);
    ASSERT_TRUE(until([&] { return rig.delegate->has("onStreamingStarted"); }));
    EXPECT_EQ(rig.factory->count(), 2u);
    EXPECT_EQ(main->fullscreenThread, std::this_thread::get_id()) << "full screen is left on the main thread";
}

TEST(ViewerManagerReconnectTest, ASecondDropDuringTheLoopStartsNoSecondLoop) {
    ReconnectRig rig(1);
    // The adapter of the attempt stays in its opening and reports nothing by itself, so the loop
    // is certain to be running when the second drop arrives.
    rig.factory->prepare = [](ScriptedProtocolAdapter &a) {
        a.holdsOpen = true;
        a.reportsOnOpen = false;
    };
    rig.drop();
    ASSERT_TRUE(until([&] { return rig.factory->count() == 2 && rig.adapter()->isHeld(); }));
    // Comes from the attempt's own adapter, the second one, while the only allowed attempt is
    // still open. A second loop would show up as another start record, a third adapter or a second
    // disconnect report.
    rig.report(S::connecting, S::disconnected, Code::TransportError, 4);
    rig.adapter()->releaseOpen("still down");
    ASSERT_TRUE(until([&] { return rig.delegate->has("onProtocolDisconnected"); }));
    rig.settle();
    EXPECT_EQ(rig.log->count(Level::info, "AutoReconnect Started (maxTry: 1"), 1) << "one loop at a time";
    EXPECT_EQ(rig.factory->count(), 2u);
    EXPECT_EQ(rig.delegate->matching("onProtocolDisconnected").size(), 1u);
}

TEST(ViewerManagerReconnectTest, AnAttemptSkippedForAnotherStartIsNoSuccess) {
    ReconnectRig rig(1);
    rig.factory->prepare = [](ScriptedProtocolAdapter &a) {
        a.holdsOpen = true;
        a.reportsOnOpen = false;
    };
    // The application starts again while the connection drops: the viewer's own attempt finds that start running.
    std::atomic<bool> appStarted{false};
    // Spawned directly, as rig.start() would block on the held opening. The two variables are
    // captured by reference, so the test must not end before this task has.
    platform::async::spawn(platform::async::ThreadPool::shared(), [&rig, &appStarted]() -> platform::async::Task<void> {
        (void)co_await rig.viewer->start(mivoClient(), rig.config, true);
        appStarted.store(true);
    });
    ASSERT_TRUE(until([&] { return rig.factory->count() == 2 && rig.adapter()->isHeld(); }));
    // The application's start has already replaced this adapter. Its drop must neither be reported
    // nor set off a reconnect.
    rig.factory->made().at(0).adapter->report(S::streaming, S::disconnected, Code::TransportError, 4);
    rig.settle();
    EXPECT_TRUE(rig.delegate->matching("onProtocolDisconnected").empty()) << "the replaced adapter is silent";
    // The same drop from the current adapter does start the loop. Its one attempt finds the
    // application's start in progress and is skipped; the loop must count that as a failure,
    // although a skipped start answers an application with success.
    rig.adapter()->report(S::connecting, S::disconnected, Code::TransportError, 4);
    // Compares only the beginning of the record, since the error text of a skipped attempt is not
    // what this test is about.
    ASSERT_TRUE(until([&] { return rig.log->containsPrefix(Level::info, "AutoReconnect failed. error: "); }));
    ASSERT_TRUE(until([&] { return rig.delegate->has("onProtocolDisconnected"); }))
        << "the skipped attempt was the only one: it failed";
    rig.adapter()->releaseOpen();
    // Waits for the spawned task to finish with the rig and the flag, both of which are destroyed
    // when the test returns.
    ASSERT_TRUE(until([&] { return appStarted.load(); }));
}

// -- channels, audio and video, shortcuts -----------------------------------------------------------------------------

TEST(ViewerManagerEventsTest, ChannelsAndShortcutsReachTheApplication) {
    Rig rig;
    ASSERT_TRUE(rig.start().success);
    rig.delegate->clear();
    // All calls are made in one go on the library thread, so the list below also checks that the
    // application gets them in the same order.
    rig.adapter()->onLibraryThread([](ScriptedProtocolAdapter::Delegates &d) {
        auto channels = d.channels.lock();
        channels->onCustomChannelOpened("kalvor", "KalvorMessageChannel");
        channels->onReceivedCustomChannelMessage("kalvor", "KalvorMessageChannel", {'a', 'b'});
        // An empty message is still a message: it has to arrive as [] and must not be dropped.
        channels->onReceivedCustomChannelMessage("kalvor", "KalvorMessageChannel", {});
        channels->onCustomChannelClosed("kalvor", "KalvorMessageChannel");
        auto shortcuts = d.shortcuts.lock();
        shortcuts->onControlShiftAndKeyShortcut("F8");
        shortcuts->onControlAltShiftAndKeyShortcut("Delete");
        shortcuts->onControlAltAndKeyShortcut("Escape");
        shortcuts->onShiftAltAndKeyShortcut("F12");
        // The last three keys have no match in the viewer: names are compared with their letter
        // case, so "f8" is not "F8". Each leaves an error record and reaches the application in no
        // form, hence four shortcuts in the list and not seven.
        shortcuts->onControlShiftAndKeyShortcut("f8");
        shortcuts->onControlAltAndKeyShortcut("Return");
        shortcuts->onControlAltAndKeyShortcut("Tab");
    });
    rig.settle();
    EXPECT_EQ(
        rig.delegate->snapshot(),
        (Strings{
            "onCustomChannelOpened kalvor.KalvorMessageChannel",
            "onReceivedCustomChannelMessage kalvor.KalvorMessageChannel [ab]",
            "onReceivedCustomChannelMessage kalvor.KalvorMessageChannel []",
            "onCustomChannelClosed kalvor.KalvorMessageChannel",
            "onKeyboardShortcut Control+Shift+F8",
            "onKeyboardShortcut Control+Alt+Shift+Delete",
            "onKeyboardShortcut Control+Alt+Escape",
            "onKeyboardShortcut Shift+Alt+F12"}));
    for (const std::string key : {"f8", "Return", "Tab"}) {
        EXPECT_TRUE(rig.logged(Level::error, "Cannot convert protocol key: " + key + " to viewerShortcutKey")) << key;
    }
}

TEST(ViewerManagerEventsTest, AudioAndWebcamStatesRefreshToolbarsOnlyWhenUsable) {
    using A = protocols::ProtocolAVState;
    for (const auto state : {A::unavailable, A::available, A::active, A::busy}) {
        Rig rig;
        ASSERT_TRUE(rig.start().success);
        // The start refreshes the toolbars itself when it connects and begins to stream, so those
        // calls have to go before anything is counted.
        rig.layout->clearCalls();
        rig.windows->settings->clearCalls();
        rig.adapter()->onLibraryThread([state](ScriptedProtocolAdapter::Delegates &d) {
            d.av.lock()->onAudioStateChange(std::make_shared<protocols::ProtocolAVStateChange>(state));
            d.av.lock()->onWebcamStateChange("cam", std::make_shared<protocols::ProtocolAVStateChange>(state));
        });
        rig.settle();
        // The audio and the webcam change count once each. An available or active state therefore
        // gives two toolbar refreshes and the other states none, while the settings window is
        // refreshed twice whatever the state.
        const bool usable = state == A::available || state == A::active;
        EXPECT_EQ(rig.layout->count("refreshAllToolbars"), usable ? 2u : 0u);
        EXPECT_EQ(rig.windows->settings->count("refreshAudioVideoSettings"), 2u);
    }
}

TEST(ViewerManagerEventsTest, StoredAudioAndVideoSettingsAnswerTheAdapter) {
    Rig rig;
    // Before a start the viewer has no configuration. It then answers no microphone and no webcam
    // name rather than failing.
    EXPECT_FALSE(rig.viewer->isMicrophoneEnabledByDefault()) << "no configuration";
    EXPECT_EQ(rig.viewer->getLastActiveWebcamName(), std::nullopt);
    auto config = ViewerConfiguration::createDefault();
    config->viewerUserSettings->MicrophoneEnabled = true;
    config->viewerUserSettings->LastActiveWebcamName = " \n ";
    ASSERT_TRUE(rig.start(mivoClient(), config).success);
    EXPECT_TRUE(rig.viewer->isMicrophoneEnabledByDefault());
    EXPECT_EQ(rig.viewer->getLastActiveWebcamName(), std::nullopt) << "blanks only";
    // Changed in the running session's configuration, and the next question already gets the new
    // name: the viewer reads the shared object each time. The name comes back with its blanks,
    // which are cut off only when the webcam is restored.
    config->viewerUserSettings->LastActiveWebcamName = " Cam One ";
    EXPECT_EQ(rig.viewer->getLastActiveWebcamName(), std::optional<std::string>(" Cam One "));
    EXPECT_FALSE(rig.viewer->isControlClickAsRightClickEnabled());
    EXPECT_TRUE(rig.logged(Level::warning, "Enabling microphone failed when streaming session started"))
        << "the adapter has no audio plug-in";
}

TEST(ViewerManagerEventsTest, MicrophoneAndWebcamRestoredTrimmedCaseSensitiveName) {
    using Script = ScriptedAVPlugin::Script;
    // Two devices share the exact name "Cam One" under the ids 2 and 3, and a third differs from
    // them only in letter case, which lets the cases tell apart exact, first and loose matching.
    const std::vector<std::pair<std::string, std::string>> cams = {
        {"1", "cam one"}, {"2", "Cam One"}, {"3", "Cam One"}, {"4", "Cam Two"}};
    const std::string micOn =
        "info Microphone is enabled in user settings, hence it turned to active when streaming session started";
    const std::string micFailed = "warning Enabling microphone failed when streaming session started";
    struct Case {
        std::string name;
        bool remember;
        bool microphone;
        bool webcam;
        std::string storedName;
        Script script;
        Strings pluginCalls;
        Strings records;
    };
    // The first case trims " \tCam One \n" to "Cam One", passes over "cam one", and attaches
    // device 2 although 3 would do as well. In the others, a blank name stops before the devices
    // are even listed, a name that differs in case lists them but attaches none, and with
    // remembering off the plug-in gets no call at all.
    const std::vector<Case> cases = {
        {"trimmed name, first exact match",
         true,
         true,
         true,
         " \tCam One \n",
         {.devices = cams, .attachable = {"2", "3"}},
         {"enableAudioIn", "getWebcamDevices", "attachWebcam 2"},
         {micOn,
          "info Webcam: Cam One is enabled in user settings, hence it turned to active when streaming session "
          "started"}},
        {"both refused",
         true,
         true,
         true,
         "Cam Two",
         {.devices = cams, .enablesAudioIn = false},
         {"enableAudioIn", "getWebcamDevices", "attachWebcam 4"},
         {micFailed, "warning Enabling Webcam: Cam Two failed when streaming session started"}},
        {"only the letter case matches", true, false, true, "CAM ONE", {.devices = cams}, {"getWebcamDevices"}, {}},
        {"webcam off",
         true,
         true,
         false,
         "Cam One",
         {.devices = cams, .attachable = {"2"}},
         {"enableAudioIn"},
         {micOn}},
        {"blank name", true, false, true, " \n ", {.devices = cams}, {}, {}},
        {"not remembered", false, true, true, "Cam One", {.devices = cams, .attachable = {"2"}}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto plugin = std::make_shared<ScriptedAVPlugin>(c.script);
        // The plug-in has to be in place when the adapter is made, because the settings are
        // restored as soon as streaming is first reported, which happens within the start.
        rig.factory->prepare = [plugin](ScriptedProtocolAdapter &a) { a.av = plugin; };
        auto config = ViewerConfiguration::createDefault();
        config->viewerFeatureConfiguration.rememberUserSettingsFeature = c.remember;
        config->viewerUserSettings->MicrophoneEnabled = c.microphone;
        config->viewerUserSettings->WebcamEnabled = c.webcam;
        config->viewerUserSettings->LastActiveWebcamName = c.storedName;
        ASSERT_TRUE(rig.start(mivoClient(), config).success);
        EXPECT_EQ(plugin->calls(), c.pluginCalls);
        EXPECT_EQ(plugin->callsOffMainThread(), Strings{}) << "streaming is reported on the library's thread";
        Strings records;
        // Picks out the records of the restore by the words they have in common; the other lines
        // logged during the start do not matter here.
        for (const auto &line : rig.log->lines()) {
            if (line.find("when streaming session started") != std::string::npos) {
                records.push_back(line);
            }
        }
        EXPECT_EQ(records, c.records);

        // Streaming reported from streaming. Restoring again at this point would override what the
        // user may have switched off since the session began.
        rig.report(S::streaming, S::streaming);
        EXPECT_EQ(plugin->calls(), c.pluginCalls) << "a repeated streaming state restores nothing again";
    }
}

// -- idle warning, print jobs, focus ----------------------------------------------------------------------------------

TEST(ViewerManagerEventsTest, IdleWarningShowsACountdownAndItsWithdrawalRemovesJobAndCard) {
    Rig rig;
    // A fixed wall clock makes the countdown exact. With the real clock, the seconds left would
    // depend on how long the test took to get here.
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    rig.viewer->setWallClock([now] { return now; });
    auto config = ViewerConfiguration::createDefault();
    config->viewerUserSessionConfiguration.setupIdleWarningHandler = true;
    ASSERT_TRUE(rig.start(mivoClient(), config).success);

    // Delivers a warning the way the adapter does, on its library thread. A time announces the
    // disconnect, and no time withdraws the earlier warning.
    const auto warn = [&](std::optional<std::chrono::system_clock::time_point> at) {
        rig.adapter()->onLibraryThread([at](ScriptedProtocolAdapter::Delegates &d) {
            d.notifications.lock()->onHandleIdleWarningNotification(at);
        });
        rig.settle();
    };
    // 120.9 seconds ahead become a countdown of 120: the fraction is cut off, not rounded.
    warn(now + 120900ms);
    auto jobs = rig.notifications->infoJobsNow();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->timerSeconds(), std::optional<std::int64_t>(120));
    EXPECT_EQ(jobs[0]->showTimer(), std::optional<bool>(true));
    EXPECT_EQ(jobs[0]->title(), "translated:Session Alert");
    EXPECT_EQ(
        jobs[0]->message(),
        "translated:You are about to be disconnected due to inactivity. Perform an action to prevent being "
        "disconnected. Time until disconnection:");
    EXPECT_EQ(rig.alert->shown, jobs[0]);
    // Noted before the withdrawal, which takes the job off the list; the popup must be told to
    // remove the card with exactly this id.
    const auto id = jobs[0]->id();

    warn(std::nullopt);
    EXPECT_TRUE(rig.notifications->infoJobsNow().empty());
    EXPECT_TRUE(rig.popup->called("removeNotification " + id));
    EXPECT_TRUE(rig.alert->called("closeSessionAlertWindow"));
    EXPECT_TRUE(rig.logged(Level::info, "Session Alert window was closed."));

    // A time already past is not refused. The countdown becomes negative and is cut towards zero,
    // so -2.5 seconds give -2 and not -3.
    warn(now - 2500ms);
    EXPECT_EQ(rig.notifications->infoJobsNow().at(0)->timerSeconds(), std::optional<std::int64_t>(-2));
}

TEST(ViewerManagerEventsTest, IdleWarningsWithoutHandlerConfigurationOrEarlierWarning) {
    {
        Rig rig;
        rig.viewer->onHandleIdleWarningNotification(std::chrono::system_clock::now());
        EXPECT_TRUE(rig.logged(Level::error, "viewerConfig is null"));
    }
    {
        Rig rig;
        ASSERT_TRUE(rig.start().success);
        // The session runs, but its configuration does not ask for idle warnings to be handled
        // here, so the warning must leave neither a job nor the record that it was taken up.
        rig.viewer->onHandleIdleWarningNotification(std::chrono::system_clock::now());
        rig.settle();
        EXPECT_TRUE(rig.notifications->infoJobsNow().empty()) << "the session does not hand idle warnings here";
        EXPECT_FALSE(rig.logged(Level::debug, "Idle Warning Notification is being handled in quorvel client."));
    }
    {
        Rig rig;
        auto config = ViewerConfiguration::createDefault();
        config->viewerUserSessionConfiguration.setupIdleWarningHandler = true;
        ASSERT_TRUE(rig.start(mivoClient(), config).success);
        rig.window(0)->visible = false;
        // A withdrawal with no warning before it. There is no job to remove, which is logged as an
        // error, yet the alert window is still told to close.
        rig.viewer->onHandleIdleWarningNotification(std::nullopt);
        rig.viewer->onHandleIdleWarningNotification(std::chrono::system_clock::now() + 60s);
        rig.settle();
        EXPECT_TRUE(rig.logged(
            Level::error,
            "IdleDisconnectInfoJobItem is nil when trying to close warning notification for idle disconnect."));
        EXPECT_TRUE(rig.alert->called("closeSessionAlertWindow"));
        EXPECT_EQ(rig.alert->shown, nullptr) << "a hidden streaming window shows no alert";
        EXPECT_EQ(rig.notifications->infoJobsNow().size(), 1u) << "but the job is listed";
        EXPECT_TRUE(
            rig.log->containsPrefix(Level::warning, "Notification window (title: translated:Session Alert, msg: "));
    }
}

TEST(ViewerManagerEventsTest, PrintJobsAndFocus) {
    Rig rig;
    ASSERT_TRUE(rig.start().success);
    // Called on the main thread and read back without settling, so the job has to be listed by the
    // time the call returns. The resource name serves as its id.
    rig.viewer->onHandlePrintJobNotification("resource-7");
    const auto prints = rig.notifications->printJobsNow();
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0]->id(), "resource-7");

    // Focus may change before an adapter has handed over its keyboard handler. Both calls then
    // pass without effect, and the record of a key sync must not appear until a handler has been
    // set up below.
    rig.viewer->onWindowGotFocus();
    rig.viewer->onWindowLostFocus();
    EXPECT_FALSE(rig.viewer->hasKeyboardHandler());
    EXPECT_FALSE(rig.logged(Level::debug, "Got focus for key sync"));

    auto input = std::make_shared<FakeInputAdapter>();
    rig.viewer->onSetupEventHandlers(std::make_shared<FakeMacKeyboard>(input));
    rig.settle();
    ASSERT_TRUE(rig.viewer->hasKeyboardHandler());
    rig.viewer->onWindowGotFocus();
    EXPECT_TRUE(rig.logged(Level::debug, "Got focus for key sync"));
}

} // namespace viewer::viewermanagertest
