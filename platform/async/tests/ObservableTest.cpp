/*
 * Checks how an Observable delivers old and new values to its observers, and how an
 * ObservationToken ends an observation. A token ends by going out of scope or by reset, possibly
 * inside its own callback, while the callback runs on another thread, or after the observable is
 * gone. The observers mostly write to plain locals, so the tests also rely on calls to one
 * observer not overlapping.
 */
#include "platform/async/Observable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace platform::async;

TEST(Observable, ReportsOldAndNewOnEveryChangeWithoutAnInitialCall) {
    Observable<std::string> state("idle");
    std::vector<std::pair<std::string, std::string>> seen;
    auto token = state.observe([&](const std::string &o, const std::string &n) { seen.emplace_back(o, n); });
    EXPECT_TRUE(seen.empty());
    state.set("connecting");
    state.set("connected");
    // Setting an equal value still counts as a change: it gives the third pair, connected to
    // connected.
    state.set("connected");
    EXPECT_EQ(state.value(), "connected");
    EXPECT_EQ(
        seen,
        (std::vector<std::pair<std::string, std::string>>{
            {"idle", "connecting"}, {"connecting", "connected"}, {"connected", "connected"}}));
}

TEST(Observable, StopsCallingOnceTheTokenEnds) {
    Observable<int> value(0);
    int first = 0;
    int second = 0;
    auto a = value.observe([&](int, int) { ++first; });
    {
        // Ends with this block, so it sees only set(1), while a sees set(1) and set(2) before its
        // reset: hence 1 call against 2.
        auto b = value.observe([&](int, int) { ++second; });
        value.set(1);
    }
    value.set(2);
    a.reset();
    value.set(3);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
}

TEST(Observable, LetsAnObserverEndItsOwnObservationAndSetAgain) {
    Observable<int> value(0);
    // Declared before observe() so that the callback can capture it by reference and reset it from
    // inside.
    ObservationToken token;
    std::vector<int> seen;
    token = value.observe([&](int, int n) {
        seen.push_back(n);
        if (n == 1) {
            value.set(2); // nested set from inside an observer
        }
        if (n == 2) {
            token.reset();
        }
    });
    // Delivers 1, whose callback sets 2, whose delivery resets the token. The later set(3) finds
    // no observer, so seen stays {1, 2}.
    value.set(1);
    value.set(3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(Observable, EndingTheTokenWaitsForACallRunningOnAnotherThread) {
    Observable<int> value(0);
    std::atomic<bool> inside{false};
    std::atomic<bool> ending{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> finishedWhenResetReturned{false};
    std::atomic<int> calls{0};
    auto token = value.observe([&](int, int) {
        calls.fetch_add(1);
        inside = true;
        // Holds the callback open until the ender thread is about to reset, so that the reset
        // meets a call in progress.
        while (!ending) {
            std::this_thread::yield();
        }
        // Give the ending thread time to reach the token's wait before this call ends.
        for (int i = 0; i < 1000; ++i) {
            std::this_thread::yield();
        }
        finished = true;
    });
    std::thread setter([&] { value.set(1); });
    // The ender must not start until the callback is running; otherwise the reset could come first
    // and there would be no call to wait for.
    while (!inside) {
        std::this_thread::yield();
    }
    std::thread ender([&] {
        ending = true;
        token.reset();
        // Takes the flag's value at the moment reset returns; reading finished after the joins
        // would prove nothing, as it would be true by then anyway.
        finishedWhenResetReturned = finished.load();
    });
    ender.join();
    setter.join();
    EXPECT_TRUE(finishedWhenResetReturned.load()) << "reset returned while the observer was still running";
    // With the observation ended this set must not reach the callback, so calls stays at 1.
    value.set(2);
    EXPECT_EQ(calls.load(), 1);
}

TEST(Observable, TokenOutlivingTheObservableStillEndsItsObserver) {
    auto captured = std::make_shared<int>(0);
    // Watches the lifetime of the observer itself: the callback captures a shared_ptr, so the int
    // lives as long as the callback does.
    std::weak_ptr<int> watch = captured;
    ObservationToken token;
    {
        Observable<int> value(0);
        token = value.observe([captured](int, int n) { *captured = n; });
        // Drops the test's own reference, so from here on only the observer keeps the int alive.
        captured.reset();
        value.set(7);
        EXPECT_EQ(*watch.lock(), 7);
    }
    EXPECT_FALSE(watch.expired()) << "the token holds its observer until it ends";
    token.reset();
    EXPECT_TRUE(watch.expired()) << "ending the token after the observable let go of the observer";
}

TEST(Observable, DeliversEveryChangeFromSeveralThreadsAsAChain) {
    Observable<int> value(0);
    // Filled without a lock from four setter threads, which works only if the observable does not
    // run this callback concurrently.
    std::vector<std::pair<int, int>> seen;
    auto token = value.observe([&](int o, int n) { seen.emplace_back(o, n); });
    std::vector<std::thread> setters;
    for (int t = 0; t < 4; ++t) {
        setters.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Gives each thread its own range, 1 to 500 for t = 0 and 3001 to 3500 for t = 3,
                // so no value repeats or equals the initial 0, and a broken link in the chain
                // cannot pass by coincidence.
                value.set(t * 1000 + i + 1);
            }
        });
    }
    for (auto &s : setters) {
        s.join();
    }
    ASSERT_EQ(seen.size(), 2000u);
    EXPECT_EQ(seen.front().first, 0);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        ASSERT_EQ(seen[i].first, seen[i - 1].second) << "each old value is the previous new one";
    }
}

} // namespace
