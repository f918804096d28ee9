#pragma once

#include "clientruntime/waiters/WaiterConfiguration.h"
#include "clientruntime/waiters/WaiterFailureError.h"
#include "clientruntime/waiters/WaiterOutcome.h"
#include "clientruntime/waiters/WaiterScheduler.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/Task.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace clientruntime::waiters {

// One step of a wait: wait for the scheduler's next request time, call the operation, judge the answer. A value.
template <typename Input, typename Output> struct WaiterRetryer {
    using Configuration = WaiterConfiguration<Input, Output>;
    using Operation = std::function<platform::async::Task<Output>(Input)>;
    using Outcome = WaiterOutcome<Output>;
    // An outcome when the wait is over with success, none when another call is wanted; fails to end the wait.
    using WaitThenRequest = std::function<platform::async::Task<std::optional<Outcome>>(
        std::shared_ptr<WaiterScheduler>, Input, Configuration, Operation, platform::async::CancellationToken)>;

    // Sleeps until the next request time (a cancellation of |cancellation| ends the wait with
    // platform::async::CancellationError), calls the operation, updates the scheduler and asks the acceptors in
    // order; the first that applies decides: success gives the outcome, retry none, failure a WaiterFailureError.
    // When none applies, an operation error fails with WaiterFailureError (not on a match) and an output asks for
    // another call.
    [[nodiscard]] static platform::async::Task<std::optional<Outcome>> defaultWaitThenRequest(
        std::shared_ptr<WaiterScheduler> scheduler,
        Input input,
        Configuration config,
        Operation operation,
        platform::async::CancellationToken cancellation) {
        platform::async::Task<void> pause = WaiterScheduler::waitForNextRequest(scheduler, cancellation);
        co_await std::move(pause);
        std::optional<WaiterResult<Output>> result;
        try {
            platform::async::Task<Output> call = operation(input);
            Output output = co_await std::move(call);
            result.emplace(std::in_place_index<0>, std::move(output));
        } catch (...) {
            result.emplace(std::in_place_index<1>, std::current_exception());
        }
        scheduler->updateAfterRetry();
        for (const typename Configuration::Acceptor &acceptor : config.acceptors()) {
            std::optional<typename Configuration::Acceptor::Match> match = acceptor.evaluate(input, *result);
            if (!match) {
                continue;
            }
            switch (match->matchCase()) {
                case Configuration::Acceptor::Match::Case::success:
                    co_return Outcome(scheduler->attempts, *match->result());
                case Configuration::Acceptor::Match::Case::failure:
                    throw WaiterFailureError<Output>(scheduler->attempts, true, *match->result());
                case Configuration::Acceptor::Match::Case::retry:
                    co_return std::nullopt;
            }
        }
        if (result->index() == 1) {
            throw WaiterFailureError<Output>(scheduler->attempts, false, std::move(*result));
        }
        co_return std::nullopt;
    }

    WaitThenRequest waitThenRequest = defaultWaitThenRequest;
};

} // namespace clientruntime::waiters
