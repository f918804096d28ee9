#pragma once

// The items of a listing gathered across its pages, for the items methods of generated paginators.

#include "clientruntime/PaginatorSequence.h"

#include "platform/async/Task.h"

#include <optional>
#include <utility>
#include <vector>

namespace clients::runners {

namespace detail {

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};

} // namespace detail

// Every page's |items| in page order, duplicates kept; a page without them adds nothing. The first failing page's
// error is thrown and what earlier pages gave is dropped. The sequence is taken by value, so the caller's may go.
template <typename Element, typename Input, typename Output, typename Items>
[[nodiscard]] platform::async::Task<std::vector<Element>>
gatherPageItems(clientruntime::PaginatorSequence<Input, Output> sequence, Items Output::*items) {
    std::vector<Element> gathered;
    typename clientruntime::PaginatorSequence<Input, Output>::PaginationIterator pages = sequence.makeAsyncIterator();
    for (;;) {
        platform::async::Task<std::optional<Output>> next = pages.next();
        std::optional<Output> page = co_await std::move(next);
        if (!page) {
            break;
        }
        auto &list = (*page).*items;
        if constexpr (detail::IsOptional<Items>::value) {
            if (list) {
                gathered.insert(
                    gathered.end(), std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
            }
        } else {
            gathered.insert(gathered.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        }
    }
    co_return gathered;
}

} // namespace clients::runners
