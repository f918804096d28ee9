#include "clientruntime/eventstream/DefaultMessageDecoder.h"

#include "clientruntime/StandardLogAgent.h"
#include "clientruntime/eventstream/EventStreamError.h"
#include "clientruntime/eventstream/HeaderConversion.h"

#include <algorithm>
#include <variant>

namespace clientruntime::eventstream {

namespace {

constexpr std::string_view kFile = "ClientRuntime/DefaultMessageDecoder";

bool isInitialResponse(const std::vector<Header> &headers) {
    return std::any_of(headers.begin(), headers.end(), [](const Header &header) {
        const auto *text = std::get_if<std::string>(&header.value);
        return text != nullptr && header.name == ":event-type" && *text == "initial-response";
    });
}

} // namespace

DefaultMessageDecoder::DefaultMessageDecoder() : logger_(std::make_shared<StandardLogAgent>("DefaultMessageDecoder")) {
    decoder_ = std::make_unique<runtimekit::EventStreamMessageDecoder>(
        [this](std::vector<std::uint8_t> payload, bool isFinal) { onPayloadSegment(std::move(payload), isFinal); },
        [this](std::uint32_t totalLength, std::uint32_t headersLength) {
            onPreludeReceived(totalLength, headersLength);
        },
        [this](runtimekit::EventStreamHeader header) { onHeaderReceived(std::move(header)); },
        [this] { onComplete(); },
        [this](std::int32_t code, std::string message) { onError(code, message); });
}

DefaultMessageDecoder::~DefaultMessageDecoder() = default;

void DefaultMessageDecoder::onPreludeReceived(std::uint32_t totalLength, std::uint32_t headersLength) {
    logger_->debug(
        [&] {
            return "onPreludeReceived: totalLength: " + std::to_string(totalLength) +
                   ", headersLength: " + std::to_string(headersLength);
        },
        kFile,
        "onPreludeReceived",
        __LINE__);
    currentLength_ = totalLength;
    // The prelude (12 bytes) and the message's checksum (4) around the headers and the payload.
    currentPayloadLength_ = totalLength >= headersLength + 16 ? totalLength - headersLength - 16 : 0;
    decodedPayload_.clear();
    decodedHeaders_.clear();
}

void DefaultMessageDecoder::onHeaderReceived(runtimekit::EventStreamHeader header) {
    logger_->debug(
        [&] { return "onHeaderReceived: " + header.name + ": " + describe(header.value); },
        kFile,
        "onHeaderReceived",
        __LINE__);
    decodedHeaders_.push_back(std::move(header));
}

void DefaultMessageDecoder::onPayloadSegment(std::vector<std::uint8_t> payload, bool isFinal) {
    logger_->debug(
        [&] {
            return "onPayloadSegment: " + std::to_string(payload.size()) +
                   " bytes, finalSegment: " + (isFinal ? "true" : "false");
        },
        kFile,
        "onPayloadSegment",
        __LINE__);
    // A payload that arrived whole is taken over rather than copied again; one in segments is gathered into
    // room for all of it.
    if (decodedPayload_.empty() && isFinal) {
        decodedPayload_ = std::move(payload);
        return;
    }
    if (decodedPayload_.empty()) {
        decodedPayload_.reserve(currentPayloadLength_);
    }
    decodedPayload_.insert(decodedPayload_.end(), payload.begin(), payload.end());
}

void DefaultMessageDecoder::onComplete() {
    logger_->debug("onComplete", kFile, "onComplete", __LINE__);
    Message message{fromRuntimeHeaders(std::move(decodedHeaders_)), std::move(decodedPayload_)};
    decodedPayload_.clear();
    decodedHeaders_.clear();
    completedBytes_ += currentLength_;
    currentLength_ = 0;
    if (isInitialResponse(message.headers)) {
        initialMessage_ = std::move(message.payload);
        answerWaiters(initialMessage_);
        didProcessInitialMessage_ = true;
        return;
    }
    messageBuffer_.push_back(std::move(message));
    if (!didProcessInitialMessage_) {
        answerWaiters(std::nullopt);
        didProcessInitialMessage_ = true;
    }
}

void DefaultMessageDecoder::onError(std::int32_t code, const std::string &message) {
    logger_->debug([&] { return "onError: " + std::to_string(code) + ": " + message; }, kFile, "onError", __LINE__);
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
    std::lock_guard lock(lock_);
    if (error_) {
        std::rethrow_exception(error_);
    }
    fedBytes_ += data.size();
    decoder_->decode(data);
}

void DefaultMessageDecoder::endOfStream() {
    std::lock_guard lock(lock_);
    if (error_) {
        std::rethrow_exception(error_);
    }
    // Any byte of an unfinished message, its prelude included, means the stream was cut.
    if (fedBytes_ != completedBytes_) {
        throw EventStreamError::decoding("Stream ended before message was complete");
    }
}

std::optional<Message> DefaultMessageDecoder::message() {
    std::lock_guard lock(lock_);
    if (error_) {
        std::rethrow_exception(error_);
    }
    if (messageBuffer_.empty()) {
        return std::nullopt;
    }
    Message first = std::move(messageBuffer_.front());
    messageBuffer_.pop_front();
    return first;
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
