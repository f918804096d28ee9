#pragma once

#include "platform/async/Continuation.h"
#include "platform/async/Task.h"

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace clientruntime::eventstream {

// An asynchronous sequence of T that ends normally or with an error: a producer yields elements into an unbounded
// buffer, one consumer takes them with next(). Copies of either side share it. When every copy of the producer has
// gone without finishing, the sequence ends normally; when every copy of the consumer has gone, the producer is
// told (yield() answers false and drops the element). Any thread; a waiting next() holds no thread.
template <typename T> class AsyncThrowingStream {
    struct State {
        std::mutex lock;
        std::deque<T> elements;
        bool finished = false;
        std::exception_ptr error;
        std::optional<platform::async::Continuation<void>> waiter;
        bool consumerGone = false;

        void finish(std::exception_ptr failure) {
            std::optional<platform::async::Continuation<void>> woken;
            {
                std::lock_guard guard(lock);
                if (finished) {
                    return;
                }
                finished = true;
                error = std::move(failure);
                woken = std::exchange(waiter, std::nullopt);
            }
            if (woken) {
                woken->resume();
            }
        }
    };
    struct ConsumerToken {
        explicit ConsumerToken(std::shared_ptr<State> state) : state(std::move(state)) {}
        ConsumerToken(const ConsumerToken &) = delete;
        ConsumerToken &operator=(const ConsumerToken &) = delete;
        ~ConsumerToken() {
            std::lock_guard guard(state->lock);
            state->consumerGone = true;
            state->elements.clear();
        }
        std::shared_ptr<State> state;
    };
    struct ProducerToken {
        explicit ProducerToken(std::shared_ptr<State> state) : state(std::move(state)) {}
        ProducerToken(const ProducerToken &) = delete;
        ProducerToken &operator=(const ProducerToken &) = delete;
        ~ProducerToken() { state->finish(nullptr); }
        std::shared_ptr<State> state;
    };

public:
    class Producer {
    public:
        // False, the element dropped, once the consumer has gone or the sequence has been finished.
        bool yield(T element) const {
            std::optional<platform::async::Continuation<void>> woken;
            {
                std::lock_guard guard(state()->lock);
                if (state()->consumerGone || state()->finished) {
                    return false;
                }
                state()->elements.push_back(std::move(element));
                woken = std::exchange(state()->waiter, std::nullopt);
            }
            if (woken) {
                woken->resume();
            }
            return true;
        }
        // Ends the sequence after the buffered elements, with |error| when given; later calls change nothing.
        void finish(std::exception_ptr error = nullptr) const { state()->finish(std::move(error)); }
        // Every copy of the consumer has gone.
        [[nodiscard]] bool isConsumerGone() const {
            std::lock_guard guard(state()->lock);
            return state()->consumerGone;
        }

    private:
        friend class AsyncThrowingStream;
        explicit Producer(std::shared_ptr<ProducerToken> token) : token_(std::move(token)) {}
        [[nodiscard]] const std::shared_ptr<State> &state() const { return token_->state; }

        std::shared_ptr<ProducerToken> token_;
    };

    // A new sequence and its producer.
    [[nodiscard]] static std::pair<AsyncThrowingStream, Producer> make() {
        auto state = std::make_shared<State>();
        return {
            AsyncThrowingStream(std::make_shared<ConsumerToken>(state)),
            Producer(std::make_shared<ProducerToken>(state))};
    }

    // The next element, waiting for it; none at the end. The error that ended the sequence is thrown once, after
    // the elements before it; the calls after it answer none.
    platform::async::Task<std::optional<T>> next() const {
        const std::shared_ptr<ConsumerToken> token = token_;
        State &state = *token->state;
        for (;;) {
            {
                std::lock_guard guard(state.lock);
                if (!state.elements.empty()) {
                    std::optional<T> element(std::move(state.elements.front()));
                    state.elements.pop_front();
                    co_return element;
                }
                if (state.finished) {
                    if (std::exception_ptr error = std::exchange(state.error, nullptr)) {
                        std::rethrow_exception(error);
                    }
                    co_return std::nullopt;
                }
            }
            co_await platform::async::withContinuation<void>([&state](platform::async::Continuation<void> woken) {
                std::unique_lock guard(state.lock);
                if (!state.elements.empty() || state.finished) {
                    guard.unlock();
                    woken.resume();
                    return;
                }
                state.waiter.emplace(std::move(woken));
            });
        }
    }

private:
    explicit AsyncThrowingStream(std::shared_ptr<ConsumerToken> token) : token_(std::move(token)) {}

    std::shared_ptr<ConsumerToken> token_;
};

} // namespace clientruntime::eventstream
