/*
 * Decodes event stream messages from data that may arrive in pieces, and reports what it finds
 * through callbacks. decode pumps the bytes into a C streaming decoder, which calls the static
 * functions here; they recover the object from the user data and go through run to reach the
 * caller's callbacks. Exceptions from callbacks are stored during the pump and rethrown after it.
 * A decoding failure is kept in failure_ and makes later calls fail too.
 */
#include "runtimekit/EventStreamMessageDecoder.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CommonRunTimeError.h"

#include <algorithm>

namespace runtimekit {

namespace {

// The view borrows the buffer's memory, so it must be used before the header is gone.
std::string_view bytesOf(const tazu_byte_buf &buffer) {
    return {reinterpret_cast<const char *>(buffer.buffer), buffer.len};
}

// A copy made as one block rather than byte by byte through a char view.
std::vector<std::uint8_t> copyOf(const tazu_byte_buf &buffer) {
    // An empty buffer may have a null pointer, so it is answered without touching the pointer.
    return buffer.len == 0 ? std::vector<std::uint8_t>()
                           : std::vector<std::uint8_t>(buffer.buffer, buffer.buffer + buffer.len);
}

// Converts a C header value to the matching alternative of the variant. Buffers and strings are
// copied, so the result outlives the C header.
EventStreamHeaderValue valueOf(tazu_event_stream_header_value_pair &header) {
    switch (header.header_value_type) {
        // A boolean is carried by the type itself: there are two type codes and no value to read.
        case TAZU_EVENT_STREAM_HEADER_BOOL_TRUE:
            return true;
        case TAZU_EVENT_STREAM_HEADER_BOOL_FALSE:
            return false;
        case TAZU_EVENT_STREAM_HEADER_BYTE:
            return tazu_event_stream_header_value_as_byte(&header);
        case TAZU_EVENT_STREAM_HEADER_INT16:
            return tazu_event_stream_header_value_as_int16(&header);
        case TAZU_EVENT_STREAM_HEADER_INT32:
            return tazu_event_stream_header_value_as_int32(&header);
        case TAZU_EVENT_STREAM_HEADER_INT64:
            return tazu_event_stream_header_value_as_int64(&header);
        case TAZU_EVENT_STREAM_HEADER_BYTE_BUF:
            return copyOf(tazu_event_stream_header_value_as_bytebuf(&header));
        case TAZU_EVENT_STREAM_HEADER_STRING:
            // Lossy decoding keeps a string with invalid UTF-8 from failing the message.
            return decodeUtf8Lossily(bytesOf(tazu_event_stream_header_value_as_string(&header)));
        case TAZU_EVENT_STREAM_HEADER_TIMESTAMP:
            // The wire holds milliseconds and instantAt takes seconds, so 1500 becomes 1.5.
            return instantAt(static_cast<double>(tazu_event_stream_header_value_as_timestamp(&header)) / 1000.0);
        case TAZU_EVENT_STREAM_HEADER_UUID: {
            platform::foundation::Uuid::Bytes uuid{};
            // A UUID lies inside the header's own storage, and the array's size sets how many
            // bytes are taken.
            std::copy_n(header.header_value.static_val, uuid.size(), uuid.begin());
            return platform::foundation::Uuid::fromBytes(uuid);
        }
    }
    // The C decoder fails an unknown type before it reports the header.
    return std::vector<std::uint8_t>{};
}

} // namespace

EventStreamMessageDecoder::EventStreamMessageDecoder(
    std::function<void(std::vector<std::uint8_t>, bool)> onPayloadSegment,
    std::function<void(std::uint32_t, std::uint32_t)> onPreludeReceived,
    std::function<void(EventStreamHeader)> onHeaderReceived,
    std::function<void()> onComplete,
    std::function<void(std::int32_t, std::string)> onError)
    : callbackCore_(std::make_shared<EventStreamMessageDecoderCallbackCore>(EventStreamMessageDecoderCallbackCore{
          std::move(onPayloadSegment),
          std::move(onPreludeReceived),
          std::move(onHeaderReceived),
          std::move(onComplete),
          std::move(onError)})) {
    tazu_event_stream_streaming_decoder_options options{};
    options.on_payload_segment = onPayload;
    options.on_prelude = onPrelude;
    options.on_header = onHeader;
    options.on_complete = onMessageComplete;
    options.on_error = onDecodeError;
    // C keeps this address for later calls, so the object must stay where it was built for as long
    // as it decodes.
    options.user_data = this;
    tazu_event_stream_streaming_decoder_init_from_options(&rawValue_, processAllocator(), &options);
}

EventStreamMessageDecoder::~EventStreamMessageDecoder() {
    tazu_event_stream_streaming_decoder_clean_up(&rawValue_);
}

// Takes the next piece of the stream; callbacks run before it returns. Once decoding has failed,
// later calls throw the same code without passing their data to C.
void EventStreamMessageDecoder::decode(std::span<const std::uint8_t> data) {
    if (failure_ != 0) {
        throw CommonRunTimeError(CRTError(failure_));
    }
    // Parsed in place.
    tazu_byte_buf bytes = tazu_byte_buf_from_array(data.data(), data.size());
    int result = tazu_event_stream_streaming_decoder_pump(&rawValue_, &bytes);
    if (result != 0) {
        // Read straight after the pump, before another C call can replace the last error.
        failure_ = CRTError::makeFromLastError().code;
    }
    // A callback's exception wins over a decoding error from the same call. The exchange clears
    // it, so it is thrown once; a decoding error stays in failure_ and is thrown by the next call.
    if (callbackFailure_) {
        std::rethrow_exception(std::exchange(callbackFailure_, nullptr));
    }
    if (failure_ != 0) {
        throw CommonRunTimeError(CRTError(failure_));
    }
}

// Stops exceptions here, because they must not unwind through the C decoder's frames. decode
// rethrows what is stored.
template <typename Call> void EventStreamMessageDecoder::run(Call &&call) {
    try {
        call(*callbackCore_);
    } catch (...) {
        // Only the first exception is kept. It does not stop the pump, so further callbacks may
        // still run for the same data.
        if (!callbackFailure_) {
            callbackFailure_ = std::current_exception();
        }
    }
}

void EventStreamMessageDecoder::onPayload(
    tazu_event_stream_streaming_decoder *, tazu_byte_buf *payload, std::int8_t isFinal, void *userData) {
    from(userData).run([&](EventStreamMessageDecoderCallbackCore &core) {
        // Callbacks are optional: calling an empty std::function would throw, so the handlers here
        // test theirs first.
        if (core.onPayloadSegment) {
            core.onPayloadSegment(copyOf(*payload), isFinal != 0);
        }
    });
}

void EventStreamMessageDecoder::onPrelude(
    tazu_event_stream_streaming_decoder *, tazu_event_stream_message_prelude *prelude, void *userData) {
    from(userData).run([&](EventStreamMessageDecoderCallbackCore &core) {
        if (core.onPreludeReceived) {
            core.onPreludeReceived(prelude->total_len, prelude->headers_len);
        }
    });
}

void EventStreamMessageDecoder::onHeader(
    tazu_event_stream_streaming_decoder *,
    tazu_event_stream_message_prelude *,
    tazu_event_stream_header_value_pair *header,
    void *userData) {
    from(userData).run([&](EventStreamMessageDecoderCallbackCore &core) {
        if (core.onHeaderReceived) {
            // The length is passed along because the name is not taken to be null-terminated.
            std::string name = decodeUtf8Lossily(std::string_view(header->header_name, header->header_name_len));
            core.onHeaderReceived(EventStreamHeader{std::move(name), valueOf(*header)});
        }
    });
}

void EventStreamMessageDecoder::onMessageComplete(
    tazu_event_stream_streaming_decoder *, std::uint32_t, void *userData) {
    from(userData).run([&](EventStreamMessageDecoderCallbackCore &core) {
        if (core.onComplete) {
            core.onComplete();
        }
    });
}

void EventStreamMessageDecoder::onDecodeError(
    tazu_event_stream_streaming_decoder *,
    tazu_event_stream_message_prelude *,
    int code,
    const char *message,
    void *userData) {
    from(userData).run([&](EventStreamMessageDecoderCallbackCore &core) {
        if (core.onError) {
            // The message may be null, and a std::string cannot be built from a null pointer.
            core.onError(code, message != nullptr ? message : "");
        }
    });
}

} // namespace runtimekit
