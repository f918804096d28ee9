#pragma once

#include "clientruntime/Data.h"
#include "clientruntime/Stream.h"
#include "clientruntime/eventstream/AsyncThrowingStream.h"
#include "clientruntime/eventstream/Message.h"
#include "clientruntime/eventstream/MessageEncoder.h"
#include "clientruntime/eventstream/MessageSigner.h"

#include "platform/async/Task.h"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>

namespace clientruntime::eventstream {

// The request body of an event stream: a byte Stream (read and written, held by std::shared_ptr) that is also an
// asynchronous sequence of framed messages, made from the outgoing events of type Event, the encoder that frames
// them, the closure that marshals an event into a message, the signer, and the optional initial request.
// DefaultMessageEncoderStream is the one the pipeline's event-stream body step builds by default.
template <typename S>
concept MessageEncoderStream = std::derived_from<S, Stream> && requires(const S &sequence) {
    typename S::Event;
    { sequence.makeAsyncIterator().next() } -> std::same_as<platform::async::Task<std::optional<Data>>>;
} && std::constructible_from<
    S,
    AsyncThrowingStream<typename S::Event>,
    std::shared_ptr<MessageEncoder>,
    std::function<Message(const typename S::Event &)>,
    std::shared_ptr<MessageSigner>,
    std::optional<Message>>;

} // namespace clientruntime::eventstream
