#include "clientruntime/eventstream/DefaultMessageDecoder.h"

#include "clientruntime/StandardLogAgent.h"
#include "clientruntime/eventstream/EventStreamError.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CBridge.h"
#include "runtimekit/CRTError.h"
#include "runtimekit/CommonRunTimeError.h"
#include "runtimekit/Instant.h"

#include <tazu/common/byte_order.h>
#include <tazu/event-stream/event_stream.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <variant>

namespace clientruntime::eventstream {

namespace {

constexpr std::string_view kFile = "ClientRuntime/DefaultMessageDecoder";

// Payloads from this size get room even without storage given back (the first large one of a stream): zeroing new
// memory, then copying in the checksum's pass, costs less than checksumming each segment and then copying it.
constexpr std::size_t kFreshRoomFrom = 4096;

bool isInitialResponse(const std::vector<Header> &headers) {
    return std::any_of(headers.begin(), headers.end(), [](const Header &header) {
        const auto *text = std::get_if<std::string>(&header.value);
        return text != nullptr && std::string_view(header.name) == ":event-type" &&
               std::string_view(*text) == "initial-response";
    });
}

template <typename Word> Word load(const char *at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Words that overlap at the end cover every byte without a loop over the last ones: header text is mostly a few
// bytes long.
bool isAscii(std::string_view bytes) {
    const char *data = bytes.data();
    const std::size_t size = bytes.size();
    if (size >= 8) {
        auto seen = load<std::uint64_t>(data + size - 8);
        for (std::size_t at = 0; at + 8 <= size; at += 8) {
            seen |= load<std::uint64_t>(data + at);
        }
        return (seen & 0x8080808080808080ULL) == 0;
    }
    if (size >= 4) {
        return ((load<std::uint32_t>(data) | load<std::uint32_t>(data + size - 4)) & 0x80808080U) == 0;
    }
    if (size == 0) {
        return true;
    }
    const auto seen = static_cast<unsigned char>(data[0] | data[size / 2] | data[size - 1]);
    return (seen & 0x80U) == 0;
}

// Into |out|, empty: names and strings that are not UTF-8 pass with U+FFFD; ASCII, the usual text, is taken as it
// is (appended, which costs less than a general assignment).
void assignText(std::string &out, std::string_view bytes) {
    if (isAscii(bytes)) {
        out.append(bytes.data(), bytes.size());
    } else {
        out = runtimekit::decodeUtf8Lossily(bytes);
    }
}

// Built where it stays, of the header's kind, from the value's bytes as they are framed (big-endian numbers):
// no value is made elsewhere and moved in.
void assignValue(HeaderValue &value, std::uint8_t type, const std::uint8_t *bytes, std::size_t length) {
    switch (type) {
        case TAZU_EVENT_STREAM_HEADER_BOOL_TRUE:
            value.emplace<bool>(true);
            return;
        case TAZU_EVENT_STREAM_HEADER_BOOL_FALSE:
            value.emplace<bool>(false);
            return;
        case TAZU_EVENT_STREAM_HEADER_BYTE:
            value.emplace<std::int8_t>(static_cast<std::int8_t>(bytes[0]));
            return;
        case TAZU_EVENT_STREAM_HEADER_INT16:
            value.emplace<std::int16_t>(static_cast<std::int16_t>(tazu_read_u16(bytes)));
            return;
        case TAZU_EVENT_STREAM_HEADER_INT32:
            value.emplace<std::int32_t>(static_cast<std::int32_t>(tazu_read_u32(bytes)));
            return;
        case TAZU_EVENT_STREAM_HEADER_INT64:
            value.emplace<std::int64_t>(static_cast<std::int64_t>(tazu_read_u64(bytes)));
            return;
        case TAZU_EVENT_STREAM_HEADER_BYTE_BUF: {
            Data &data = value.emplace<Data>();
            if (length != 0) {
                data.assign(bytes, bytes + length);
            }
            return;
        }
        case TAZU_EVENT_STREAM_HEADER_STRING:
            assignText(value.emplace<std::string>(), {reinterpret_cast<const char *>(bytes), length});
            return;
        case TAZU_EVENT_STREAM_HEADER_TIMESTAMP:
            value.emplace<Instant>(
                runtimekit::instantAt(static_cast<double>(static_cast<std::int64_t>(tazu_read_u64(bytes))) / 1000.0));
            return;
        case TAZU_EVENT_STREAM_HEADER_UUID: {
            platform::foundation::Uuid::Bytes uuid{};
            std::copy_n(bytes, uuid.size(), uuid.begin());
            value.emplace<platform::foundation::Uuid>(platform::foundation::Uuid::fromBytes(uuid));
            return;
        }
        default:
            // The C decoder fails an unknown type before it reports the header.
            value.emplace<Data>();
    }
}

void assignValue(HeaderValue &value, const tazu_event_stream_header_value_pair &header) {
    const bool variable = header.header_value_type == TAZU_EVENT_STREAM_HEADER_BYTE_BUF ||
                          header.header_value_type == TAZU_EVENT_STREAM_HEADER_STRING;
    assignValue(
        value,
        static_cast<std::uint8_t>(header.header_value_type),
        variable ? header.header_value.variable_len_val : header.header_value.static_val,
        header.header_value_len);
}

// A whole header block into |headers|, with the checks of the C runtime's readers (a name of at most 127 bytes, a
// value of at most 32767, a known type, nothing past the block): false, with part of the headers, when one fails.
// Read here rather than through tazu_event_stream_read_headers_from_buffer, whose list of copied header records
// costs three times the rest of a small message.
// Inlined into both callers: for small messages the call would cost as much as the short loop.
[[gnu::always_inline]] inline bool
readHeaderBlock(std::vector<Header> &headers, const std::uint8_t *at, std::size_t size) {
    while (size != 0) {
        const std::size_t nameLength = *at++;
        --size;
        // The name and the type byte after it.
        if (nameLength > TAZU_EVENT_STREAM_HEADER_NAME_LEN_MAX || nameLength + 1 > size) {
            return false;
        }
        const auto *name = reinterpret_cast<const char *>(at);
        at += nameLength;
        const std::uint8_t type = *at++;
        size -= nameLength + 1;
        std::size_t length = 0;
        if (type == TAZU_EVENT_STREAM_HEADER_BYTE_BUF || type == TAZU_EVENT_STREAM_HEADER_STRING) {
            if (size < 2) {
                return false;
            }
            length = tazu_read_u16(at);
            at += 2;
            size -= 2;
            if (length > TAZU_EVENT_STREAM_HEADER_VALUE_LEN_MAX || length > size) {
                return false;
            }
        } else if (type != TAZU_EVENT_STREAM_HEADER_BOOL_TRUE && type != TAZU_EVENT_STREAM_HEADER_BOOL_FALSE) {
            length = tazu_event_stream_header_fixed_value_len(static_cast<tazu_event_stream_header_value_type>(type));
            if (length == 0 || length > size) {
                return false;
            }
        }
        Header &header = headers.emplace_back();
        assignText(header.name, {name, nameLength});
        assignValue(header.value, type, at, length);
        at += length;
        size -= length;
    }
    return true;
}

} // namespace

DefaultMessageDecoder::DefaultMessageDecoder() : logger_(std::make_shared<StandardLogAgent>("DefaultMessageDecoder")) {
    tazu_event_stream_streaming_decoder_options options{};
    options.on_payload_segment = onPayload;
    options.on_prelude = onPrelude;
    options.on_header = onHeader;
    options.on_complete = onMessageComplete;
    options.on_error = onDecodeError;
    options.payload_destination = onPayloadDestination;
    options.on_header_block = onHeaderBlock;
    options.user_data = this;
    tazu_event_stream_streaming_decoder_init_from_options(&decoder_, runtimekit::processAllocator(), &options);
}

DefaultMessageDecoder::~DefaultMessageDecoder() {
    tazu_event_stream_streaming_decoder_clean_up(&decoder_);
}

template <typename Call> void DefaultMessageDecoder::run(void *userData, Call &&call) {
    auto &self = *static_cast<DefaultMessageDecoder *>(userData);
    try {
        call(self);
    } catch (...) {
        if (!self.callbackFailure_) {
            self.callbackFailure_ = std::current_exception();
        }
    }
}

void DefaultMessageDecoder::onPayload(
    tazu_event_stream_streaming_decoder *, tazu_byte_buf *payload, std::int8_t isFinal, void *userData) {
    run(userData, [&](DefaultMessageDecoder &self) { self.onPayloadSegment(*payload, isFinal != 0); });
}

void DefaultMessageDecoder::onPrelude(
    tazu_event_stream_streaming_decoder *, tazu_event_stream_message_prelude *prelude, void *userData) {
    run(userData,
        [&](DefaultMessageDecoder &self) { self.onPreludeReceived(prelude->total_len, prelude->headers_len); });
}

void DefaultMessageDecoder::onHeader(
    tazu_event_stream_streaming_decoder *,
    tazu_event_stream_message_prelude *,
    tazu_event_stream_header_value_pair *header,
    void *userData) {
    run(userData, [&](DefaultMessageDecoder &self) { self.onHeaderReceived(*header); });
}

bool DefaultMessageDecoder::onHeaderBlock(
    tazu_event_stream_streaming_decoder *,
    tazu_event_stream_message_prelude *,
    const tazu_byte_buf *block,
    void *userData) {
    // A callback that throws has taken the block: its headers are lost as a failing onHeader's are.
    bool taken = true;
    run(userData, [&](DefaultMessageDecoder &self) { taken = self.takeHeaderBlock(block->buffer, block->len); });
    return taken;
}

std::uint8_t *
DefaultMessageDecoder::onPayloadDestination(tazu_event_stream_streaming_decoder *, std::size_t length, void *userData) {
    std::uint8_t *room = nullptr;
    run(userData, [&](DefaultMessageDecoder &self) { room = self.payloadRoom(length); });
    return room;
}

void DefaultMessageDecoder::onMessageComplete(tazu_event_stream_streaming_decoder *, std::uint32_t, void *userData) {
    run(userData, [](DefaultMessageDecoder &self) { self.onComplete(); });
}

void DefaultMessageDecoder::onDecodeError(
    tazu_event_stream_streaming_decoder *,
    tazu_event_stream_message_prelude *,
    int code,
    const char *message,
    void *userData) {
    run(userData, [&](DefaultMessageDecoder &self) { self.onError(code, message != nullptr ? message : ""); });
}

void DefaultMessageDecoder::onPreludeReceived(std::uint32_t totalLength, std::uint32_t headersLength) {
    if (debugLogging_) {
        logger_->debug(
            [&] {
                return "onPreludeReceived: totalLength: " + std::to_string(totalLength) +
                       ", headersLength: " + std::to_string(headersLength);
            },
            kFile,
            "onPreludeReceived",
            __LINE__);
    }
    currentLength_ = totalLength;
    // The prelude (12 bytes) and the message's checksum (4) around the headers and the payload.
    currentPayloadLength_ = totalLength >= headersLength + 16 ? totalLength - headersLength - 16 : 0;
    decodedPayload_.clear();
    payloadInRoom_ = false;
    decodedHeaders_.clear();
    decodedHeaders_.reserve(lastHeaderCount_);
}

void DefaultMessageDecoder::onHeaderReceived(tazu_event_stream_header_value_pair &header) {
    Header &decoded = decodedHeaders_.emplace_back();
    assignText(decoded.name, std::string_view(header.header_name, header.header_name_len));
    assignValue(decoded.value, header);
    if (debugLogging_) {
        logger_->debug(
            [&] { return "onHeaderReceived: " + decoded.name + ": " + describe(decoded.value); },
            kFile,
            "onHeaderReceived",
            __LINE__);
    }
}

bool DefaultMessageDecoder::takeHeaderBlock(const std::uint8_t *block, std::size_t size) {
    // With debug records kept, each header goes through onHeaderReceived, which writes one.
    if (debugLogging_) {
        return false;
    }
    if (!readHeaderBlock(decodedHeaders_, block, size)) {
        decodedHeaders_.clear();
        return false;
    }
    return true;
}

void DefaultMessageDecoder::onPayloadSegment(const tazu_byte_buf &payload, bool isFinal) {
    if (debugLogging_) {
        logger_->debug(
            [&] {
                return "onPayloadSegment: " + std::to_string(payload.len) +
                       " bytes, finalSegment: " + (isFinal ? "true" : "false");
            },
            kFile,
            "onPayloadSegment",
            __LINE__);
    }
    if (payloadInRoom_) {
        return;
    }
    // The segment is a view of the fed bytes: copied once, into room for the whole payload (a payload in one
    // segment is that segment's copy).
    if (decodedPayload_.empty()) {
        if (isFinal) {
            decodedPayload_.assign(payload.buffer, payload.buffer + payload.len);
            return;
        }
        decodedPayload_.reserve(std::max<std::size_t>(currentPayloadLength_, payload.len));
    }
    decodedPayload_.insert(decodedPayload_.end(), payload.buffer, payload.buffer + payload.len);
}

std::uint8_t *DefaultMessageDecoder::payloadRoom(std::size_t length) {
    if (spare_.capacity() >= length) {
        decodedPayload_.swap(spare_);
    } else if (length < kFreshRoomFrom) {
        return nullptr;
    }
    decodedPayload_.resize(length);
    payloadInRoom_ = true;
    return decodedPayload_.data();
}

void DefaultMessageDecoder::onComplete() {
    if (debugLogging_) {
        logger_->debug("onComplete", kFile, "onComplete", __LINE__);
    }
    lastHeaderCount_ = decodedHeaders_.size();
    completedBytes_ += currentLength_;
    currentLength_ = 0;
    if (isInitialResponse(decodedHeaders_)) {
        std::lock_guard lock(lock_);
        initialMessage_ = std::move(decodedPayload_);
        decodedPayload_.clear();
        decodedHeaders_.clear();
        answerWaiters(initialMessage_);
        didProcessInitialMessage_ = true;
        return;
    }
    // Moved into the queue (braces: clang 14 has no parenthesised aggregate initialisation for emplace_back).
    messageBuffer_.push_back(Message{std::move(decodedHeaders_), std::move(decodedPayload_)});
    decodedPayload_.clear();
    decodedHeaders_.clear();
    // Only the feeding task sets the flag, so it reads it without the lock.
    if (!didProcessInitialMessage_) {
        std::lock_guard lock(lock_);
        answerWaiters(std::nullopt);
        didProcessInitialMessage_ = true;
    }
}

std::size_t DefaultMessageDecoder::takeWholeMessage(const std::uint8_t *bytes, std::size_t size) {
    if (size < TAZU_EVENT_STREAM_MESSAGE_MIN_LENGTH) {
        return 0;
    }
    const std::uint32_t totalLength = tazu_read_u32(bytes);
    if (totalLength < TAZU_EVENT_STREAM_MESSAGE_MIN_LENGTH || totalLength > size) {
        return 0;
    }
    // Both checksums and the lengths, then every header, as the streaming decoder checks them.
    tazu_byte_buf buffer = tazu_byte_buf_from_array(bytes, totalLength);
    tazu_event_stream_message message;
    // The streaming decoder's allocator, the process's: processAllocator() would cost a call_once a message.
    if (tazu_event_stream_message_from_buffer(&message, decoder_.alloc, &buffer) != 0) {
        return 0;
    }
    decodedHeaders_.clear();
    decodedHeaders_.reserve(lastHeaderCount_);
    const std::uint8_t *headers = bytes + TAZU_EVENT_STREAM_PRELUDE_LENGTH;
    if (!readHeaderBlock(decodedHeaders_, headers, tazu_event_stream_message_headers_len(&message))) {
        decodedHeaders_.clear();
        return 0;
    }
    const std::uint8_t *payload = tazu_event_stream_message_payload(&message);
    const std::size_t payloadLength = tazu_event_stream_message_payload_len(&message);
    if (payloadLength != 0 && spare_.capacity() >= payloadLength) {
        decodedPayload_.swap(spare_);
    }
    decodedPayload_.assign(payload, payload + payloadLength);
    currentLength_ = totalLength;
    onComplete();
    return totalLength;
}

void DefaultMessageDecoder::onError(std::int32_t code, const char *message) {
    if (debugLogging_) {
        logger_->debug([&] { return "onError: " + std::to_string(code) + ": " + message; }, kFile, "onError", __LINE__);
    }
    error_ = std::make_exception_ptr(EventStreamError::decoding(std::to_string(code) + ": " + message));
}

void DefaultMessageDecoder::answerWaiters(std::optional<Data> answer) {
    // Resuming posts each waiter to its executor, so none runs under the lock.
    for (auto &waiter : waiters_) {
        waiter.resume(answer);
    }
    waiters_.clear();
}

void DefaultMessageDecoder::feed(const Data &data) {
    if (error_) {
        std::rethrow_exception(error_);
    }
    fedBytes_ += data.size();
    if (failure_ != 0) {
        throw runtimekit::CommonRunTimeError(runtimekit::CRTError(failure_));
    }
    if (data.empty()) {
        return;
    }
    debugLogging_ = logger_->logger().admits(platformLevel(LogAgentLevel::debug));
    // Parsed in place: the callbacks see views of |data|. Between messages, a whole one is taken at once; the
    // streaming decoder gets a message cut by the read up to its end (the prelude first, then the rest it gives),
    // everything when debug records are kept.
    const std::uint8_t *at = data.data();
    std::size_t left = data.size();
    std::uint64_t position = fedBytes_ - left;
    while (left != 0) {
        const std::uint64_t unfinished = position - completedBytes_;
        std::size_t step = 0;
        if (!debugLogging_ && unfinished == 0) {
            step = takeWholeMessage(at, left);
        }
        if (step == 0) {
            step = left;
            if (!debugLogging_ && unfinished != 0) {
                const std::uint64_t rest = unfinished < TAZU_EVENT_STREAM_PRELUDE_LENGTH
                                               ? TAZU_EVENT_STREAM_PRELUDE_LENGTH - unfinished
                                               : currentLength_ - unfinished;
                step = static_cast<std::size_t>(std::min<std::uint64_t>(rest, left));
            }
            const tazu_byte_buf bytes = tazu_byte_buf_from_array(at, step);
            if (tazu_event_stream_streaming_decoder_pump(&decoder_, &bytes) != 0) {
                failure_ = runtimekit::CRTError::makeFromLastError().code;
                break;
            }
        }
        at += step;
        left -= step;
        position += step;
    }
    if (callbackFailure_) {
        std::rethrow_exception(std::exchange(callbackFailure_, nullptr));
    }
    if (failure_ != 0) {
        throw runtimekit::CommonRunTimeError(runtimekit::CRTError(failure_));
    }
}

void DefaultMessageDecoder::endOfStream() {
    if (error_) {
        std::rethrow_exception(error_);
    }
    // Any byte of an unfinished message, its prelude included, means the stream was cut.
    if (fedBytes_ != completedBytes_) {
        throw EventStreamError::decoding("Stream ended before message was complete");
    }
}

std::optional<Message> DefaultMessageDecoder::message() {
    if (error_) {
        std::rethrow_exception(error_);
    }
    if (messageBuffer_.empty()) {
        return std::nullopt;
    }
    std::optional<Message> first(std::move(messageBuffer_.front()));
    messageBuffer_.pop_front();
    return first;
}

void DefaultMessageDecoder::reusePayload(Data payload) {
    // One spare, the larger.
    if (payload.capacity() > spare_.capacity()) {
        spare_ = std::move(payload);
    }
}

platform::async::Task<std::optional<Data>> DefaultMessageDecoder::awaitInitialResponse() {
    {
        std::lock_guard lock(lock_);
        if (didProcessInitialMessage_) {
            co_return initialMessage_;
        }
    }
    std::optional<Data> answer = co_await platform::async::withContinuation<std::optional<Data>>(
        [this](platform::async::Continuation<std::optional<Data>> waiter) {
            std::unique_lock lock(lock_);
            if (didProcessInitialMessage_) {
                Data now = initialMessage_;
                lock.unlock();
                waiter.resume(std::move(now));
                return;
            }
            waiters_.push_back(std::move(waiter));
        });
    co_return answer;
}

} // namespace clientruntime::eventstream
