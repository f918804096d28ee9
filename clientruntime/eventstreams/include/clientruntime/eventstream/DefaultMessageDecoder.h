#pragma once

#include "clientruntime/LogAgent.h"
#include "clientruntime/eventstream/MessageDecoder.h"

#include "runtimekit/EventStreamHeader.h"
#include "runtimekit/EventStreamMessageDecoder.h"

#include "platform/async/Continuation.h"
#include "platform/async/Task.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace clientruntime::eventstream {

// Decodes event-stream bytes through the common-runtime decoder: feed() the bytes as they arrive, cut anywhere;
// message() hands out the complete messages in order. An initial-response message (":event-type"
// "initial-response") is set apart for awaitInitialResponse() and never handed out. A decoding failure is final:
// every later call fails with it. The callbacks log at debug level under "DefaultMessageDecoder".
//
// Held by std::shared_ptr. One lock guards the state: feed() holds it while the codec runs, so waiters of
// awaitInitialResponse() may register from any thread while another feeds.
class DefaultMessageDecoder final : public MessageDecoder {
public:
    DefaultMessageDecoder();
    DefaultMessageDecoder(const DefaultMessageDecoder &) = delete;
    DefaultMessageDecoder &operator=(const DefaultMessageDecoder &) = delete;
    ~DefaultMessageDecoder() override;

    // Throws the recorded failure, or the codec's (CommonRunTimeError, also recorded as
    // EventStreamError::decoding "<code>: <message>" when the codec reported it).
    void feed(const Data &data) override;
    // Throws the recorded failure, or EventStreamError::decoding "Stream ended before message was complete" when
    // any byte of an unfinished message has been fed.
    void endOfStream() override;
    std::optional<Message> message() override;
    // The initial response's payload; empty bytes when the first complete message was an ordinary one (none for
    // the waiters that were waiting then). Every waiter gets the answer.
    platform::async::Task<std::optional<Data>> awaitInitialResponse();

private:
    void onPreludeReceived(std::uint32_t totalLength, std::uint32_t headersLength);
    void onHeaderReceived(runtimekit::EventStreamHeader header);
    void onPayloadSegment(std::vector<std::uint8_t> payload, bool isFinal);
    void onComplete();
    void onError(std::int32_t code, const std::string &message);
    // The lock is held.
    void answerWaiters(std::optional<Data> answer);

    std::mutex lock_;
    std::unique_ptr<runtimekit::EventStreamMessageDecoder> decoder_;
    std::deque<Message> messageBuffer_;
    std::exception_ptr error_;
    Data initialMessage_;
    std::vector<platform::async::Continuation<std::optional<Data>>> waiters_;
    bool didProcessInitialMessage_ = false;
    Data decodedPayload_;
    std::vector<runtimekit::EventStreamHeader> decodedHeaders_;
    // Bytes fed and bytes of the messages completed: the difference is the unfinished message's.
    std::uint64_t fedBytes_ = 0;
    std::uint64_t completedBytes_ = 0;
    std::uint32_t currentLength_ = 0;
    std::uint32_t currentPayloadLength_ = 0;
    std::shared_ptr<LogAgent> logger_;
};

} // namespace clientruntime::eventstream
