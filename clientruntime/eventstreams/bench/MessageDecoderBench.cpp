// The decoder stream against the C runtime's streaming decoder alone, timed in turns so that the ratio ("ratio":
// ours over the peer's throughput, above 1 ours faster) comes from one run: 64 messages of 100 B or 64 KiB payloads
// read as events through DefaultMessageDecoderStream, all of them in one task as a consumer awaits them, from a
// body that hands them over 16 KiB a read (cut before the turn starts: the bytes were received already, as the
// peer's are), against tazu_event_stream_streaming_decoder_pump fed the same pieces with callbacks that only count.
#include "clientruntime/ReadableStream.h"
#include "clientruntime/eventstream/DefaultMessageDecoder.h"
#include "clientruntime/eventstream/DefaultMessageDecoderStream.h"
#include "clientruntime/eventstream/DefaultMessageEncoder.h"

#include "runtimekit/Allocator.h"
#include "runtimekit/CommonRuntimeKit.h"

#include "platform/async/SyncWait.h"

#include <tazu/event-stream/streaming_decoder.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>

namespace clientruntime::eventstream {
namespace {

// Builds one encoded byte stream up front and has two decoders read it whole in each benchmark
// iteration. The messages are framed back to back with nothing between them, so piece boundaries
// fall wherever the piece size puts them, inside a message as well. One side pulls its pieces
// through a body and an awaited iterator, the other is pumped in a plain loop, and both add to
// counters that are compared once the loop is over.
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

// Both sides cut the stream by this one value; different cuts would give the decoders different
// work. A 64 KiB payload spans at least four pieces, so its message is put together over several
// feeds.
constexpr std::size_t kPiece = 16 * 1024;

// A received body: one piece a read, handed over as it is.
class PiecesBody final : public ReadableStream {
public:
    explicit PiecesBody(std::deque<Data> pieces) : pieces_(std::move(pieces)) {}
    [[nodiscard]] std::int64_t position() const override { return position_; }
    [[nodiscard]] std::optional<std::int64_t> length() const override { return std::nullopt; }
    [[nodiscard]] bool isEmpty() const override { return pieces_.empty(); }
    [[nodiscard]] bool isSeekable() const override { return false; }
    // The requested count is ignored, as the decoder stream asks for as much as there is. Each
    // piece is moved out, not copied, so a body can be read only once; the empty optional after
    // the last piece is what makes the iterator end the stream.
    std::optional<Data> read(std::size_t) override {
        if (pieces_.empty()) {
            return std::nullopt;
        }
        Data piece = std::move(pieces_.front());
        pieces_.pop_front();
        position_ += static_cast<std::int64_t>(piece.size());
        return piece;
    }
    // Finishes without suspending, so the time measured holds no waiting for input.
    platform::async::Task<std::optional<Data>> readAsync(std::size_t upToCount) override { co_return read(upToCount); }
    std::optional<Data> readToEnd() override { return std::nullopt; }
    platform::async::Task<std::optional<Data>> readToEndAsync() override { co_return std::nullopt; }
    void seek(std::int64_t) override {}

private:
    std::deque<Data> pieces_;
    std::int64_t position_ = 0;
};

void BM_DecoderStream_AgainstTheCDecoder(benchmark::State &state) {
    runtimekit::CommonRuntimeKit::initialize();
    const Data stream = messageStream(static_cast<std::size_t>(state.range(0)));
    std::size_t oursEvents = 0;
    std::size_t peerMessages = 0;
    // The coroutine uses the closure's captured references while it runs, so the closure must
    // outlive the task; the body is a by-value parameter and lives in the coroutine itself.
    const auto readAll = [&](std::shared_ptr<ReadableStream> body) -> platform::async::Task<void> {
        DefaultMessageDecoderStream<std::size_t> events{
            std::move(body), std::make_shared<DefaultMessageDecoder>(), [](const Message &m) {
                return m.payload.size();
            }};
        auto iterator = events.makeAsyncIterator();
        // Tests whether an event is present, not its value: a payload size of 0 would still count
        // and the loop would go on.
        while (co_await iterator.next()) {
            ++oursEvents;
        }
    };
    const auto peer = [&] {
        tazu_event_stream_streaming_decoder_options options{};
        options.on_payload_segment = [](tazu_event_stream_streaming_decoder *, tazu_byte_buf *, int8_t, void *) {};
        options.on_prelude = [](tazu_event_stream_streaming_decoder *, tazu_event_stream_message_prelude *, void *) {};
        options.on_header = [](tazu_event_stream_streaming_decoder *,
                               tazu_event_stream_message_prelude *,
                               tazu_event_stream_header_value_pair *,
                               void *) {};
        // The callbacks are plain function pointers and cannot capture, so the counter arrives
        // through user_data.
        options.on_complete = [](tazu_event_stream_streaming_decoder *, uint32_t, void *userData) {
            ++*static_cast<std::size_t *>(userData);
        };
        options.on_error =
            [](tazu_event_stream_streaming_decoder *, tazu_event_stream_message_prelude *, int, const char *, void *) {
            };
        options.user_data = &peerMessages;
        tazu_event_stream_streaming_decoder decoder;
        tazu_event_stream_streaming_decoder_init_from_options(&decoder, runtimekit::processAllocator(), &options);
        for (std::size_t at = 0; at < stream.size(); at += kPiece) {
            // Wraps the stream's bytes in place; the minimum keeps the last piece within the
            // stream.
            tazu_byte_buf piece = tazu_byte_buf_from_array(stream.data() + at, std::min(kPiece, stream.size() - at));
            tazu_event_stream_streaming_decoder_pump(&decoder, &piece);
        }
        tazu_event_stream_streaming_decoder_clean_up(&decoder);
    };
    using Clock = std::chrono::steady_clock;
    // Kept apart from the benchmark's own time, which covers both sides together and could not
    // give a ratio.
    Clock::duration oursTime{};
    Clock::duration peerTime{};
    for (auto _ : state) {
        // Reading empties the body, so every iteration needs a new one, and copying its pieces
        // stays out of the time.
        state.PauseTiming();
        std::deque<Data> pieces;
        for (std::size_t at = 0; at < stream.size(); at += kPiece) {
            // A stream of 20000 bytes would give pieces of 16384 and 3616.
            pieces.emplace_back(
                stream.begin() + static_cast<std::ptrdiff_t>(at),
                stream.begin() + static_cast<std::ptrdiff_t>(std::min(at + kPiece, stream.size())));
        }
        auto body = std::make_shared<PiecesBody>(std::move(pieces));
        state.ResumeTiming();
        // Each side's interval includes setting up and tearing down its own decoder.
        const auto t0 = Clock::now();
        platform::async::syncWait(readAll(std::move(body)));
        const auto t1 = Clock::now();
        peer();
        const auto t2 = Clock::now();
        oursTime += t1 - t0;
        peerTime += t2 - t1;
    }
    // Turns the totals into averages for one pass over the whole stream, not for one message.
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(oursTime).count() / n;
    state.counters["peer_us"] = std::chrono::duration<double, std::micro>(peerTime).count() / n;
    // With 300 us for the peer and 200 us for ours the ratio is 1.5; a zero time gives 0 instead
    // of a division by zero.
    state.counters["ratio"] =
        oursTime.count() > 0 ? static_cast<double>(peerTime.count()) / static_cast<double>(oursTime.count()) : 0;
    // Both counters run over all iterations, so a message missed by one side alone in a single
    // pass is enough to fail the run.
    if (oursEvents != peerMessages) {
        state.SkipWithError("the decoders read different counts of messages");
    }
    // Doubled because each iteration reads the stream twice, once a side; the reported rate is
    // therefore the two combined.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()) * 2);
}
BENCHMARK(BM_DecoderStream_AgainstTheCDecoder)->Arg(100)->Arg(64 * 1024);

} // namespace
} // namespace clientruntime::eventstream
