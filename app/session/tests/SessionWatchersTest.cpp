// The session's watchers: the health check against the simulator's ping, the session-time reminder and the
// protocol layer's metric lines, each on a manual clock.

#include "app/interfaces/CurrentUserContext.h"
#include "app/interfaces/IHeartBeatDelegate.h"
#include "app/interfaces/ISessionTimeDelegate.h"
#include "app/interfaces/QuorvelTimerFactory.h"
#include "app/session/HealthCheckManager.h"
#include "app/session/QuorvelSessionMetricTrackerDelegate.h"
#include "app/session/SessionTimeManager.h"

#include "services/JsonConverterService.h"
#include "services/KalvorPortalApiGatewayFactory.h"
#include "services/metrics/MetricService.h"
#include "services/metrics/Metrics.h"
#include "services/models/StartCatalogRequestEntity.h"

#include "protocols/ProtocolSessionMetricReporter.h"

#include "platform/async/Clock.h"
#include "platform/async/MainExecutor.h"
#include "platform/async/SyncWait.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/UrlSession.h"
#include "platform/testing/RecordingHandler.h"
#include "platform/testing/Simulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace app::sessionwatcherstest {

using namespace std::chrono_literals;
using platform::async::runMainUntil;
using platform::logging::Level;
using ::testsupport::RecordingHandler;
using ::testsupport::Simulator;

class FixedClientId final : public services::IQuorvelClientIdProvider {
public:
    // Agent and id carry the same fixed UUID, so requests look alike from run to run.
    std::string getUserAgent() override { return "MacClient/1.0 ClientID: 00000000-0000-0000-0000-000000000036"; }
    std::string getClientId() override { return "00000000-0000-0000-0000-000000000036"; }
};

// One object stands in for both delegate roles, so stop and reminder calls land in a single list
// and their relative order can be compared, as with the stop that precedes "remind(5)". Both
// callbacks and the reader take the mutex.
class RecordingDelegate final : public app::IHeartBeatDelegate, public app::ISessionTimeDelegate {
public:
    void stopStreamingWithAlert(const std::string &alertMessage, bool shouldNavigateHome) override {
        // The entry spells out the alert text and whether the user is sent home:
        // "SessionAuthTimeoutText" with true becomes "stop(SessionAuthTimeoutText, home)", with
        // false "stop(SessionAuthTimeoutText)".
        std::lock_guard lock(mutex);
        calls.push_back("stop(" + alertMessage + (shouldNavigateHome ? ", home)" : ")"));
    }
    // The two texts are dropped; the tests compare the number of seconds alone.
    void showSessionAboutToEndAlert(const std::string &, const std::string &, int remainingSeconds) override {
        std::lock_guard lock(mutex);
        calls.push_back("remind(" + std::to_string(remainingSeconds) + ")");
    }
    // Returns a copy made under the lock, so a caller can compare it or poll it inside
    // runMainUntil without holding the mutex.
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return calls;
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

class NoDimensions final : public services::ICommonDimensionProvider {
public:
    services::MetricDimensionList provide() override { return {}; }
};

// Swallows the metrics that code under test may emit, so nothing leaves the process and no metric
// has to be expected.
class DroppedMetrics final : public services::IMetricPublisher {
public:
    void publish(const services::MetrivoClientTypes::MetricDatum &) override {}
};

// The simulator's ping; a "down" portal is a port nothing listens on.
class HealthCheck : public ::testing::Test {
public:
    // Runs before each test and once more per case in FourFailedPingsTellTheDelegateOnceAndStop.
    // It renews the simulator's state, the factory and the manager; log, clock, context and
    // delegate are fields and keep their contents across such a second call.
    void SetUp() override {
        services::Metrics::bootstrap(std::make_shared<services::MetricService>(
            std::make_shared<NoDimensions>(), std::make_shared<DroppedMetrics>()));
        // The simulator is shared between tests, so requests and scripts left by an earlier one
        // would distort pings() and the answers.
        Simulator::shared().reset();
        platform::net::UrlSessionConfiguration configuration;
        // Lets the client accept the certificate the simulator presents on its https address.
        configuration.caFile = Simulator::shared().caFile();
        configuration.cookieStorage = std::make_shared<platform::net::HttpCookieStorage>();
        factory = std::make_shared<services::KalvorPortalApiGatewayFactory>(
            std::make_shared<services::JsonConverterService>(),
            std::make_shared<FixedClientId>(),
            platform::net::UrlSession::create(configuration));
        // The manager is handed the context as a shared pointer, so a later signIn() on the same
        // context changes the endpoint it pings. The "portal is down" case relies on that.
        signIn(Simulator::shared().portalUrl());
        // The timer factory gets the manual clock, so an interval of 1200 s passes by
        // clock.advance() and not by waiting.
        manager = std::make_shared<app::HealthCheckManager>(
            logger, context, factory, std::make_shared<app::QuorvelTimerFactory>(logger, clock));
        manager->configure(delegate);
    }
    // Fills the context the way a catalog request does. With withToken false the request has no
    // CSRF token: configure() throws, the exception is swallowed, and the context is left with an
    // endpoint but no token, which is the state the token test needs.
    void signIn(const std::string &endpoint, bool withToken = true) {
        services::StartCatalogRequestEntity request;
        request.ApiEndpoint = endpoint;
        if (withToken) {
            request.CSRFToken = services::CSRFTokenEntity("x-csrf-token", "v");
        }
        request.Region = "us-west-2";
        try {
            context->configure(request, {});
        } catch (const std::exception &) {
            // the token's check comes after the endpoint was stored
        }
    }
    // The order matters: the check is stopped first, the main loop then gets 20 ms to finish what
    // was queued, and the metrics go last because that work may still report to them.
    void TearDown() override {
        // A running timer lives until it is invalidated.
        manager->stopHealthCheck();
        (void)runMainUntil([] { return false; }, 20ms);
        services::Metrics::resetForTesting();
    }
    // Counts the ping requests that reached the simulator, failed answers included. Pings sent to
    // the dead port in the "portal is down" case never get here and are not counted.
    [[nodiscard]] static int pings() {
        int n = 0;
        for (const auto &r : Simulator::shared().requests()) {
            n += *r.find("path")->ifString() == "/api/sping" ? 1 : 0;
        }
        return n;
    }
    // Advances to the next cycle and waits for it to end (success, failure or stop).
    void cycle(std::chrono::seconds interval, const std::function<bool()> &ended) {
        // The manual clock makes the timer due, but the ping itself is a real HTTP exchange, hence
        // the wait of up to 20 s. A failed ASSERT_TRUE leaves this helper and not the calling
        // test, which goes on to its next line.
        clock.advance(interval);
        ASSERT_TRUE(runMainUntil(ended, 20s));
    }
    // The logger writes into this handler, and the tests use its messages as the signal that a
    // cycle has ended.
    std::shared_ptr<RecordingHandler> log = std::make_shared<RecordingHandler>();
    platform::logging::Logger logger{"test.health", log};
    platform::async::ManualClock clock;
    std::shared_ptr<services::KalvorPortalApiGatewayFactory> factory;
    std::shared_ptr<app::CurrentUserContext> context = std::make_shared<app::CurrentUserContext>();
    // Survives a repeated SetUp(), so a test that loops over cases has to clear its calls itself.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<app::HealthCheckManager> manager;
};

TEST_F(HealthCheck, AFailedPingIsRetriedAndASuccessKeepsTheChecksGoing) {
    // Two scripted answers: a 503 that fails the first ping and an empty reply that lets the retry
    // succeed. The ping of the second cycle comes after the script is used up.
    Simulator::shared().script("GET", "/api/sping", R"([{"status": 503, "json": {}}, {"empty": true}])");
    manager->startHealthCheck(1200.0);
    (void)runMainUntil([&] { return log->containsPrefix(Level::info, "New health check timer"); });
    // One second short of the 1200 s interval, so no ping may have gone out; the 1 s step below
    // completes the interval.
    clock.advance(1199s);
    (void)runMainUntil([] { return false; }, 30ms);
    EXPECT_EQ(pings(), 0);
    cycle(1s, [&] { return log->contains(Level::info, "Health check successful"); });
    // The failed ping and its retry belong to the same cycle: the retry needs no further advance
    // of the clock.
    EXPECT_EQ(pings(), 2);
    EXPECT_EQ(log->count(Level::info, "Retrying health check (3 attempts left)"), 1);
    EXPECT_EQ(log->messages(Level::error).size(), 1u);
    // The first cycle's success line is still in the log, so the wait is for a count of two;
    // contains() would be true at once.
    cycle(1200s, [&] { return log->count(Level::info, "Health check successful") == 2; });
    EXPECT_EQ(pings(), 3);
    EXPECT_TRUE(delegate->taken().empty());
}

// A ping is followed by at most three retries, so a portal that keeps failing sees 1 + 3 = 4 pings
// before the delegate is told and the timer stops.
TEST_F(HealthCheck, FourFailedPingsTellTheDelegateOnceAndStop) {
    struct Case {
        const char *name;
        std::function<void(HealthCheck &)> arrange;
    };
    const std::vector<Case> cases = {
        {"the portal answers 500",
         [](HealthCheck &) {
             // The final true keeps the single answer in force for all four pings, where the
             // script of the retry test runs out after its two entries.
             Simulator::shared().script("GET", "/api/sping", R"([{"status": 500, "json": {}}])", true);
         }},
        {"the portal is down", [](HealthCheck &t) { t.signIn("https://localhost:9/"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already run this once; calling it again gives the case a new manager and
        // an unscripted simulator, and points the context back at the portal.
        SetUp();
        // The stop line of the previous case would otherwise satisfy the wait in cycle() before
        // this case has pinged at all.
        log->clear();
        c.arrange(*this);
        manager->startHealthCheck(60.0);
        cycle(60s, [&] { return log->containsPrefix(Level::info, "Stopping health check timer"); });
        EXPECT_EQ(delegate->taken(), (std::vector<std::string>{"stop(SessionAuthTimeoutText, home)"}));
        EXPECT_EQ(log->messages(Level::error).size(), 5u); // four failed pings and the end
        // Four when the portal answers 500, zero when it is down, so the check below compares with
        // this value and not with a constant.
        int before = pings();
        // Ten intervals of 60 s: a timer that had survived the stop would ping again here or call
        // the delegate a second time.
        clock.advance(600s);
        (void)runMainUntil([] { return false; }, 50ms);
        EXPECT_EQ(pings(), before);
        EXPECT_EQ(delegate->taken().size(), 1u);
        delegate->calls.clear();
    }
}

TEST_F(HealthCheck, ASecondStartReplacesTheTimerAndAStopWithoutOneLogsNothing) {
    // No timer exists yet. The main loop runs for a moment before the log is checked, so a line
    // written late would still be caught.
    manager->stopHealthCheck();
    (void)runMainUntil([] { return false; }, 20ms);
    EXPECT_TRUE(log->messages(Level::info).empty());
    manager->startHealthCheck(60.0);
    manager->startHealthCheck(60.0);
    // The two starts, the notice that a timer exists and the stop of healthCheck#1 are logged
    // through the main loop, so the test waits for four lines before looking at them.
    ASSERT_TRUE(runMainUntil([&] { return log->messages(Level::info).size() >= 4; }));
    EXPECT_EQ(log->count(Level::info, "Stopping health check timer healthCheck#1."), 1);
    EXPECT_TRUE(log->containsPrefix(Level::info, "Health Check timer healthCheck#1 already exists."));
    cycle(60s, [&] { return log->contains(Level::info, "Health check successful"); });
    (void)runMainUntil([] { return false; }, 50ms);
    // Had the replaced timer stayed alive, the same 60 s would have made both due and produced two
    // pings.
    EXPECT_EQ(pings(), 1);
}

// Two quiet endings in one test. Without a token the first cycle stops before any ping is sent;
// without a delegate the four pings are sent and fail, and the timer stops with nobody to tell.
TEST_F(HealthCheck, NoTokenOrNoDelegateStopsTheChecksQuietly) {
    // SetUp() has already stored a token in the fixture's context, so a new context is needed, and
    // a new manager with it because the old one holds the old context.
    context = std::make_shared<app::CurrentUserContext>();
    signIn(Simulator::shared().portalUrl(), false);
    manager = std::make_shared<app::HealthCheckManager>(
        logger, context, factory, std::make_shared<app::QuorvelTimerFactory>(logger, clock));
    manager->configure(delegate);
    manager->startHealthCheck(60.0);
    cycle(60s, [&] { return log->containsPrefix(Level::info, "Stopping health check timer"); });
    EXPECT_EQ(pings(), 0);
    EXPECT_TRUE(delegate->taken().empty());

    Simulator::shared().script("GET", "/api/sping", R"([{"status": 500, "json": {}}])", true);
    signIn(Simulator::shared().portalUrl());
    manager->configure(nullptr);
    // Removes the stop line of the first half, which the next cycle() would take for its own.
    log->clear();
    manager->startHealthCheck(60.0);
    cycle(60s, [&] { return log->containsPrefix(Level::info, "Stopping health check timer"); });
    EXPECT_EQ(pings(), 4);
    // The delegate configured in the first half must not be called either: configure(nullptr)
    // replaces it.
    EXPECT_TRUE(delegate->taken().empty());
}

class SessionTime : public ::testing::Test {
protected:
    // Opens a session in which the remaining time is the value that matters here; nullopt stands
    // for a session that has none. Nothing is scheduled until manager->configure() reads it from
    // the context.
    void enter(std::optional<std::int64_t> remaining) {
        services::UserSessionModel session;
        session.sessionRemainingTime = remaining;
        context->openSession("wss://g", false, false, false, "", std::nullopt, {}, "", false, session, {}, {});
    }
    // Gives the main loop 20 ms, so a check that nothing was called does not pass merely because
    // the call was still queued.
    void settle() {
        (void)runMainUntil([] { return false; }, 20ms);
    }
    std::shared_ptr<RecordingHandler> log = std::make_shared<RecordingHandler>();
    platform::async::ManualClock clock;
    std::shared_ptr<app::CurrentUserContext> context = std::make_shared<app::CurrentUserContext>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    // Declared last because its initializer uses log, context and clock, and members are
    // initialized in declaration order.
    std::shared_ptr<app::SessionTimeManager> manager =
        std::make_shared<app::SessionTimeManager>(platform::logging::Logger("test.time", log), context, clock);
};

// The reminder is due when 300 s are left. Above that a timer waits for the difference, 3600 - 300
// = 3300 s; at exactly 300 a timer with no delay is set; below it the delegate is reminded at once
// with the true value. At 5 s or less a stop is requested first, and the reminder still follows.
TEST_F(SessionTime, RemindsAsTheRemainingTimeAsks) {
    const std::string tooShort = "stop(Session remaining time is less than the required minimal session length, home)";
    struct Case {
        std::int64_t remaining;
        std::vector<std::string> atOnce;
        std::optional<int> timerAfter; // seconds until the reminder, when one is scheduled
    };
    const std::vector<Case> cases = {
        {3600, {}, 3300},
        {301, {}, 1},
        {300, {}, 0},
        {299, {"remind(299)"}, std::nullopt},
        {6, {"remind(6)"}, std::nullopt},
        {5, {tooShort, "remind(5)"}, std::nullopt},
        {0, {tooShort, "remind(0)"}, std::nullopt},
        {-7, {tooShort, "remind(-7)"}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.remaining);
        delegate->calls.clear();
        enter(c.remaining);
        manager->configure(delegate);
        // Checked without running the main loop: the immediate calls are made inside configure()
        // itself.
        EXPECT_EQ(delegate->taken(), c.atOnce);
        EXPECT_EQ(clock.pendingTimers(), c.timerAfter ? 1u : 0u);
        if (c.timerAfter) {
            // For a delay of 3300 s the clock first goes to 3299 s, where nothing may have
            // happened, and then one second further. A delay of 0 has no such earlier moment and
            // goes straight to the 1 s step.
            if (*c.timerAfter > 0) {
                clock.advance(std::chrono::seconds(*c.timerAfter - 1));
                settle();
                EXPECT_TRUE(delegate->taken().empty());
            }
            clock.advance(1s);
            ASSERT_TRUE(runMainUntil([&] { return !delegate->taken().empty(); }));
            EXPECT_EQ(delegate->taken(), (std::vector<std::string>{"remind(300)"}));
        }
    }
}

// A new session's configuration takes the earlier session's pending reminder away; one without a remaining time
// only logs and leaves it.
TEST_F(SessionTime, ANewConfigurationCancelsAPendingReminder) {
    // Schedules a reminder 3300 s from now, the one that has to disappear later.
    enter(3600);
    manager->configure(delegate);
    enter(std::nullopt);
    manager->configure(delegate);
    EXPECT_TRUE(log->contains(Level::error, "sessionRemainingSeconds not available in the currentUserContext"));
    EXPECT_EQ(clock.pendingTimers(), 1u);
    // 7200 s puts the new reminder at 6900 s. The clock stops at 3300 s, where the cancelled one
    // would have fired, and then moves 3600 s more to reach 6900 s.
    enter(7200);
    auto second = std::make_shared<RecordingDelegate>();
    manager->configure(second);
    clock.advance(3300s);
    settle();
    EXPECT_TRUE(delegate->taken().empty());
    EXPECT_TRUE(second->taken().empty());
    clock.advance(3600s);
    ASSERT_TRUE(runMainUntil([&] { return !second->taken().empty(); }));
    EXPECT_EQ(second->taken(), (std::vector<std::string>{"remind(300)"}));
    EXPECT_TRUE(delegate->taken().empty());
}

// Supplies fixed readings that reappear in the expected lines: 42 as streaming latency, 17, 60 and
// 2 in the statistics. The first-frame duration is set per case, and leaving it empty imitates a
// stream that never shows a frame.
class RecordingAdapter final : public protocols::ProtocolSessionMetricsAdapter {
public:
    std::optional<std::uint64_t> getStreamingLatency() override { return 42; }
    std::optional<std::uint64_t> getLatency() override { return 17; }
    std::optional<std::uint64_t> getFrameRate() override { return 60; }
    std::optional<std::uint64_t> getConnectToFirstFrameDuration() override { return firstFrame; }
    std::optional<std::uint64_t> getDisplayTopologySize() override { return 2; }
    std::optional<std::uint64_t> firstFrame;
};

// The reporter of the protocol layer drives the delegate; its lines are the log's, at info only.
TEST(SessionMetricTracker, WritesTheReportersValuesAtInfoOnly) {
    // Compared letter for letter with what the delegate logs, so a change to its wording has to be
    // repeated here.
    const std::string statistics =
        "QuorvelSessionMetricTrackerDelegate onSendStatistics(sessionRtt: 17, fps: 60, toplogiesSize: 2 called.";
    const std::string streaming = "QuorvelSessionMetricTrackerDelegate onSendStreaming(latency: 42) called.";
    struct Case {
        const char *name;
        std::optional<std::uint64_t> firstFrame;
        Level level;
        // 46 steps make 322 s, past both the 45th check at 315 s and the second statistics report
        // at 300 s, which is why that case expects the statistics line twice.
        int checks; // 7 s steps of the clock
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"every value",
         1234,
         Level::info,
         0,
         {"QuorvelSessionMetricTrackerDelegate onSendSsig(latency: 1234) called.", streaming, statistics}},
        // The first-frame report gives up after 45 checks 7 s apart (statistics come again after 300 s), and
        // its giving up stops the reporter.
        {"no first frame",
         std::nullopt,
         Level::info,
         46,
         {"QuorvelSessionMetricTrackerDelegate onSendSsig(latency: nil) called.", streaming, statistics, statistics}},
        {"notice", 1234, Level::notice, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<RecordingHandler>();
        platform::logging::Logger logger("test.metrics", log);
        // At notice the info lines are filtered out, so the third case expects none, although the
        // delegate still says it is enabled.
        logger.setLogLevel(c.level);
        auto delegate = std::make_shared<app::QuorvelSessionMetricTrackerDelegate>(logger);
        EXPECT_TRUE(delegate->isEnabled());
        platform::async::ManualClock clock;
        auto adapter = std::make_shared<RecordingAdapter>();
        adapter->firstFrame = c.firstFrame;
        // The reporter gets a logger of its own, so its messages stay out of the log that is
        // compared below.
        auto reporter = std::make_shared<protocols::ProtocolSessionMetricReporter>(
            delegate, clock, platform::async::MainExecutor::shared(), platform::logging::Logger("test.reporter"));
        reporter->setAdapter(adapter);
        reporter->start();
        (void)runMainUntil([] { return false; }, 20ms);
        // Small steps with a turn of the main loop after each let a report finish its check and
        // set its next wait before time moves on.
        for (int i = 0; i < c.checks; ++i) {
            clock.advance(7s);
            (void)runMainUntil([] { return false; }, 2ms);
        }
        reporter->stop();
        // A report may still be running after stop(), so the lines are read once none is left.
        ASSERT_TRUE(runMainUntil([&] { return reporter->runningReports() == 0; }, 10s));
        auto lines = log->messages(Level::info);
        // The reports run independently and their order is not part of the expectation. Sorting
        // keeps duplicates, so a missing or extra statistics line still shows.
        std::sort(lines.begin(), lines.end());
        auto expected = c.lines;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(log->messages(Level::debug).empty());
    }
}

} // namespace app::sessionwatcherstest
