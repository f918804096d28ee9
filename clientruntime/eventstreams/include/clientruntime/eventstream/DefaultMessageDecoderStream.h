#pragma once

#include "clientruntime/ReadableStream.h"
#include "clientruntime/eventstream/MessageDecoder.h"
#include "clientruntime/eventstream/MessageDecoderStream.h"

#include "platform/async/Task.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace clientruntime::eventstream {

// A byte stream (a response body) as a sequence of events: its bytes feed the decoder, and each decoded message
// becomes an event through the unmarshalling function. Copies and iterators share the stream and the decoder; one
// task at a time.
template <typename EventType> struct DefaultMessageDecoderStream {
    using Event = EventType;
    using UnmarshalClosure = std::function<Event(const Message &)>;

    std::shared_ptr<ReadableStream> stream;
    std::shared_ptr<MessageDecoder> messageDecoder;
    UnmarshalClosure unmarshalClosure;

    static constexpr std::size_t kReusedPayloadFrom = 4096;

    struct AsyncIterator {
        std::shared_ptr<ReadableStream> stream;
        std::shared_ptr<MessageDecoder> messageDecoder;
        UnmarshalClosure unmarshalClosure;

        // The next event: one the decoder completed already, else after reading on (as much as the stream has a
        // read); none when the stream has ended between messages. Failures of the read, the decoder and the
        // function end the call; the iterator may be called again.
        platform::async::Task<std::optional<Event>> next() const {
            const Data none;
            std::optional<Data> chunk;
            for (;;) {
                // The chunk as it is (value_or would copy it).
                messageDecoder->feed(chunk ? *chunk : none);
                std::optional<Message> message = messageDecoder->message();
                if (message) {
                    Event event = unmarshalClosure(*message);
                    // The function is done with the message: its payload's storage, still in cache, takes a later
                    // one. Small payloads come as cheaply from the allocator as through the decoder's lock.
                    if (message->payload.capacity() >= kReusedPayloadFrom) {
                        messageDecoder->reusePayload(std::move(message->payload));
                    }
                    co_return event;
                }
                chunk = co_await stream->readAsync(static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()));
                if (!chunk) {
                    messageDecoder->endOfStream();
                    co_return std::nullopt;
                }
            }
        }
    };

    [[nodiscard]] AsyncIterator makeAsyncIterator() const { return {stream, messageDecoder, unmarshalClosure}; }
};

} // namespace clientruntime::eventstream
