#pragma once

#include "clientruntime/PaginateToken.h"

#include "platform/async/Task.h"
#include "platform/logging/LoggingSystem.h"

#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace clientruntime {

namespace detail {

template <typename T> struct IsTextKeyedMap : std::false_type {};
template <typename V, typename C, typename A> struct IsTextKeyedMap<std::map<std::string, V, C, A>> : std::true_type {};
template <typename V, typename H, typename E, typename A>
struct IsTextKeyedMap<std::unordered_map<std::string, V, H, E, A>> : std::true_type {};

// A token that can go into a request: a text that is not empty, or a map with text keys that is not empty.
template <typename Token> bool isUsablePaginationToken(const Token &token) {
    if constexpr (std::convertible_to<const Token &, std::string_view>) {
        return !std::string_view(token).empty();
    } else if constexpr (IsTextKeyedMap<Token>::value) {
        return !token.empty();
    } else {
        return false;
    }
}

} // namespace detail

// A list operation as a sequence of pages: each call carries the token of the previous answer, until an answer
// ends it. A value; each makeAsyncIterator() starts again from |input|.
template <PaginateToken Input, typename Output> struct PaginatorSequence {
    using Element = Output;
    using Token = typename Input::Token;
    using TokenOfInput = std::function<std::optional<Token>(const Input &)>;
    using TokenOfOutput = std::function<std::optional<Token>(const Output &)>;
    using TruncationOfOutput = std::function<std::optional<bool>(const Output &)>;
    using PaginationFunction = std::function<platform::async::Task<Output>(Input)>;

    // The pages, one operation call each. Owned by one task.
    struct PaginationIterator {
        using Element = Output;

        // The next page, or none once the sequence has ended. It ends after a page without a next token, after a
        // page whose token cannot go into a request (an empty text or map), after a page whose truncation flag is
        // absent or false, and at a page whose token is the one its request carried (the service handed it back,
        // also the caller's own token on the first page): that page is not returned. A failure of the operation
        // passes through and leaves the iterator as it was: the next call sends the same request.
        [[nodiscard]] platform::async::Task<std::optional<Output>> next() {
            if (!token && !isFirstPage) {
                co_return std::nullopt;
            }
            if (token && detail::isUsablePaginationToken(*token)) {
                input = input.usingPaginationToken(*token);
            }
            platform::async::Task<Output> call = sequence.paginationFunction(input);
            Output output = co_await std::move(call);
            isFirstPage = false;
            token = sequence.outputKey(output);
            if (token) {
                if (!sequence.inputKey) {
                    platform::logging::fatalError("A paginator whose pages carry tokens needs the token of its input");
                }
                const std::optional<Token> sent = sequence.inputKey(input);
                // The token handed back: the service has nothing past the page it was asked for, so this one is
                // dropped and the sequence ends.
                if (sent && *sent == *token) {
                    token.reset();
                    co_return std::nullopt;
                }
                // One no request can carry would only repeat this request: this page is the last.
                if (!detail::isUsablePaginationToken(*token)) {
                    token.reset();
                }
            }
            if (sequence.isTruncatedKey) {
                const std::optional<bool> truncated = sequence.isTruncatedKey(output);
                if (!truncated || !*truncated) {
                    token.reset();
                }
            }
            co_return output;
        }

        Input input;
        PaginatorSequence sequence;
        std::optional<Token> token;
        bool isFirstPage = true;
    };

    // |inputKey| and |isTruncatedKey| may be empty; |inputKey| is needed once a page carries a token.
    PaginatorSequence(
        Input input,
        TokenOfInput inputKey,
        TokenOfOutput outputKey,
        TruncationOfOutput isTruncatedKey,
        PaginationFunction paginationFunction)
        : input(std::move(input)), inputKey(std::move(inputKey)), outputKey(std::move(outputKey)),
          isTruncatedKey(std::move(isTruncatedKey)), paginationFunction(std::move(paginationFunction)) {}

    [[nodiscard]] PaginationIterator makeAsyncIterator() const {
        return PaginationIterator{input, *this, std::nullopt, true};
    }

    Input input;
    TokenOfInput inputKey;
    TokenOfOutput outputKey;
    TruncationOfOutput isTruncatedKey;
    PaginationFunction paginationFunction;
};

} // namespace clientruntime
