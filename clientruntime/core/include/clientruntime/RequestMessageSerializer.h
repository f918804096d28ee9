#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/RequestMessage.h"

#include <concepts>

namespace clientruntime {

// Writes an operation's input into the request builder, given the operation's context; throws on failure.
template <typename Serializer>
concept RequestMessageSerializer = requires(
    const Serializer &serializer,
    const typename Serializer::InputType &input,
    typename Serializer::RequestType::RequestBuilderType &builder,
    Context &attributes) {
    requires RequestMessage<typename Serializer::RequestType>;
    { serializer.apply(input, builder, attributes) } -> std::same_as<void>;
};

} // namespace clientruntime
