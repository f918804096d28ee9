#pragma once

#include "platform/async/Task.h"

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace clientruntime {

// A sequence whose elements arrive asynchronously (a paginator's pages): next() gives the next element, none at
// the end, or fails.
template <typename S>
concept AsyncSequence = requires(S &sequence) {
    typename S::Element;
    { sequence.next() } -> std::same_as<platform::async::Task<std::optional<typename S::Element>>>;
};

namespace detail {
template <typename T> struct IsTask : std::false_type {};
template <typename T> struct IsTask<platform::async::Task<T>> : std::true_type {};
template <typename T> struct TaskValue { using type = T; };
template <typename T> struct TaskValue<platform::async::Task<T>> { using type = T; };
} // namespace detail

// The present lists that |transform| (plain or a Task) makes of the elements, joined in the sequence's order. A
// failure of the sequence or of |transform| ends it with that failure. The sequence is read to its end.
template <AsyncSequence Sequence, typename Transform>
[[nodiscard]] auto asyncCompactMap(Sequence sequence, Transform transform) -> platform::async::Task<
    typename detail::TaskValue<std::invoke_result_t<Transform &, typename Sequence::Element>>::type::value_type> {
    using Made = std::invoke_result_t<Transform &, typename Sequence::Element>;
    using List = typename detail::TaskValue<Made>::type::value_type;
    List joined;
    while (true) {
        std::optional<typename Sequence::Element> element = co_await sequence.next();
        if (!element) {
            break;
        }
        std::optional<List> list;
        if constexpr (detail::IsTask<Made>::value) {
            Made made = transform(std::move(*element));
            list = co_await std::move(made);
        } else {
            list = transform(std::move(*element));
        }
        if (list) {
            joined.insert(joined.end(), std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
        }
    }
    co_return joined;
}

} // namespace clientruntime

namespace clientruntime {

// A sequence that makes its iterators (a paginator): flattened from a fresh iterator.
template <typename Sequence, typename Transform>
requires requires(const Sequence &sequence) {
    { sequence.makeAsyncIterator() } -> AsyncSequence;
}
[[nodiscard]] auto asyncCompactMap(const Sequence &sequence, Transform transform) {
    return asyncCompactMap(sequence.makeAsyncIterator(), std::move(transform));
}

} // namespace clientruntime
