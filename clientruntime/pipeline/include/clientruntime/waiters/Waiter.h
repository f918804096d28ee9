#pragma once

#include "clientruntime/waiters/WaiterConfiguration.h"
#include "clientruntime/waiters/WaiterConfigurationError.h"
#include "clientruntime/waiters/WaiterOptions.h"
#include "clientruntime/waiters/WaiterOutcome.h"
#include "clientruntime/waiters/WaiterRetryer.h"
#include "clientruntime/waiters/WaiterScheduler.h"
#include "clientruntime/waiters/WaiterTimeoutError.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/Clock.h"
#include "platform/async/Task.h"

#include <functional>
#include <memory>
#include <utility>

namespace clientruntime::waiters {

// Repeats an operation until an acceptor of its configuration decides the answer or the time budget runs out.
// Held by std::shared_ptr; several waits may run at once, each with its own scheduler. The clock (which outlives
// the waiter's tasks) times the schedule and the sleeps.
template <typename Input, typename Output> class Waiter {
public:
    using Configuration = WaiterConfiguration<Input, Output>;
    using Retryer = WaiterRetryer<Input, Output>;
    using Operation = typename Retryer::Operation;
    using Outcome = WaiterOutcome<Output>;
    // A new scheduler from the minimum delay, the maximum delay and the maximum wait time.
    using SchedulerFactory = std::function<std::shared_ptr<WaiterScheduler>(double, double, double)>;

    Waiter(Configuration config, Operation operation, platform::async::Clock &clock = platform::async::Clock::system())
        : Waiter(std::move(config), std::move(operation), Retryer(), clock) {}
    Waiter(
        Configuration config,
        Operation operation,
        Retryer retryer,
        platform::async::Clock &clock = platform::async::Clock::system())
        : config_(std::move(config)), operation_(std::move(operation)), retryer_(std::move(retryer)),
          schedulerFactory_([&clock](double minDelay, double maxDelay, double maxWaitTime) {
              return std::make_shared<WaiterScheduler>(minDelay, maxDelay, maxWaitTime, clock);
          }) {}
    Waiter(const Waiter &) = delete;
    Waiter &operator=(const Waiter &) = delete;

    [[nodiscard]] const Configuration &config() const { return config_; }
    [[nodiscard]] const Operation &operation() const { return operation_; }
    [[nodiscard]] const Retryer &retryer() const { return retryer_; }
    [[nodiscard]] const SchedulerFactory &schedulerFactory() const { return schedulerFactory_; }
    // Not while a wait starts: each wait takes the factory when it begins.
    void setSchedulerFactory(SchedulerFactory factory) { schedulerFactory_ = std::move(factory); }

    // The options' delays, else the configuration's, and the options' budget. Fails with WaiterConfigurationError
    // "Invalid waiter delays" before any call when the delays are invalid (WaiterScheduler::delaysAreValid), and
    // "Invalid waiter maximum wait time" for a budget that is no number; with WaiterFailureError,
    // WaiterTimeoutError, platform::async::CancellationError when |cancellation| is cancelled during a sleep, or
    // the retryer's own error.
    [[nodiscard]] platform::async::Task<Outcome> waitUntil(
        WaiterOptions options,
        Input input,
        platform::async::CancellationToken cancellation = platform::async::CancellationToken::none()) const {
        return run(
            config_,
            operation_,
            retryer_,
            schedulerFactory_,
            std::move(options),
            std::move(input),
            std::move(cancellation));
    }

private:
    // By value: the wait holds what it uses, whatever happens to the waiter.
    static platform::async::Task<Outcome>
    run(Configuration config,
        Operation operation,
        Retryer retryer,
        SchedulerFactory factory,
        WaiterOptions options,
        Input input,
        platform::async::CancellationToken cancellation) {
        const double minDelay = options.minDelay.value_or(config.minDelay());
        const double maxDelay = options.maxDelay.value_or(config.maxDelay());
        if (!WaiterScheduler::delaysAreValid(minDelay, maxDelay)) {
            throw WaiterConfigurationError("Invalid waiter delays");
        }
        if (options.maxWaitTime != options.maxWaitTime) {
            throw WaiterConfigurationError("Invalid waiter maximum wait time");
        }
        const std::shared_ptr<WaiterScheduler> scheduler = factory(minDelay, maxDelay, options.maxWaitTime);
        while (!scheduler->isExpired) {
            platform::async::Task<std::optional<Outcome>> step =
                retryer.waitThenRequest(scheduler, input, config, operation, cancellation);
            std::optional<Outcome> outcome = co_await std::move(step);
            if (outcome) {
                co_return std::move(*outcome);
            }
        }
        throw WaiterTimeoutError(scheduler->attempts);
    }

    const Configuration config_;
    const Operation operation_;
    const Retryer retryer_;
    SchedulerFactory schedulerFactory_;
};

} // namespace clientruntime::waiters
