#pragma once

#include "clientruntime/Context.h"
#include "clientruntime/ResponseMessage.h"

#include "platform/async/Task.h"

#include <concepts>
#include <memory>

namespace clientruntime {

// Reads the operation's output from a response, or throws the operation's error, given the operation's context.
// Both come as shared references, which the task keeps while it runs.
template <typename Deserializer>
concept ResponseMessageDeserializer = requires(
    const Deserializer &deserializer,
    std::shared_ptr<typename Deserializer::ResponseType> response,
    std::shared_ptr<Context> attributes) {
    typename Deserializer::OutputType;
    requires ResponseMessage<typename Deserializer::ResponseType>;
    {
        deserializer.deserialize(response, attributes)
        } -> std::same_as<platform::async::Task<typename Deserializer::OutputType>>;
};

} // namespace clientruntime
