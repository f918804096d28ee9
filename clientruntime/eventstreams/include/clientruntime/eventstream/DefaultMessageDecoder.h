#pragma once

#include "clientruntime/StandardLogAgent.h"
#include "clientruntime/eventstream/MessageDecoder.h"

#include "platform/async/Continuation.h"
#include "platform/async/Task.h"

#include <tazu/event-stream/streaming_decoder.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace clientruntime::eventstream {

// Decodes event-stream bytes through the C runtime's streaming decoder: feed() the bytes as they arrive, cut anywhere;
// message() hands out the complete messages in order. An initial-response message (":event-type"
// "initial-response") is set apart for awaitInitialResponse() and never handed out. A decoding failure is final:
// every later call fails with it. The callbacks log at debug level under "DefaultMessageDecoder".
//
// Held by std::shared_ptr. feed(), endOfStream(), message() and reusePayload() belong to one task at a time (the
// stream's reader) and take no lock; a lock guards only the initial response and its waiters, so
// awaitInitialResponse() may be called from any thread while another feeds.
//
// The C decoder's callbacks build the message in place: headers straight into their final form (a header block that
// lies whole in the fed bytes read at once, with the checks the C decoder makes field by field, and checksummed by it
// in one run; one it would refuse goes field by field, so that it reports the failure), payload segments
// copied once from the fed bytes into the payload (no segment of its own, no conversion step), and the debug
// records built only when the level admits them, which is read once a feed. A payload given back through
// reusePayload() (the decoder stream gives each back once its event is made) lends its storage, still in cache, to
// a later one: the C decoder then copies the payload into it in the pass that checksums it; a payload of 4 KiB or
// more with no such storage gets new room, filled the same way. A message that lies whole in the fed bytes after the
// end of the previous one is checked at once instead (its checksum in two runs, by the C runtime's
// tazu_event_stream_message_from_buffer, rather than one a field), unless debug records are kept; that accepts
// exactly what the streaming decoder accepts, and any message it refuses goes through the streaming decoder, which
// reports it.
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
    // Keeps the larger of |payload| and the one kept before, for the next payload that fits.
    void reusePayload(Data payload) override;
    // The initial response's payload; empty bytes when the first complete message was an ordinary one (none for
    // the waiters that were waiting then). Every waiter gets the answer.
    platform::async::Task<std::optional<Data>> awaitInitialResponse();

private:
    static void onPayload(tazu_event_stream_streaming_decoder *, tazu_byte_buf *payload, std::int8_t isFinal, void *);
    static void onPrelude(tazu_event_stream_streaming_decoder *, tazu_event_stream_message_prelude *prelude, void *);
    static void onHeader(
        tazu_event_stream_streaming_decoder *,
        tazu_event_stream_message_prelude *,
        tazu_event_stream_header_value_pair *header,
        void *);
    static bool onHeaderBlock(
        tazu_event_stream_streaming_decoder *, tazu_event_stream_message_prelude *, const tazu_byte_buf *block, void *);
    static std::uint8_t *onPayloadDestination(tazu_event_stream_streaming_decoder *, std::size_t length, void *);
    static void onMessageComplete(tazu_event_stream_streaming_decoder *, std::uint32_t crc, void *);
    static void onDecodeError(
        tazu_event_stream_streaming_decoder *,
        tazu_event_stream_message_prelude *,
        int code,
        const char *message,
        void *);
    // Runs one callback, keeping its exception for feed() to throw.
    template <typename Call> static void run(void *userData, Call &&call);

    void onPreludeReceived(std::uint32_t totalLength, std::uint32_t headersLength);
    void onHeaderReceived(tazu_event_stream_header_value_pair &header);
    // A header block whole in the fed bytes, read at once with the streaming decoder's checks: false, nothing kept,
    // when one fails (the streaming decoder then reads it header by header and reports the failure) or while debug
    // records are kept.
    bool takeHeaderBlock(const std::uint8_t *block, std::size_t size);
    void onPayloadSegment(const tazu_byte_buf &payload, bool isFinal);
    // Room for the whole payload, which the C decoder fills as it checksums it: spare storage, or new for a large
    // payload; none for a small one without spare storage.
    std::uint8_t *payloadRoom(std::size_t length);
    void onComplete();
    void onError(std::int32_t code, const char *message);
    // The bytes of the message at |bytes| when it lies whole in them and is sound, the message queued as onComplete()
    // queues it; 0 otherwise, nothing done.
    std::size_t takeWholeMessage(const std::uint8_t *bytes, std::size_t size);
    // The lock is held.
    void answerWaiters(std::optional<Data> answer);

    // Guards initialMessage_, waiters_ and the writes of didProcessInitialMessage_.
    std::mutex lock_;
    tazu_event_stream_streaming_decoder decoder_{};
    // The C decoder's failure code, final once set; a callback's exception until feed() throws it.
    int failure_ = 0;
    std::exception_ptr callbackFailure_;
    std::deque<Message> messageBuffer_;
    std::exception_ptr error_;
    Data initialMessage_;
    std::vector<platform::async::Continuation<std::optional<Data>>> waiters_;
    bool didProcessInitialMessage_ = false;
    Data decodedPayload_;
    // A payload given back, whose storage the next payload takes.
    Data spare_;
    // Whether the C decoder copies the current payload into decodedPayload_ itself.
    bool payloadInRoom_ = false;
    std::vector<Header> decodedHeaders_;
    // The last message's header count: room made for the next one's headers at once.
    std::size_t lastHeaderCount_ = 0;
    // Bytes fed and bytes of the messages completed: the difference is the unfinished message's.
    std::uint64_t fedBytes_ = 0;
    std::uint64_t completedBytes_ = 0;
    std::uint32_t currentLength_ = 0;
    std::uint32_t currentPayloadLength_ = 0;
    std::shared_ptr<StandardLogAgent> logger_;
    // Whether the logger admits debug records, read when a feed starts.
    bool debugLogging_ = false;
};

} // namespace clientruntime::eventstream
