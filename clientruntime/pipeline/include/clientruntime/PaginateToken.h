#pragma once

#include <concepts>

namespace clientruntime {

// The input of a list operation: its page token's type, and a copy of the input carrying a token.
template <typename Input>
concept PaginateToken = requires(const Input &input, const typename Input::Token &token) {
    typename Input::Token;
    { input.usingPaginationToken(token) } -> std::convertible_to<Input>;
};

} // namespace clientruntime
