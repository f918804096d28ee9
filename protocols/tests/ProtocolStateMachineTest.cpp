#include "protocols/ProtocolStateMachine.h"

#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace protocolstest::protocolstatemachine {

using namespace protocols;
using platform::logging::Level;

class RecordingDelegate final : public ProtcolStateChangeDelegate {
public:
    struct Call {
        std::shared_ptr<ProtocolStateChange> change;
        std::thread::id thread;
    };
    void onProtocolStateChanged(const std::shared_ptr<ProtocolStateChange> &change) override {
        std::lock_guard lock(mutex);
        changes.push_back({change, std::this_thread::get_id()});
    }
    void onProtocolEvent(const std::shared_ptr<ProtocolEventNotification> &event) override {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    std::mutex mutex;
    std::vector<Call> changes;
    std::vector<std::shared_ptr<ProtocolEventNotification>> events;
};

class ProtocolStateMachineTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<::testsupport::RecordingHandler> log = std::make_shared<::testsupport::RecordingHandler>();
    ProtocolStateMachine machine{delegate, platform::logging::Logger("test", log)};
};

constexpr ProtocolState C = ProtocolState::connecting;
constexpr ProtocolState K = ProtocolState::connected;
constexpr ProtocolState S = ProtocolState::streaming;
constexpr ProtocolState Dg = ProtocolState::disconnecting;
constexpr ProtocolState D = ProtocolState::disconnected;

TEST_F(ProtocolStateMachineTest, StoresLogsAndReportsEveryPairOnTheCallingThread) {
    struct Case {
        ProtocolState from;
        ProtocolState to;
        bool allowed;
    };
    // The next-state table, written out: every pair, repeated states included.
    const Case cases[] = {
        {C, C, false}, {C, K, true},   {C, S, false},  {C, Dg, true},  {C, D, true},    {K, C, false}, {K, K, false},
        {K, S, true},  {K, Dg, true},  {K, D, true},   {S, C, false},  {S, K, false},   {S, S, false}, {S, Dg, true},
        {S, D, true},  {Dg, C, false}, {Dg, K, false}, {Dg, S, false}, {Dg, Dg, false}, {Dg, D, true}, {D, C, true},
        {D, K, true},  {D, S, false},  {D, Dg, false}, {D, D, false},
    };
    for (const auto &c : cases) {
        std::string from(description(c.from));
        std::string to(description(c.to));
        SCOPED_TRACE(from + " to " + to);
        auto d = std::make_shared<RecordingDelegate>();
        auto sink = std::make_shared<::testsupport::RecordingHandler>();
        ProtocolStateMachine m(d, platform::logging::Logger("test", sink));
        EXPECT_EQ(m.getState(), ProtocolState::disconnected);
        m.setState(c.from, "QUIC", false, 0, nullptr);
        d->changes.clear();
        sink->clear();

        auto reason = std::make_shared<ProtocolDisconnectReason>(ProtocolDisconnectReasonCode::Evicted, 1029);
        std::thread::id caller;
        std::thread([&] {
            caller = std::this_thread::get_id();
            m.setState(c.to, "WEBSOCKET", true, 2, reason);
        }).join();

        EXPECT_EQ(m.getState(), c.to) << "stored whatever the table says";
        if (c.from == c.to) {
            EXPECT_TRUE(d->changes.empty()) << "a repeated state is silent, even with a reason";
            EXPECT_TRUE(sink->entries().empty());
            continue;
        }
        EXPECT_EQ(sink->messages(Level::info).at(0), "ProtocolState Changed from " + from + " to " + to);
        EXPECT_EQ(
            sink->count(Level::warning, "Invalid transition from " + from + " to " + to + " detected"),
            c.allowed ? 0 : 1);
        EXPECT_EQ(ProtocolStateMachine::isAllowedTransition(c.from, c.to), c.allowed);
        ASSERT_EQ(d->changes.size(), 1u) << "refused transitions are still delivered";
        const auto &change = *d->changes[0].change;
        EXPECT_EQ(d->changes[0].thread, caller);
        EXPECT_EQ(change.getOldState(), c.from);
        EXPECT_EQ(change.getNewState(), c.to);
        EXPECT_EQ(change.getTransport(), "WEBSOCKET");
        EXPECT_TRUE(change.isFallback());
        EXPECT_EQ(change.getRetriesBeforeFallback(), 2);
        EXPECT_EQ(change.getDisconnectReason(), c.to == D ? reason : nullptr)
            << "a reason is kept only for disconnected";
    }
}

TEST_F(ProtocolStateMachineTest, WarnsAboutADisconnectWithoutAReasonAndLogsAGivenOne) {
    machine.setState(C, "QUIC");
    machine.setState(D, "QUIC");
    EXPECT_TRUE(
        log->contains(Level::warning, "ProtocolState disconnect Reason was not set when state changed to disconnect"));
    ASSERT_EQ(delegate->changes.size(), 2u);
    EXPECT_EQ(delegate->changes[1].change->getDisconnectReason(), nullptr);

    log->clear();
    machine.setState(C, "QUIC");
    machine.setState(
        D,
        "QUIC",
        false,
        0,
        std::make_shared<ProtocolDisconnectReason>(ProtocolDisconnectReasonCode::IdleTimeoutExpired, 258));
    EXPECT_TRUE(
        log->contains(Level::info, "ProtocolState disconnect Reason (ReasonCode: IdleTimeoutExpired, RawValue: 258)"));
    EXPECT_TRUE(log->messages(Level::warning).empty());
}

TEST_F(ProtocolStateMachineTest, PassesEventsOnWithoutTouchingTheState) {
    machine.setState(S, "QUIC");
    auto event =
        std::make_shared<ProtocolEventNotification>(ProtocolEvent::connectAttemptFailed, "QUIC", false, 1, "timeout");
    log->clear();
    machine.notifyEvent(event);
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0], event);
    EXPECT_EQ(machine.getState(), S);
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(ProtocolStateMachineTest, KeepsStoringAndLoggingOnceTheDelegateIsGone) {
    std::weak_ptr<RecordingDelegate> gone;
    ProtocolStateMachine orphan(gone, platform::logging::Logger("test", log));
    orphan.setState(C, "QUIC");
    orphan.notifyEvent(
        std::make_shared<ProtocolEventNotification>(ProtocolEvent::attemptTransportFallback, "", false, 0, ""));
    EXPECT_EQ(orphan.getState(), C);
    EXPECT_TRUE(log->contains(Level::info, "ProtocolState Changed from Disconnected to Connecting"));
}

// Each change hands the delegate the state it replaced. When every swap is one atomic step, the reported changes
// chain up: per state, arrivals minus departures is +1 for the final state, -1 for the initial one, 0 otherwise.
// Swaps made of a separate read and write report some state twice as the old one and break the balance.
TEST_F(ProtocolStateMachineTest, ReportsAnUnbrokenChainWhenLibraryThreadsChangeTheStateAtOnce) {
    constexpr int kThreads = 4;
    constexpr int kChangesPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            std::mt19937 random(static_cast<unsigned>(t + 1));
            for (int i = 0; i < kChangesPerThread; ++i) {
                machine.setState(static_cast<ProtocolState>(random() % 5), "QUIC");
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    std::map<ProtocolState, int> balance;
    for (const auto &call : delegate->changes) {
        EXPECT_NE(call.change->getOldState(), call.change->getNewState());
        ++balance[call.change->getNewState()];
        --balance[call.change->getOldState()];
    }
    const ProtocolState last = machine.getState();
    for (int s = 0; s < 5; ++s) {
        auto state = static_cast<ProtocolState>(s);
        SCOPED_TRACE(std::string(description(state)));
        EXPECT_EQ(balance[state], (state == last ? 1 : 0) - (state == D ? 1 : 0));
    }
}

} // namespace protocolstest::protocolstatemachine
