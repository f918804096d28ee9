#include "platform/async/Observable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    value.set(1);
    value.set(3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(Observable, EndingTheTokenWaitsForACallRunningOnAnotherThread) {
    Observable<int> value(0);
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> resetReturned{false};
    std::atomic<int> calls{0};
    auto token = value.observe([&](int, int) {
        calls.fetch_add(1);
        inside = true;
        while (!release) {
            std::this_thread::yield();
        }
    });
    std::thread setter([&] { value.set(1); });
    while (!inside) {
        std::this_thread::yield();
    }
    std::thread ender([&] {
        token.reset();
        resetReturned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(resetReturned.load()) << "the observer is still running";
    release = true;
    ender.join();
    setter.join();
    EXPECT_TRUE(resetReturned.load());
    value.set(2);
    EXPECT_EQ(calls.load(), 1);
}

TEST(Observable, TokenOutlivingTheObservableIsHarmless) {
    ObservationToken token;
    {
        Observable<int> value(0);
        token = value.observe([](int, int) {});
    }
    token.reset();
}

TEST(Observable, DeliversEveryChangeFromSeveralThreadsAsAChain) {
    Observable<int> value(0);
    std::vector<std::pair<int, int>> seen;
    auto token = value.observe([&](int o, int n) { seen.emplace_back(o, n); });
    std::vector<std::thread> setters;
    for (int t = 0; t < 4; ++t) {
        setters.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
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
