#pragma once

#include "runtimekit/EventStreamHeader.h"

#include <tazu/event-stream/streaming_decoder.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace runtimekit {

// The five callbacks of one decoder; an empty one is not called.
struct EventStreamMessageDecoderCallbackCore {
    // A stretch of the current message's payload, and whether it ends the payload.
    std::function<void(std::vector<std::uint8_t> payload, bool isFinal)> onPayloadSegment;
    // The total length and the headers length of the message being read.
    std::function<void(std::uint32_t totalLength, std::uint32_t headersLength)> onPreludeReceived;
    std::function<void(EventStreamHeader header)> onHeaderReceived;
    // The current message has been read and its checksum matched.
    std::function<void()> onComplete;
    // A checksum or size failure, with its code and text; decode() then throws it.
    std::function<void(std::int32_t code, std::string message)> onError;
};

// Decodes a stream of event-stream messages fed as its bytes arrive, cut anywhere: per message onPreludeReceived,
// onHeaderReceived for each header in wire order, onPayloadSegment for each stretch of a non-empty payload (the
// last one final), onComplete. The callbacks run on the calling thread before decode() returns. One thread at a
// time.
class EventStreamMessageDecoder {
public:
    EventStreamMessageDecoder(
        std::function<void(std::vector<std::uint8_t> payload, bool isFinal)> onPayloadSegment,
        std::function<void(std::uint32_t totalLength, std::uint32_t headersLength)> onPreludeReceived,
        std::function<void(EventStreamHeader header)> onHeaderReceived,
        std::function<void()> onComplete,
        std::function<void(std::int32_t code, std::string message)> onError);
    ~EventStreamMessageDecoder();
    EventStreamMessageDecoder(const EventStreamMessageDecoder &) = delete;
    EventStreamMessageDecoder &operator=(const EventStreamMessageDecoder &) = delete;

    // Throws CommonRunTimeError with the C decoder's code: a checksum mismatch (after onError), a length above
    // 24 MiB (after onError), an unknown header type, headers running past their length; a decoder that failed
    // fails every later call with the same code. A callback's own exception comes out of the call that ran it.
    // Header names and strings that are not UTF-8 pass with U+FFFD.
    void decode(std::span<const std::uint8_t> data);

private:
    static EventStreamMessageDecoder &from(void *userData) {
        return *static_cast<EventStreamMessageDecoder *>(userData);
    }
    static void onPayload(tazu_event_stream_streaming_decoder *, tazu_byte_buf *payload, std::int8_t isFinal, void *);
    static void onPrelude(tazu_event_stream_streaming_decoder *, tazu_event_stream_message_prelude *prelude, void *);
    static void onHeader(
        tazu_event_stream_streaming_decoder *,
        tazu_event_stream_message_prelude *,
        tazu_event_stream_header_value_pair *header,
        void *);
    static void onMessageComplete(tazu_event_stream_streaming_decoder *, std::uint32_t crc, void *);
    static void onDecodeError(
        tazu_event_stream_streaming_decoder *,
        tazu_event_stream_message_prelude *,
        int code,
        const char *message,
        void *);
    // Runs one callback, keeping its exception for decode() to throw.
    template <typename Call> void run(Call &&call);

    tazu_event_stream_streaming_decoder rawValue_{};
    std::shared_ptr<EventStreamMessageDecoderCallbackCore> callbackCore_;
    int failure_ = 0;
    std::exception_ptr callbackFailure_;
};

} // namespace runtimekit
