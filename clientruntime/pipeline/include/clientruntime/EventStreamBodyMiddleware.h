#pragma once

#include "clientruntime/ByteStream.h"
#include "clientruntime/Context.h"
#include "clientruntime/HTTPRequest.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/eventstream/AsyncThrowingStream.h"
#include "clientruntime/eventstream/DefaultMessageEncoderStream.h"
#include "clientruntime/eventstream/EventStreamContextKeys.h"
#include "clientruntime/eventstream/Message.h"
#include "clientruntime/eventstream/MessageEncoderStream.h"

#include "platform/logging/LoggingSystem.h"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace clientruntime {

// The serialisation step whose body is the input's stream of events, marshalled, signed and framed as the transport
// reads it (an EncoderStream, by default DefaultMessageEncoderStream) with the encoder and signer of the context; an
// absent stream gives |defaultBody|'s bytes when there is one, else leaves the body as it was. A context without the
// encoder or the signer is a programming error of the operation and stops the program.
template <
    typename Input,
    typename Output,
    typename Event,
    eventstream::MessageEncoderStream EncoderStream = eventstream::DefaultMessageEncoderStream<Event>>
requires std::same_as<typename EncoderStream::Event, Event>
struct EventStreamBodyMiddleware {
    using InputType = Input;
    using OutputType = Output;
    using RequestType = HTTPRequest;
    using Events = eventstream::AsyncThrowingStream<Event>;
    using KeyPath = std::function<std::optional<Events>(const Input &)>;
    using MarshalClosure = std::function<eventstream::Message(const Event &)>;

    EventStreamBodyMiddleware(
        KeyPath keyPath,
        std::optional<std::string> defaultBody,
        MarshalClosure marshalClosure,
        std::optional<eventstream::Message> initialRequestMessage = std::nullopt)
        : keyPath(std::move(keyPath)), defaultBody(std::move(defaultBody)), marshalClosure(std::move(marshalClosure)),
          initialRequestMessage(std::move(initialRequestMessage)) {}

    void apply(const Input &input, HTTPRequestBuilder &builder, Context &attributes) const {
        std::optional<Events> events = keyPath(input);
        if (!events) {
            if (defaultBody) {
                builder.withBody(ByteStream::data(Data(defaultBody->begin(), defaultBody->end())));
            }
            return;
        }
        std::shared_ptr<eventstream::MessageEncoder> encoder = eventstream::messageEncoder(attributes);
        if (!encoder) {
            platform::logging::fatalError("Message encoder is required for streaming payload");
        }
        std::shared_ptr<eventstream::MessageSigner> signer = eventstream::messageSigner(attributes);
        if (!signer) {
            platform::logging::fatalError("Message signer is required for streaming payload");
        }
        builder.withBody(ByteStream::stream(std::make_shared<EncoderStream>(
            std::move(*events), std::move(encoder), marshalClosure, std::move(signer), initialRequestMessage)));
    }

    const std::string id = "EventStreamBodyMiddleware";
    const KeyPath keyPath;
    const std::optional<std::string> defaultBody;
    const MarshalClosure marshalClosure;
    const std::optional<eventstream::Message> initialRequestMessage;
};

} // namespace clientruntime
