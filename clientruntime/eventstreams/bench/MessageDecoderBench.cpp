// The decoder stream against the C runtime's streaming decoder alone, timed in turns so that the ratio ("ratio":
// ours over the peer's time) comes from one run: 64 messages of 100 B or 64 KiB payloads read as events through
// DefaultMessageDecoderStream from a body that hands them over 16 KiB a read, against
// tazu_event_stream_streaming_decoder_pump fed the same pieces with callbacks that only count.
#include "clientruntime/BufferedStream.h"
#include "clientruntime/eventstream/DefaultMessageDecoder.h"
#include "clientruntime/eventstream/DefaultMessageDecoderStream.h"
#include "clientruntime/eventstream/DefaultMessageEncoder.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CommonRuntimeKit.h"

#include "InTurns.h"

#include "platform/async/SyncWait.h"

#include <tazu/event-stream/streaming_decoder.h>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace clientruntime::eventstream {
namespace {

Data messageStream(std::size_t payload) {
    Data stream;
    for (int i = 0; i < 64; ++i) {
        const Message message{
            {{":message-type", HeaderValue(std::string("event"))},
             {":event-type", HeaderValue(std::string("chunk"))},
             {"sequence", HeaderValue(std::int64_t{i})}},
            Data(payload, static_cast<std::uint8_t>(i))};
        const Data encoded = DefaultMessageEncoder().encode(message);
        stream.insert(stream.end(), encoded.begin(), encoded.end());
    }
    return stream;
}

constexpr std::size_t kPiece = 16 * 1024;

void BM_DecoderStream_AgainstTheCDecoder(benchmark::State &state) {
    runtimekit::CommonRuntimeKit::initialize();
    const Data stream = messageStream(static_cast<std::size_t>(state.range(0)));
    std::size_t oursEvents = 0;
    std::size_t peerMessages = 0;
    runtimekit::inTurns(
        state,
        [&] {
            auto body = std::make_shared<BufferedStream>();
            for (std::size_t at = 0; at < stream.size(); at += kPiece) {
                body->write(Data(
                    stream.begin() + static_cast<std::ptrdiff_t>(at),
                    stream.begin() + static_cast<std::ptrdiff_t>(std::min(at + kPiece, stream.size()))));
            }
            body->close();
            DefaultMessageDecoderStream<std::size_t> events{
                body, std::make_shared<DefaultMessageDecoder>(), [](const Message &m) { return m.payload.size(); }};
            auto iterator = events.makeAsyncIterator();
            while (platform::async::syncWait(iterator.next())) {
                ++oursEvents;
            }
        },
        [&] {
            tazu_event_stream_streaming_decoder_options options{};
            options.on_payload_segment = [](tazu_event_stream_streaming_decoder *, tazu_byte_buf *, int8_t, void *) {};
            options.on_prelude =
                [](tazu_event_stream_streaming_decoder *, tazu_event_stream_message_prelude *, void *) {};
            options.on_header = [](tazu_event_stream_streaming_decoder *,
                                   tazu_event_stream_message_prelude *,
                                   tazu_event_stream_header_value_pair *,
                                   void *) {};
            options.on_complete = [](tazu_event_stream_streaming_decoder *, uint32_t, void *userData) {
                ++*static_cast<std::size_t *>(userData);
            };
            options.on_error = [](tazu_event_stream_streaming_decoder *,
                                  tazu_event_stream_message_prelude *,
                                  int,
                                  const char *,
                                  void *) {};
            options.user_data = &peerMessages;
            tazu_event_stream_streaming_decoder decoder;
            tazu_event_stream_streaming_decoder_init_from_options(&decoder, runtimekit::processAllocator(), &options);
            for (std::size_t at = 0; at < stream.size(); at += kPiece) {
                tazu_byte_buf piece =
                    tazu_byte_buf_from_array(stream.data() + at, std::min(kPiece, stream.size() - at));
                tazu_event_stream_streaming_decoder_pump(&decoder, &piece);
            }
            tazu_event_stream_streaming_decoder_clean_up(&decoder);
        });
    if (oursEvents != peerMessages) {
        state.SkipWithError("the decoders read different counts of messages");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()) * 2);
}
BENCHMARK(BM_DecoderStream_AgainstTheCDecoder)->Arg(100)->Arg(64 * 1024);

} // namespace
} // namespace clientruntime::eventstream
