#pragma once

#include "clientruntime/waiters/WaiterConfigurationError.h"
#include "clientruntime/waiters/WaiterResult.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace clientruntime::waiters {

// The rules of a waiter: its default delays between calls (seconds) and the acceptors that judge each answer, in
// the order of their precedence.
template <typename Input, typename Output> class WaiterConfiguration {
public:
    using Result = WaiterResult<Output>;

    // One rule: a verdict and the matcher that says whether it applies to an answer.
    class Acceptor {
    public:
        enum class State { success, retry, failure };

        // What an acceptor that applies decides: success or failure with the result it matched, or another call.
        class Match {
        public:
            enum class Case { success, failure, retry };

            [[nodiscard]] static Match success(Result result) { return Match(Case::success, std::move(result)); }
            [[nodiscard]] static Match failure(Result result) { return Match(Case::failure, std::move(result)); }
            [[nodiscard]] static Match retry() { return Match(Case::retry, std::nullopt); }

            [[nodiscard]] Case matchCase() const { return case_; }
            // The matched result; none for retry.
            [[nodiscard]] const std::optional<Result> &result() const { return result_; }

        private:
            Match(Case matchCase, std::optional<Result> result) : case_(matchCase), result_(std::move(result)) {}

            Case case_;
            std::optional<Result> result_;
        };

        // An input and an output together, so that one path expression reaches both. Both are always present.
        struct InputOutput {
            InputOutput(Input input, Output output) : input(std::move(input)), output(std::move(output)) {}

            std::optional<Input> input;
            std::optional<Output> output;
        };

        // Must not fail.
        using Matcher = std::function<bool(const Input &, const Result &)>;

        Acceptor(State state, Matcher matcher) : state_(state), matcher_(std::move(matcher)) {}

        [[nodiscard]] State state() const { return state_; }
        [[nodiscard]] const Matcher &matcher() const { return matcher_; }

        // The acceptor's verdict when its matcher takes the answer; none when it does not.
        [[nodiscard]] std::optional<Match> evaluate(const Input &input, const Result &result) const {
            if (!matcher_(input, result)) {
                return std::nullopt;
            }
            switch (state_) {
                case State::success:
                    return Match::success(result);
                case State::failure:
                    return Match::failure(result);
                case State::retry:
                    break;
            }
            return Match::retry();
        }

    private:
        State state_;
        Matcher matcher_;
    };

    // Throws WaiterConfigurationError "There must be at least one Acceptor with a success state" when no acceptor
    // decides success. The delays are checked by each wait, not here.
    WaiterConfiguration(std::vector<Acceptor> acceptors, double minDelay, double maxDelay)
        : minDelay_(minDelay), maxDelay_(maxDelay), acceptors_(std::move(acceptors)) {
        const bool hasSuccess = std::any_of(acceptors_.begin(), acceptors_.end(), [](const Acceptor &acceptor) {
            return acceptor.state() == Acceptor::State::success;
        });
        if (!hasSuccess) {
            throw WaiterConfigurationError("There must be at least one Acceptor with a success state");
        }
    }

    [[nodiscard]] double minDelay() const { return minDelay_; }
    [[nodiscard]] double maxDelay() const { return maxDelay_; }
    [[nodiscard]] const std::vector<Acceptor> &acceptors() const { return acceptors_; }

private:
    double minDelay_;
    double maxDelay_;
    std::vector<Acceptor> acceptors_;
};

} // namespace clientruntime::waiters
