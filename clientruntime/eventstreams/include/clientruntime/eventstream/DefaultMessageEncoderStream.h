#pragma once

#include "clientruntime/Stream.h"
#include "clientruntime/eventstream/AsyncThrowingStream.h"
#include "clientruntime/eventstream/MessageEncoder.h"
#include "clientruntime/eventstream/MessageEncoderStream.h"
#include "clientruntime/eventstream/MessageSigner.h"

#include "platform/async/Task.h"
#include "platform/logging/LoggingSystem.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace clientruntime::eventstream {

// The request body of an operation whose input is a stream of events: each event marshalled into a message,
// signed and framed, after the signed initial request when there is one and before a signed empty message that
// closes the stream. Read with readAsync() and readToEndAsync() only, one read at a time (the synchronous reads
// and write() stop the program); not seekable, its length never known. Held by std::shared_ptr.
template <typename EventType> class DefaultMessageEncoderStream final : public Stream {
public:
    using Event = EventType;
    using MarshalClosure = std::function<Message(const Event &)>;

    // One framed message a call, then none for ever. Failures of the source, the marshalling, the signer and the
    // encoder pass on; a failed closing message is tried again by the next call.
    class AsyncIterator {
    public:
        platform::async::Task<std::optional<Data>> next() {
            if (initialRequestMessage && !sentInitialRequest) {
                sentInitialRequest = true;
                Message signedMessage = co_await messageSigner->sign(*initialRequestMessage);
                co_return messageEncoder->encode(signedMessage);
            }
            std::optional<Event> event = co_await stream.next();
            if (event) {
                Message signedMessage = co_await messageSigner->sign(marshalClosure(*event));
                co_return messageEncoder->encode(signedMessage);
            }
            if (lastMessageSent) {
                co_return std::nullopt;
            }
            Message closing = co_await messageSigner->signEmpty();
            Data bytes = messageEncoder->encode(closing);
            lastMessageSent = true;
            co_return bytes;
        }

        AsyncThrowingStream<Event> stream;
        std::shared_ptr<MessageEncoder> messageEncoder;
        std::shared_ptr<MessageSigner> messageSigner;
        MarshalClosure marshalClosure;
        std::optional<Message> initialRequestMessage;
        bool lastMessageSent = false;
        bool sentInitialRequest = false;
    };

    DefaultMessageEncoderStream(
        AsyncThrowingStream<Event> stream,
        std::shared_ptr<MessageEncoder> messageEncoder,
        MarshalClosure marshalClosure,
        std::shared_ptr<MessageSigner> messageSigner,
        std::optional<Message> initialRequestMessage = std::nullopt)
        : stream_(std::move(stream)), messageEncoder_(std::move(messageEncoder)),
          messageSigner_(std::move(messageSigner)), marshalClosure_(std::move(marshalClosure)),
          initialRequestMessage_(std::move(initialRequestMessage)), readAsyncIterator_(makeAsyncIterator()) {}

    // A new iterator over the same source, which has one consumer: not to be used beside the reads.
    [[nodiscard]] AsyncIterator makeAsyncIterator() const {
        return AsyncIterator{stream_, messageEncoder_, messageSigner_, marshalClosure_, initialRequestMessage_};
    }

    [[nodiscard]] std::int64_t position() const override { return position_; }
    void setPosition(std::int64_t position) { position_ = position; }
    [[nodiscard]] std::optional<std::int64_t> length() const override { return length_; }
    void setLength(std::optional<std::int64_t> length) { length_ = length; }
    [[nodiscard]] bool isEmpty() const override { return isEmpty_; }
    void setIsEmpty(bool isEmpty) { isEmpty_ = isEmpty; }
    [[nodiscard]] bool isSeekable() const override { return isSeekable_; }
    void setIsSeekable(bool isSeekable) { isSeekable_ = isSeekable; }
    // The part of a framed message that did not fit into an earlier read.
    [[nodiscard]] const Data &buffer() const { return buffer_; }

    // Up to |upToCount| bytes of the framed output, waiting for further events until the count is met or the
    // output is complete; none when nothing is left (and for a count of 0). A failure hands out nothing: the bytes
    // gathered in the call go back to the front of the buffer, the position with them, for the next read.
    platform::async::Task<std::optional<Data>> readAsync(std::size_t upToCount) override {
        Data result;
        std::size_t want = upToCount;
        take(buffer_, want, result);
        try {
            while (want > 0 && readAsyncIterator_) {
                std::optional<Data> message = co_await readAsyncIterator_->next();
                if (!message) {
                    break;
                }
                take(*message, want, result);
                buffer_.insert(buffer_.end(), message->begin(), message->end());
            }
        } catch (...) {
            giveBack(std::move(result));
            throw;
        }
        if (result.empty()) {
            co_return std::nullopt;
        }
        co_return result;
    }

    // All the output that is left (empty when nothing was); a failure gives back what was gathered, as above.
    platform::async::Task<std::optional<Data>> readToEndAsync() override {
        Data all;
        try {
            for (;;) {
                std::optional<Data> piece =
                    co_await readAsync(static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()));
                if (!piece) {
                    break;
                }
                all.insert(all.end(), piece->begin(), piece->end());
            }
        } catch (...) {
            giveBack(std::move(all));
            throw;
        }
        co_return all;
    }

    std::optional<Data> read(std::size_t) override {
        platform::logging::fatalError("read(upToCount:) is not supported by AsyncStream backed streams");
    }
    std::optional<Data> readToEnd() override {
        platform::logging::fatalError("readToEnd() is not supported by AsyncStream backed streams");
    }
    void write(const Data &) override {
        platform::logging::fatalError("write(contentsOf:) is not supported by AsyncStream backed streams");
    }
    void close() override {}
    void closeWithError(std::exception_ptr) override {}

private:
    // Moves the first bytes of |from| (as many as |want| allows) to the end of |to|, counting them handed out.
    void take(Data &from, std::size_t &want, Data &to) {
        const std::size_t count = std::min(from.size(), want);
        to.insert(to.end(), from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count));
        from.erase(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count));
        position_ += static_cast<std::int64_t>(count);
        want -= count;
    }
    void giveBack(Data bytes) {
        position_ -= static_cast<std::int64_t>(bytes.size());
        bytes.insert(bytes.end(), buffer_.begin(), buffer_.end());
        buffer_ = std::move(bytes);
    }

    AsyncThrowingStream<Event> stream_;
    std::shared_ptr<MessageEncoder> messageEncoder_;
    std::shared_ptr<MessageSigner> messageSigner_;
    MarshalClosure marshalClosure_;
    std::optional<Message> initialRequestMessage_;
    std::optional<AsyncIterator> readAsyncIterator_;
    std::int64_t position_ = 0;
    std::optional<std::int64_t> length_;
    bool isEmpty_ = false;
    bool isSeekable_ = false;
    Data buffer_;
};

static_assert(MessageEncoderStream<DefaultMessageEncoderStream<Message>>);

} // namespace clientruntime::eventstream
