#pragma once

#include "clientruntime/eventstream/AsyncThrowingStream.h"

#include "platform/async/Spawn.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"

#include <concepts>
#include <exception>
#include <optional>

namespace clientruntime::eventstream {

// An asynchronous sequence of events: it hands out iterators whose next() yields the next event, none at the end,
// or fails.
template <typename S>
concept MessageDecoderStream = requires(const S &sequence) {
    typename S::Event;
    { sequence.makeAsyncIterator().next() } -> std::same_as<platform::async::Task<std::optional<typename S::Event>>>;
};

namespace detail {

template <typename S>
platform::async::Task<void> pump(S sequence, typename AsyncThrowingStream<typename S::Event>::Producer producer) {
    auto iterator = sequence.makeAsyncIterator();
    try {
        while (!producer.isConsumerGone()) {
            std::optional<typename S::Event> event = co_await iterator.next();
            if (!event) {
                break;
            }
            if (!producer.yield(std::move(*event))) {
                break;
            }
        }
        producer.finish();
    } catch (...) {
        producer.finish(std::current_exception());
    }
}

} // namespace detail

// The sequence's events as an AsyncThrowingStream, read by one task on the shared pool that ends with the sequence,
// with its failure, or as soon as it sees that the stream has been dropped (before its next read).
template <MessageDecoderStream S> AsyncThrowingStream<typename S::Event> toAsyncStream(S sequence) {
    auto [stream, producer] = AsyncThrowingStream<typename S::Event>::make();
    platform::async::spawn(
        platform::async::ThreadPool::shared(), detail::pump(std::move(sequence), std::move(producer)));
    return stream;
}

} // namespace clientruntime::eventstream
