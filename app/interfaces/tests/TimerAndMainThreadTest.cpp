/*
 * Checks named timers, the helper that runs work on the main thread, and the reading of the
 * bundle's version. The timer tests share one pattern: a manual clock is advanced, then settle
 * runs the main loop so that the callbacks due can arrive, and only then are counts and log lines
 * compared. Without settle a callback posted to the main thread would not have run yet. The
 * timers' life is followed through raw or weak pointers, which do not keep them alive.
 */
#include "app/interfaces/BundleVersion.h"
#include "app/interfaces/MainThreadRunner.h"
#include "app/interfaces/QuorvelTimer.h"
#include "app/interfaces/QuorvelTimerFactory.h"
#include "platform/async/Clock.h"
#include "platform/async/SyncWait.h"
#include "platform/core/ThreadIdentity.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace app::timerandmainthreadtest {

using namespace std::chrono_literals;
namespace logging = platform::logging;
using platform::async::ManualClock;
using platform::async::runMainUntil;

// What the timers logged, as "<level> <function>: <message>".
std::vector<std::string> linesOf(const ::testsupport::RecordingHandler &handler) {
    std::vector<std::string> out;
    for (const auto &e : handler.entries()) {
        out.push_back(std::string(logging::levelName(e.level)) + " " + e.function + ": " + e.message);
    }
    return out;
}

// Lets everything posted to the main thread run.
void settle() {
    // The condition is never true, so the main loop runs for the full 10 ms of real time. The
    // manual clock does not move meanwhile.
    runMainUntil([] { return false; }, 10ms);
}

TEST(QuorvelTimer, RepeatsEveryIntervalWithTheSameTimerAndLogsSchedulingAndInvalidation) {
    auto handler = std::make_shared<::testsupport::RecordingHandler>(logging::Level::info);
    // Time passes only through advance, so the minutes tested here take no real time.
    ManualClock clock;
    app::QuorvelTimerFactory factory(logging::Logger("app", handler), clock);
    // Raw pointers are enough, as they are compared only by address with the timer returned below.
    std::vector<const app::IQuorvelTimer *> seen;
    bool allOnMain = true;
    auto timer = factory.scheduledTimer("poll", 15, true, [&](const std::shared_ptr<app::IQuorvelTimer> &t) {
        seen.push_back(t.get());
        allOnMain = allOnMain && platform::core::isMainThread();
    });
    clock.advance(14s);
    settle();
    EXPECT_TRUE(seen.empty());
    // 14 + 46 = 60 s, so the fourth firing falls exactly on the new time and must count. One
    // advance over several intervals gives a call for each and does not merge them.
    clock.advance(46s); // 15, 30, 45, 60
    settle();
    EXPECT_EQ(seen, (std::vector<const app::IQuorvelTimer *>(4, timer.get())));
    EXPECT_TRUE(allOnMain);

    EXPECT_TRUE(timer->invalidate());
    // A second call still answers true and logs again, as the two equal lines below show; callers
    // need not remember whether they have invalidated.
    EXPECT_TRUE(timer->invalidate());
    clock.advance(60s);
    settle();
    EXPECT_EQ(seen.size(), 4u);
    // Invalidating also takes the timer off the clock, beyond keeping the callback quiet.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_EQ(
        linesOf(*handler),
        (std::vector<std::string>{
            "info scheduledTimer: Timer[poll] with interval: 15.0 secs, repeats: true scheduled",
            "info invalidate: Timer[poll] invalidated",
            "info invalidate: Timer[poll] invalidated",
        }));
}

TEST(QuorvelTimer, FiresAOneShotTimerOnceAndKeepsItAliveUntilThen) {
    auto handler = std::make_shared<::testsupport::RecordingHandler>(logging::Level::info);
    ManualClock clock;
    app::QuorvelTimerFactory factory(logging::Logger("app", handler), clock);
    int fired = 0;
    // The returned owner is a temporary that is gone after this statement, so from here on only
    // the scheduling side can keep the timer alive.
    std::weak_ptr<app::IQuorvelTimer> watch =
        factory.scheduledTimer("once", 0.5, false, [&](const std::shared_ptr<app::IQuorvelTimer> &) { ++fired; });
    EXPECT_FALSE(watch.expired()) << "the scheduled timer holds the named timer";
    // Ten seconds hold twenty intervals of 0.5 s; a timer that repeated would be seen at once.
    clock.advance(10s);
    settle();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(watch.expired()) << "released once fired";
    EXPECT_EQ(
        linesOf(*handler),
        (std::vector<std::string>{
            "info scheduledTimer: Timer[once] with interval: 0.5 secs, repeats: false scheduled",
        }));
}

TEST(QuorvelTimer, RunsButLogsNothingAboveInfo) {
    // The handler starts at warning, so the info lines about scheduling and invalidating are
    // dropped while the timer works as before.
    auto handler = std::make_shared<::testsupport::RecordingHandler>(logging::Level::warning);
    ManualClock clock;
    app::QuorvelTimerFactory factory(logging::Logger("app", handler), clock);
    int fired = 0;
    auto timer =
        factory.scheduledTimer("quiet", 1, true, [&](const std::shared_ptr<app::IQuorvelTimer> &) { ++fired; });
    clock.advance(3s);
    settle();
    EXPECT_TRUE(timer->invalidate());
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(linesOf(*handler).empty());
}

// Built directly and not by the factory, so it has no platform timer to stop; false is the answer
// for that.
TEST(QuorvelTimer, WithoutASchedulePlatformTimerInvalidateAnswersFalse) {
    app::QuorvelTimer timer(
        logging::Logger("app", std::make_shared<::testsupport::RecordingHandler>(logging::Level::info)), "bare");
    EXPECT_FALSE(timer.invalidate());
}

TEST(QuorvelTimerFactory, WritesIntervalsInTheShortestFormWithAFraction) {
    struct Case {
        double seconds;
        const char *want;
    };
    // Whole numbers gain ".0", as 15 gives "15.0", while a very small value keeps its exponent
    // form without one.
    const Case kCases[] = {{15, "15.0"}, {0.5, "0.5"}, {300, "300.0"}, {2.25, "2.25"}, {1e-05, "1e-05"}, {0, "0.0"}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(app::QuorvelTimerFactory::intervalText(c.seconds), c.want);
    }
}

TEST(RunOnMainThread, RunsNestedAtOnceOnMainAndLaterFromElsewhere) {
    std::vector<int> steps;
    // Already on the main thread, the work runs inside the call. The nested call therefore adds 2
    // before 3 is reached.
    app::runOnMainThread([&] {
        steps.push_back(1);
        app::runOnMainThread([&] { steps.push_back(2); });
        steps.push_back(3);
    });
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));

    // Starts as true, so the false expected below must come from the thread's own reading.
    bool ranBeforeReturn = true;
    // The main thread waits in join, so nothing posted can run until the thread has ended. Three
    // steps exist by then, and size() > 3 would mean that the work had run on the wrong thread.
    std::thread([&] {
        app::runOnMainThread([&] { steps.push_back(4); });
        app::runOnMainThread([&] { steps.push_back(5); });
        ranBeforeReturn = steps.size() > 3;
    }).join();
    EXPECT_FALSE(ranBeforeReturn);
    ASSERT_TRUE(runMainUntil([&] { return steps.size() == 5; }, 5s));
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5}));
}

// A version that is missing or is not a text gives an empty string and no error: the number 42
// yields "".
TEST(AppBundleVersion, YieldsTheVersionTextOrNothing) {
    struct Case {
        const char *name;
        std::optional<app::BundleInfoDictionary> info;
        const char *want;
    };
    const Case kCases[] = {
        {"no dictionary", std::nullopt, ""},
        {"no key", app::BundleInfoDictionary{{"CFBundleName", std::string("x")}}, ""},
        {"a number", app::BundleInfoDictionary{{"CFBundleVersion", std::int64_t{42}}}, ""},
        {"text", app::BundleInfoDictionary{{"CFBundleVersion", std::string("2.3.4")}}, "2.3.4"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::appBundleVersion(c.info), c.want);
    }
    EXPECT_FALSE(app::appBundleVersion().empty());
    // Both at and std::get throw on a missing key or another type, so this line also requires the
    // main bundle to hold the version as text.
    EXPECT_EQ(app::appBundleVersion(), std::get<std::string>(app::mainBundleInfo().at("CFBundleVersion")));
}

} // namespace app::timerandmainthreadtest
