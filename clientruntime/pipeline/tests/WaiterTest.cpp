/*
 * Runs a polling waiter on the shared thread pool against a hand-moved clock and a scripted
 * operation, and checks when it calls, how long it sleeps and how it ends. The drive() helper
 * spawns a wait, then repeatedly waits for one pending timer and advances the clock to its
 * deadline, so a long schedule passes without real sleeping. The result travels back through a
 * shared WaitRun, whose done flag must be set before the rest is read. Expected schedules are
 * hand-worked lists, plus one computed by a Python model from the same parameters. Tests that run
 * several waits on one fixture clear the recorded calls in between, because the length of that
 * list also selects the next answer.
 */
#include "clientruntime/waiters/Waiter.h"

#include "platform/async/CancellationError.h"
#include "platform/async/Clock.h"
#include "platform/async/Sleep.h"
#include "platform/async/Spawn.h"
#include "platform/async/SyncWait.h"
#include "platform/async/ThreadPool.h"
#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Outside an anonymous namespace: the waits' coroutine frames hold these by value.
namespace pipelinetest::waiters {

using namespace std::chrono_literals;
using clientruntime::waiters::Waiter;
using clientruntime::waiters::WaiterConfiguration;
using clientruntime::waiters::WaiterConfigurationError;
using clientruntime::waiters::WaiterFailureError;
using clientruntime::waiters::WaiterOptions;
using clientruntime::waiters::WaiterOutcome;
using clientruntime::waiters::WaiterRetryer;
using clientruntime::waiters::WaiterScheduler;
using clientruntime::waiters::WaiterTimeoutError;
using platform::async::CancellationToken;
using platform::async::Clock;
using platform::async::ManualClock;
using platform::async::Task;

// The state of a resource as the operation reports it.
struct Status {
    std::string state;
};
using Configuration = WaiterConfiguration<std::string, Status>;
using Acceptor = Configuration::Acceptor;
using Result = Configuration::Result;
using StatusWaiter = Waiter<std::string, Status>;
using Outcome = WaiterOutcome<Status>;

// Matches none of the acceptors that configuration() sets up, so the tests expect it to end a wait
// as a failure that is not "on match".
class Gone : public platform::core::Error {
public:
    [[nodiscard]] std::string description() const override { return "the resource is gone"; }
};
class Throttled : public platform::core::Error {
public:
    [[nodiscard]] std::string description() const override { return "slow down"; }
};

// Alternative 0 of a Result holds the operation's answer and alternative 1 its exception. An error
// therefore gives false here for each state name, without std::get being reached.
bool isState(const Result &result, const char *state) {
    return result.index() == 0 && std::get<0>(result).state == state;
}
// An exception_ptr does not expose the type of what it holds, so the error is rethrown and the
// catch clauses sort it. Types derived from E match as well.
template <typename E> bool isError(const Result &result) {
    if (result.index() != 1) {
        return false;
    }
    try {
        std::rethrow_exception(std::get<1>(result));
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

// "ready" succeeds, "failed" fails, a Throttled error asks for another call; anything else matches nothing.
Configuration configuration(double minDelay = 2.0, double maxDelay = 120.0) {
    // These three conditions exclude each other, so their order has no effect here. The order does
    // matter when two acceptors match the same result, which TheFirstAcceptorThatAppliesDecides
    // covers.
    return Configuration(
        {
            Acceptor(
                Acceptor::State::success, [](const std::string &, const Result &r) { return isState(r, "ready"); }),
            Acceptor(
                Acceptor::State::failure, [](const std::string &, const Result &r) { return isState(r, "failed"); }),
            Acceptor(
                Acceptor::State::retry, [](const std::string &, const Result &r) { return isError<Throttled>(r); }),
        },
        minDelay,
        maxDelay);
}

// Whole nanoseconds let schedules be compared for exact equality, without rounding to seconds
// first.
std::int64_t nanoseconds(Clock::Duration duration) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
}

// A manual clock that also keeps every timer's deadline, so that a test can move to the next one.
class SteppingClock final : public Clock {
public:
    [[nodiscard]] TimePoint now() const override { return manual_.now(); }
    TimerId scheduleAt(TimePoint deadline, platform::async::Job callback) override {
        {
            // The deadline is recorded before the timer exists. A thread that sees one pending
            // timer can therefore rely on the last entry of deadlines() being that timer's; in the
            // opposite order drive() could read an older deadline and advance by the wrong amount.
            // The lock is released before the manual clock is called.
            std::lock_guard hold(mutex_);
            deadlines_.push_back(deadline);
        }
        return manual_.scheduleAt(deadline, std::move(callback));
    }
    bool cancel(TimerId id) override { return manual_.cancel(id); }

    [[nodiscard]] std::vector<TimePoint> deadlines() const {
        std::lock_guard hold(mutex_);
        return deadlines_;
    }
    [[nodiscard]] std::size_t pendingTimers() const { return manual_.pendingTimers(); }
    void advance(Duration by) { manual_.advance(by); }

private:
    ManualClock manual_;
    mutable std::mutex mutex_;
    // Grows with each scheduled timer and keeps the deadlines of those that have fired or been
    // cancelled, so its size is the number of timers ever set, not the number pending.
    std::vector<TimePoint> deadlines_;
};

// The operation: each call noted at the clock's time, taking |callTime| of it, answering the next of |answers|
// (the last one again once they run out): a state, or "gone" / "throttled" for those errors. A call may also take
// a jump of the clock more.
struct Service {
    Service(SteppingClock *clock, std::vector<std::string> answers) : clock(clock), answers(std::move(answers)) {}

    SteppingClock *clock;
    // Must hold at least one answer, since the last one is looked up by size() - 1.
    std::vector<std::string> answers;
    Clock::Duration callTime = 0s;
    std::vector<Clock::Duration> jumps; // before answering call i, when present
    // Guards calls and inputs, which are written on a pool thread while a test may be polling
    // callCount(). Tests read the vectors without it once the wait has reported done.
    std::mutex mutex;
    std::vector<Clock::TimePoint> calls;
    std::vector<std::string> inputs;

    StatusWaiter::Operation operation() {
        // The lambda is not itself a coroutine. It passes the service pointer and the input to
        // call() as parameters, which the coroutine frame copies, so a suspended call does not
        // depend on the closure still existing.
        return [this](std::string input) { return call(this, std::move(input)); };
    }

    static Task<Status> call(Service *service, std::string input) {
        std::size_t index = 0;
        {
            std::lock_guard hold(service->mutex);
            // The number of calls recorded so far is this call's index into both answers and
            // jumps. Clearing calls thus restarts the script from its first entry, while inputs
            // keeps growing until cleared itself.
            index = service->calls.size();
            service->calls.push_back(service->clock->now());
            service->inputs.push_back(std::move(input));
        }
        // The call's own time passes on the clock as a sleep, which the test moves past as it does the waiter's.
        Clock::Duration pause = service->callTime;
        if (index < service->jumps.size()) {
            pause += service->jumps[index];
        }
        // With no call time and no jump the call answers without setting a timer. The retryer
        // test, which expects no deadlines at all, depends on this.
        if (pause > 0s) {
            Task<void> passing = platform::async::sleepFor(*service->clock, pause);
            co_await std::move(passing);
        }
        // Clamping repeats the final answer: with {"pending", "ready"}, calls 0 and 1 take their
        // own entries, and call 5 takes min(5, 1) = 1, "ready" again.
        const std::string &answer = service->answers[std::min(index, service->answers.size() - 1)];
        if (answer == "gone") {
            throw Gone();
        }
        if (answer == "throttled") {
            throw Throttled();
        }
        co_return Status{answer};
    }

    [[nodiscard]] std::size_t callCount() {
        std::lock_guard hold(mutex);
        return calls.size();
    }
};

// Shared between the wait's coroutine on the pool and the test. When done becomes true, exactly
// one of outcome and error is set.
struct WaitRun {
    std::atomic<bool> done{false};
    std::optional<Outcome> outcome;
    std::exception_ptr error;
};

Task<void>
waitInto(const StatusWaiter *waiter, WaiterOptions options, CancellationToken token, std::shared_ptr<WaitRun> run) {
    try {
        Task<Outcome> wait = waiter->waitUntil(options, "pool-1", token);
        Outcome outcome = co_await std::move(wait);
        run->outcome.emplace(std::move(outcome));
    } catch (...) {
        run->error = std::current_exception();
    }
    // Set last: the atomic store publishes the outcome or error written above it, so a reader that
    // sees true may read them without a lock.
    run->done = true;
}

// Starts the wait on the pool and moves the clock to each sleep's end until the wait is over.
std::shared_ptr<WaitRun>
drive(const StatusWaiter &waiter, SteppingClock &clock, WaiterOptions options, CancellationToken token = {}) {
    auto run = std::make_shared<WaitRun>();
    platform::async::spawn(platform::async::ThreadPool::shared(), waitInto(&waiter, options, token, run));
    while (true) {
        // Each round ends in one of two ways: the wait is over, or it is parked on a single timer,
        // either the waiter's sleep or the operation's own call time. The loop relies on these two
        // not being pending at once. The 10 s limit keeps a stuck wait from hanging the test.
        EXPECT_TRUE(platform::async::runMainUntil([&] { return run->done || clock.pendingTimers() == 1; }, 10s));
        // When the limit passes with neither condition met, the loop stops here, as there is no
        // single timer to advance to.
        if (run->done || clock.pendingTimers() != 1) {
            break;
        }
        // Moves exactly onto the deadline and no further, so the recorded call times carry no
        // overshoot and can be compared for equality.
        clock.advance(clock.deadlines().back() - clock.now());
    }
    return run;
}

// Returns a copy of the error, so callers can inspect it after the handler has ended. No error and
// an error of another type both give nullopt, and an ASSERT_TRUE on the result rejects either.
template <typename E> std::optional<E> errorOf(const WaitRun &run) {
    if (!run.error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(run.error);
    } catch (const E &error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

// A retryer's step that calls the operation without waiting, and ends the wait on its third call.
Task<std::optional<Outcome>> callAtOnce(
    std::shared_ptr<WaiterScheduler>,
    std::string input,
    StatusWaiter::Operation operation,
    std::shared_ptr<std::atomic<int>> steps) {
    Task<Status> call = operation(input);
    Status status = co_await std::move(call);
    // The counter is shared by all steps of one retryer: steps one and two return nullopt, which
    // asks for another step, and the third returns an outcome. Its 42 attempts differ from the
    // three real calls on purpose, so the test can tell that the waiter passes the retryer's count
    // on.
    if (++*steps == 3) {
        co_return Outcome(42, status);
    }
    co_return std::nullopt;
}

// Each test gets its own clock and service. The default script answers "pending", which matches no
// acceptor, so a wait left with it runs until its budget ends.
class WaiterSchedule : public ::testing::Test {
protected:
    // Seconds from the first call to each call, and the sleeps between calls.
    std::vector<double> callTimes() {
        std::vector<double> times;
        for (Clock::TimePoint at : service.calls) {
            times.push_back(static_cast<double>(nanoseconds(at - service.calls.front())) / 1e9);
        }
        return times;
    }
    // Gives one entry fewer than there are calls. The fixed call time is taken off each gap, but
    // an entry in jumps is not and would show up as extra sleep.
    std::vector<double> sleeps() {
        std::vector<double> out;
        for (std::size_t i = 1; i < service.calls.size(); ++i) {
            out.push_back(
                static_cast<double>(nanoseconds(service.calls[i] - service.calls[i - 1] - service.callTime)) / 1e9);
        }
        return out;
    }

    // Declared before service, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    SteppingClock clock;
    Service service{&clock, {"pending"}};
};

TEST_F(WaiterSchedule, TheFirstCallIsMadeAtOnceAndTheBoundsDoubleUpToTheMaximum) {
    StatusWaiter waiter(configuration(), service.operation(), clock);
    waiter.setSchedulerFactory([this](double minDelay, double maxDelay, double maxWaitTime) {
        auto scheduler = std::make_shared<WaiterScheduler>(minDelay, maxDelay, maxWaitTime, clock);
        scheduler->random = [] { return std::uint64_t{1} << 53; }; // every delay its bound
        return scheduler;
    });
    const Clock::TimePoint start = clock.now();
    // The bounds 2 to 64 add up to 126 s, and 120 s steps follow. At 846 s a further 120 s still
    // leaves 34 s, but at 966 s the budget is used up, which makes 14 calls and 13 sleeps.
    const auto run = drive(waiter, clock, WaiterOptions(1000.0));
    ASSERT_TRUE(errorOf<WaiterTimeoutError>(*run));
    EXPECT_EQ(service.calls.front(), start) << "no wait before the first call";
    const std::vector<double> got = sleeps();
    const std::vector<double> bounds = {2, 4, 8, 16, 32, 64, 120, 120, 120, 120, 120, 120, 120};
    // The slice is cut to the shorter length so that its end stays in range. Too few sleeps still
    // fail, since the two vectors then differ in size.
    EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + std::min(got.size(), bounds.size())), bounds);
    EXPECT_EQ(errorOf<WaiterTimeoutError>(*run)->attempts, static_cast<std::int64_t>(service.calls.size()));
    EXPECT_EQ(service.inputs.front(), "pool-1");

    WaiterScheduler scheduler(2.0, 120.0, 60.0, clock);
    for (std::int64_t attempt = 1; attempt <= 9; ++attempt) {
        // Attempt 6 gives 2 * 2^5 = 64 s. One more doubling would be 128 s, above the maximum, so
        // attempts from the seventh on stay at 120 s.
        EXPECT_EQ(scheduler.delayBound(attempt), attempt <= 6 ? 2.0 * std::pow(2.0, double(attempt - 1)) : 120.0)
            << attempt;
    }
}

// The schedule as the scheduler's rules put it, written out in Python: one call every delay after the previous
// answer, each call taking call_ns, each delay drawn from the random integers in turn, until the budget ends.
constexpr const char *kScheduleModel = R"(
import json, math, sys
p = json.load(open(sys.argv[1]))
mn, mx, budget, call, rs = p["min"], p["max"], p["maxWait"], p["call_ns"], p["randoms"]
t = 0
next_ns = None  # the distant past
start = None
attempts = 0
out = {"calls": [], "bounds": [], "delays_ns": []}
expired = False
while not expired:
    if next_ns is not None and next_ns - t > 0:
        t = next_ns
    out["calls"].append(t)
    t += call
    attempts += 1
    if attempts == 1:
        start = t
    ceiling = int(math.log(mx / mn) / 0.6931471805599453 + 1.0)
    bound = mx if attempts > ceiling else mn * 2 ** (attempts - 1)
    r = rs[(attempts - 1) % len(rs)]
    delay = bound if r == 2 ** 53 else mn + (bound - mn) * r / 2 ** 53
    if budget - (t - start) / 1e9 - delay <= mn:
        delay = budget - (t - start) / 1e9 - mn
        expired = True
    next_ns = t + int(delay * 1e9)
    out["bounds"].append(bound)
    out["delays_ns"].append(int(delay * 1e9))
print(json.dumps(out))
)";

// Reads one flat number array out of the model's JSON. The key must be present, and its quotes are
// part of the search, so only a whole key matches. Items go through stod because Python prints the
// bounds as floats such as 2.0.
std::vector<std::int64_t> integersAfter(const std::string &json, const std::string &key) {
    std::vector<std::int64_t> values;
    const std::size_t open = json.find('[', json.find("\"" + key + "\""));
    std::istringstream in(json.substr(open + 1, json.find(']', open) - open - 1));
    std::string item;
    while (std::getline(in, item, ',')) {
        values.push_back(static_cast<std::int64_t>(std::stod(item)));
    }
    return values;
}

TEST_F(WaiterSchedule, AttemptTimesBoundsAndDrawnDelaysEqualThoseOfAPythonModel) {
    // The list mixes the extremes of the draw with values between. Attempt 1 waits 2 s whatever is
    // drawn, as its bound equals the minimum. Attempt 2 draws 2^53 and gets its full bound of 4 s.
    // Attempt 3 draws 2^52, half of the range, and gets 2 + (8 - 2) / 2 = 5 s.
    const std::vector<std::uint64_t> randoms = {
        0, std::uint64_t{1} << 53, std::uint64_t{1} << 52, 1234567890123456, 9007199254740991, 5559060566555523, 77};
    service.callTime = 250ms;
    StatusWaiter waiter(configuration(), service.operation(), clock);
    waiter.setSchedulerFactory([this, randoms](double minDelay, double maxDelay, double maxWaitTime) {
        auto scheduler = std::make_shared<WaiterScheduler>(minDelay, maxDelay, maxWaitTime, clock);
        // The position sits behind a shared pointer because a non-mutable lambda cannot change its
        // own captures, and so that copies of the function go on through one sequence instead of
        // each starting over.
        scheduler->random = [randoms, next = std::make_shared<std::size_t>(0)] {
            return randoms[(*next)++ % randoms.size()];
        };
        return scheduler;
    });
    const auto run = drive(waiter, clock, WaiterOptions(900.0));
    const auto timeout = errorOf<WaiterTimeoutError>(*run);
    ASSERT_TRUE(timeout);

    std::ostringstream input;
    // These numbers repeat the defaults of configuration(), the 900 s option and the 250 ms call
    // time above. Changing one side alone makes the two schedules differ.
    input << R"({"min": 2.0, "max": 120.0, "maxWait": 900.0, "call_ns": 250000000, "randoms": [)";
    for (std::size_t i = 0; i < randoms.size(); ++i) {
        input << (i ? ", " : "") << randoms[i];
    }
    input << "]}";
    const auto model = testsupport::runPython(kScheduleModel, input.str());
    ASSERT_EQ(model.status, 0) << model.out;

    std::vector<std::int64_t> calls;
    for (Clock::TimePoint at : service.calls) {
        calls.push_back(nanoseconds(at - service.calls.front()));
    }
    const std::vector<std::int64_t> modelCalls = integersAfter(model.out, "calls");
    EXPECT_EQ(calls, modelCalls);
    EXPECT_EQ(timeout->attempts, static_cast<std::int64_t>(modelCalls.size()));

    // The drawn delays: from each answer to the next call (none is drawn for after the last call's answer).
    const std::vector<std::int64_t> modelDelays = integersAfter(model.out, "delays_ns");
    // The model also lists a shortened delay for the last call, which no further call follows. The
    // sizes therefore match, while the loop below stops one entry early.
    ASSERT_EQ(modelDelays.size(), calls.size());
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_EQ(calls[i + 1] - calls[i] - nanoseconds(service.callTime), modelDelays[i]) << i;
    }
    WaiterScheduler scheduler(2.0, 120.0, 900.0, clock);
    const std::vector<std::int64_t> modelBounds = integersAfter(model.out, "bounds");
    for (std::size_t i = 0; i < modelBounds.size(); ++i) {
        // The model's bounds were cut to integers on reading. The comparison holds because each
        // bound here is a whole number of seconds; a fractional minimum delay would break it.
        EXPECT_EQ(scheduler.delayBound(static_cast<std::int64_t>(i + 1)), static_cast<double>(modelBounds[i])) << i;
    }
    // The bound reaches 120 s at attempt 7, so a shorter schedule would leave the capped part
    // unchecked.
    EXPECT_GT(modelCalls.size(), 8u) << "the schedule reaches the maximum delay";
}

TEST_F(WaiterSchedule, EqualDelaysGiveEveryDelayExactlyThatValue) {
    // The random source is left as it is: with minimum and maximum equal, the range to draw from
    // is zero and the draw has no effect.
    StatusWaiter waiter(configuration(5.0, 5.0), service.operation(), clock);
    const auto run = drive(waiter, clock, WaiterOptions(60.0));
    ASSERT_TRUE(errorOf<WaiterTimeoutError>(*run));
    for (double sleep : sleeps()) {
        EXPECT_EQ(sleep, 5.0);
    }
    EXPECT_EQ(service.calls.size(), 11u)
        << "calls at 0, 5, ..., 50 s; the one at 50 s leaves no room for a delay and 5 s more";
}

TEST_F(WaiterSchedule, TheOptionsDelaysReplaceTheConfigurationsOnlyWhereGiven) {
    auto boundDraws = [this](double minDelay, double maxDelay, double maxWaitTime) {
        auto scheduler = std::make_shared<WaiterScheduler>(minDelay, maxDelay, maxWaitTime, clock);
        scheduler->random = [] { return std::uint64_t{1} << 53; };
        return scheduler;
    };
    {
        StatusWaiter waiter(configuration(5.0, 7.0), service.operation(), clock);
        waiter.setSchedulerFactory(boundDraws);
        (void)drive(waiter, clock, WaiterOptions(25.0));
        // The bound after the first call is 5 s, and doubling it would pass 7 s, so 7 s follows.
        // Calls fall at 0, 5, 12 and 19 s; at 19 s, 25 - 19 - 7 is below the minimum delay and the
        // wait ends.
        EXPECT_EQ(sleeps(), (std::vector<double>{5, 7, 7})) << "the configuration's 5 and 7 s";
    }
    // Without this, sleeps() would mix both waits. The clock keeps its time, which does no harm to
    // gaps between calls.
    service.calls.clear();
    {
        StatusWaiter waiter(configuration(5.0, 7.0), service.operation(), clock);
        waiter.setSchedulerFactory(boundDraws);
        (void)drive(waiter, clock, WaiterOptions(25.0, 1.0, 3.0));
        // Calls fall at 0, 1, 3, 6 and so on up to 21 s. At 18 s, 25 - 18 - 3 = 4 s is still above
        // the 1 s minimum; at 21 s exactly 1 s is left, which is not enough.
        EXPECT_EQ(sleeps(), (std::vector<double>{1, 2, 3, 3, 3, 3, 3, 3})) << "the options' 1 and 3 s";
    }
}

TEST_F(WaiterSchedule, EndsWithItsOutcomeOrErrorCountingEveryCall) {
    struct Case {
        const char *name;
        std::vector<std::string> answers;
        double maxWaitTime;
        std::int64_t attempts;
        const char *ending; // "outcome", "failure on match", "failure", "timeout"
    };
    // With no budget the first answer already leaves no room for a delay, yet that answer is still
    // put to the acceptors. This is why a zero budget can end in an outcome as well as in a
    // timeout.
    const Case kCases[] = {
        {"ready at once", {"ready"}, 100, 1, "outcome"},
        {"ready on the third call", {"pending", "pending", "ready"}, 100, 3, "outcome"},
        {"a retried error, then ready", {"throttled", "throttled", "ready"}, 100, 3, "outcome"},
        {"failed on the second call", {"pending", "failed"}, 100, 2, "failure on match"},
        {"an error no acceptor matches", {"pending", "gone"}, 100, 2, "failure"},
        {"no budget: one call", {"pending"}, 0, 1, "timeout"},
        {"no budget, ready at once", {"ready"}, 0, 1, "outcome"},
        // Equal delays of 2 s and 10 s: calls at 0, 2, 4 and 6 s, the last one leaving no room for more.
        {"the last call times out", {"pending"}, 10, 4, "timeout"},
        {"the last call still decides", {"pending", "pending", "pending", "ready"}, 10, 4, "outcome"},
        {"the last call's failure decides", {"pending", "pending", "pending", "failed"}, 10, 4, "failure on match"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        service.calls.clear();
        service.answers = c.answers;
        StatusWaiter waiter(configuration(2.0, 2.0), service.operation(), clock);
        const auto run = drive(waiter, clock, WaiterOptions(c.maxWaitTime));
        EXPECT_EQ(static_cast<std::int64_t>(service.calls.size()), c.attempts);
        const std::string ending = c.ending;
        if (ending == "outcome") {
            ASSERT_TRUE(run->outcome.has_value());
            EXPECT_EQ(run->outcome->attempts, c.attempts);
            EXPECT_TRUE(isState(run->outcome->result, "ready"));
        } else if (ending == "timeout") {
            ASSERT_TRUE(errorOf<WaiterTimeoutError>(*run));
            EXPECT_EQ(errorOf<WaiterTimeoutError>(*run)->attempts, c.attempts);
        } else {
            const auto failure = errorOf<WaiterFailureError<Status>>(*run);
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->attempts, c.attempts);
            EXPECT_EQ(failure->failedOnMatch, ending == "failure on match");
            // A failure on match carries the answer that matched, and one without a match carries
            // the operation's own error, so the two are checked through different alternatives of
            // the result.
            if (failure->failedOnMatch) {
                EXPECT_TRUE(isState(failure->result, "failed"));
            } else {
                EXPECT_TRUE(isError<Gone>(failure->result));
            }
        }
    }
}

TEST_F(WaiterSchedule, AClockJumpPastTheBudgetEndsTheWaitAfterTheCallThatSeesIt) {
    // Call 0 gets a zero jump and answers at once; call 1 takes an hour. That hour is a timer like
    // any other, so drive() steps over it. The second answer then arrives some 3602 s into a 600 s
    // budget, and no third call follows.
    service.jumps = {0s, 1h};
    StatusWaiter waiter(configuration(), service.operation(), clock);
    const auto run = drive(waiter, clock, WaiterOptions(600.0));
    ASSERT_TRUE(errorOf<WaiterTimeoutError>(*run));
    EXPECT_EQ(errorOf<WaiterTimeoutError>(*run)->attempts, 2);
    EXPECT_EQ(service.calls.size(), 2u);
}

TEST_F(WaiterSchedule, ACancellationWhileSleepingEndsTheWaitWithIt) {
    StatusWaiter waiter(configuration(), service.operation(), clock);
    CancellationToken token;
    auto run = std::make_shared<WaitRun>();
    // Spawned directly instead of through drive(), which would advance the clock and end the
    // sleep. Here the clock stands still, so the cancellation is what ends the wait.
    platform::async::spawn(platform::async::ThreadPool::shared(), waitInto(&waiter, WaiterOptions(600.0), token, run));
    ASSERT_TRUE(platform::async::runMainUntil([&] { return clock.pendingTimers() == 1; }, 10s));
    // The token handed to the wait is a copy, so the test also relies on copies sharing one
    // cancelled state. Joining makes sure the cancel call has returned before the result is
    // polled.
    std::thread([&token] { token.cancel(); }).join();
    ASSERT_TRUE(platform::async::runMainUntil([&] { return run->done.load(); }, 10s));
    EXPECT_TRUE(errorOf<platform::async::CancellationError>(*run));
    EXPECT_EQ(service.callCount(), 1u);
    EXPECT_EQ(clock.pendingTimers(), 0u) << "the timer is withdrawn";
}

TEST_F(WaiterSchedule, InvalidDelaysFailBeforeTheFirstCall) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        double minDelay;
        double maxDelay;
        double maxWaitTime;
        const char *want; // the description, or "" for a valid wait
    };
    // The NaN rows matter because ordered comparisons with NaN are false, so a check written as
    // "minimum <= 0" would let one through. The two large maxima sit at and just under 2^64 ns,
    // which is 18446744073.709551616 s.
    const Case kCases[] = {
        {"zero minimum", 0, 10, 10, "Invalid waiter delays"},
        {"negative minimum", -1, 10, 10, "Invalid waiter delays"},
        {"NaN minimum", nan, 10, 10, "Invalid waiter delays"},
        {"infinite minimum", inf, inf, 10, "Invalid waiter delays"},
        {"zero maximum", 1, 0, 10, "Invalid waiter delays"},
        {"NaN maximum", 1, nan, 10, "Invalid waiter delays"},
        {"infinite maximum", 1, inf, 10, "Invalid waiter delays"},
        {"maximum below minimum", 5, 4, 10, "Invalid waiter delays"},
        {"2^64 nanoseconds", 1, 18446744073.709552, 10, "Invalid waiter delays"},
        {"a NaN budget", 1, 2, nan, "Invalid waiter maximum wait time"},
        {"just under 2^64 nanoseconds", 1, 18446744073.709549, 0, ""},
        {"tiny equal delays", 1e-9, 1e-9, 0, ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        service.calls.clear();
        StatusWaiter waiter(configuration(), service.operation(), clock);
        // The delays under test come in through the options, while the configuration keeps its
        // valid defaults. A rejection therefore shows that the values actually in use are checked.
        const auto run = drive(waiter, clock, WaiterOptions(c.maxWaitTime, c.minDelay, c.maxDelay));
        // The valid rows have a zero budget, so passing the check shows up as exactly one call
        // followed by a timeout.
        if (*c.want == '\0') {
            EXPECT_TRUE(errorOf<WaiterTimeoutError>(*run));
            EXPECT_EQ(service.calls.size(), 1u);
            continue;
        }
        const auto error = errorOf<WaiterConfigurationError>(*run);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription, c.want);
        EXPECT_EQ(service.calls.size(), 0u);
    }
}

TEST_F(WaiterSchedule, AReplacedRetryerAndSchedulerFactoryAreUsed) {
    // A retryer that calls the operation itself, and succeeds on its third step.
    WaiterRetryer<std::string, Status> retryer;
    auto steps = std::make_shared<std::atomic<int>>(0);
    // Like Service::operation(), this lambda only forwards its arguments to a coroutine that takes
    // them by value, so the captured counter is not read from a closure that may be gone after a
    // suspension.
    retryer.waitThenRequest = [steps](
                                  std::shared_ptr<WaiterScheduler> scheduler,
                                  std::string input,
                                  Configuration,
                                  StatusWaiter::Operation operation,
                                  CancellationToken) -> Task<std::optional<Outcome>> {
        return callAtOnce(std::move(scheduler), std::move(input), std::move(operation), steps);
    };
    StatusWaiter waiter(configuration(), service.operation(), retryer, clock);
    std::vector<std::vector<double>> made;
    waiter.setSchedulerFactory([this, &made](double minDelay, double maxDelay, double maxWaitTime) {
        made.push_back({minDelay, maxDelay, maxWaitTime});
        return std::make_shared<WaiterScheduler>(minDelay, maxDelay, maxWaitTime, clock);
    });
    const auto run = drive(waiter, clock, WaiterOptions(30.0, 3.0));
    ASSERT_TRUE(run->outcome.has_value());
    EXPECT_EQ(run->outcome->attempts, 42);
    EXPECT_EQ(service.calls.size(), 3u);
    EXPECT_EQ(clock.deadlines().size(), 0u) << "this retryer never sleeps";
    // The factory ran once and received the merged settings: the minimum of 3 s from the options,
    // the maximum of 120 s from the configuration, and the budget of 30 s.
    EXPECT_EQ(made, (std::vector<std::vector<double>>{{3.0, 120.0, 30.0}}));

    // A factory that hands out an expired scheduler: no call, a timeout with no attempts.
    service.calls.clear();
    StatusWaiter expiring(configuration(), service.operation(), clock);
    expiring.setSchedulerFactory([this](double minDelay, double maxDelay, double maxWaitTime) {
        auto scheduler = std::make_shared<WaiterScheduler>(minDelay, maxDelay, maxWaitTime, clock);
        // Set before the wait begins, so the expiry has to be noticed ahead of the first call and
        // not merely after an answer.
        scheduler->isExpired = true;
        return scheduler;
    });
    const auto timedOut = drive(expiring, clock, WaiterOptions(30.0));
    ASSERT_TRUE(errorOf<WaiterTimeoutError>(*timedOut));
    EXPECT_EQ(errorOf<WaiterTimeoutError>(*timedOut)->attempts, 0);
    EXPECT_EQ(service.calls.size(), 0u);
}

} // namespace pipelinetest::waiters

namespace pipelinetest::waiters {

TEST_F(WaiterSchedule, TheFirstAcceptorThatAppliesDecides) {
    const auto ready = [](const std::string &, const Result &r) { return isState(r, "ready"); };
    service.answers = {"ready"};
    // Both acceptors use the same condition, so the position in the list is all that can decide
    // between failure and success.
    StatusWaiter failureFirst(
        Configuration({Acceptor(Acceptor::State::failure, ready), Acceptor(Acceptor::State::success, ready)}, 2, 120),
        service.operation(),
        clock);
    const auto failed = drive(failureFirst, clock, WaiterOptions(60.0));
    ASSERT_TRUE(errorOf<WaiterFailureError<Status>>(*failed));
    EXPECT_TRUE(errorOf<WaiterFailureError<Status>>(*failed)->failedOnMatch);

    service.calls.clear();
    // The two "ready" answers match the retry acceptor before the success one and so lead to
    // further calls. "done" matches only the last acceptor and ends the wait on the third attempt.
    service.answers = {"ready", "ready", "done"};
    const auto done = [](const std::string &, const Result &r) { return isState(r, "done"); };
    StatusWaiter retryFirst(
        Configuration(
            {Acceptor(Acceptor::State::retry, ready),
             Acceptor(Acceptor::State::success, ready),
             Acceptor(Acceptor::State::success, done)},
            2,
            120),
        service.operation(),
        clock);
    const auto outcome = drive(retryFirst, clock, WaiterOptions(60.0));
    ASSERT_TRUE(outcome->outcome.has_value());
    EXPECT_EQ(outcome->outcome->attempts, 3);
    EXPECT_TRUE(isState(outcome->outcome->result, "done"));
}

TEST_F(WaiterSchedule, TheBudgetCountsFromTheFirstAnswer) {
    // Calls of 0.25 s every 2 s after the answer: the budget's clock starts at 0.25 s, so the fourth call (at 6.75 s)
    // is still made with 8.6 s; counted from the first call it would not be.
    service.callTime = 250ms;
    StatusWaiter waiter(configuration(2.0, 2.0), service.operation(), clock);
    // At the third answer 4.5 s have passed since the first one, and 8.6 - 4.5 - 2 = 2.1 s is
    // still above the 2 s minimum. Counted from the first call it would be 8.6 - 4.75 - 2 = 1.85
    // s, and the wait would end after three calls.
    const auto run = drive(waiter, clock, WaiterOptions(8.6));
    ASSERT_TRUE(errorOf<WaiterTimeoutError>(*run));
    EXPECT_EQ(errorOf<WaiterTimeoutError>(*run)->attempts, 4);
    // Quarter seconds have exact binary values, so these doubles can be compared for equality.
    EXPECT_EQ(callTimes(), (std::vector<double>{0, 2.25, 4.5, 6.75}));
}

} // namespace pipelinetest::waiters
