// Streaming-decoder throughput over whole messages, against the floor of the work: zlib's CRC-32 over the same bytes.
// The counter "x_zlib_crc32" is decode time divided by zlib time, both measured in the same run.
#include <tazu/event-stream/event_stream.h>
#include <tazu/event-stream/streaming_decoder.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Encodes one message up front, pumps it through a single reused decoder once per benchmark
// iteration, then runs zlib over the same bytes for the same number of rounds. The decoder's
// callbacks share a Sink, reached through the user data pointer, that tallies what was delivered.
// The library is initialised before the message is built and cleaned up only after the decoder.
std::vector<uint8_t> makeMessage(size_t payloadSize) {
    tazu_array_list headers;
    tazu_event_stream_headers_list_init(&headers, tazu_default_allocator());
    // The final 0 means the list refers to the value instead of copying it, which is fine for
    // string literals because they outlive the list.
    tazu_event_stream_add_string_header(&headers, ":event-type", 11, "chunk", 5, 0);
    tazu_event_stream_add_string_header(&headers, ":content-type", 13, "application/octet-stream", 24, 0);
    tazu_event_stream_add_timestamp_header(&headers, ":date", 5, 1700000000000LL);
    std::vector<uint8_t> payload(payloadSize);
    // A fixed nonzero seed for a 32-bit xorshift gives the same payload bytes on each run; from a
    // zero state it would produce only zeros.
    uint32_t x = 2463534242u;
    for (auto &b : payload) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    tazu_byte_buf body = tazu_byte_buf_from_array(payload.data(), payload.size());
    tazu_event_stream_message message;
    tazu_event_stream_message_init(&message, tazu_default_allocator(), &headers, &body);
    const uint8_t *bytes = tazu_event_stream_message_buffer(&message);
    // Copied out because cleaning up the message frees the buffer that bytes points into. The
    // three headers take 20 + 41 + 15 = 76 bytes and the framing 16, so a 1024-byte payload gives
    // 1116 bytes.
    std::vector<uint8_t> out(bytes, bytes + tazu_event_stream_message_total_length(&message));
    tazu_event_stream_message_clean_up(&message);
    tazu_event_stream_headers_list_cleanup(&headers);
    return out;
}

struct Sink {
    size_t payloadBytes = 0;
    size_t messages = 0;
};

void BM_StreamingDecoder(benchmark::State &state) {
    tazu_event_stream_library_init(tazu_default_allocator());
    std::vector<uint8_t> message = makeMessage(static_cast<size_t>(state.range(0)));
    Sink sink;
    // Value-initialised, so callbacks not set below, such as on_header_block, stay null.
    tazu_event_stream_streaming_decoder_options options{};
    options.on_payload_segment = [](tazu_event_stream_streaming_decoder *, tazu_byte_buf *payload, int8_t, void *ud) {
        static_cast<Sink *>(ud)->payloadBytes += payload->len;
    };
    options.on_prelude = [](tazu_event_stream_streaming_decoder *, tazu_event_stream_message_prelude *, void *) {};
    options.on_header = [](tazu_event_stream_streaming_decoder *,
                           tazu_event_stream_message_prelude *,
                           tazu_event_stream_header_value_pair *,
                           void *) {};
    options.on_complete = [](tazu_event_stream_streaming_decoder *, uint32_t, void *ud) {
        static_cast<Sink *>(ud)->messages++;
    };
    options.on_error =
        [](tazu_event_stream_streaming_decoder *, tazu_event_stream_message_prelude *, int, const char *, void *) {};
    options.user_data = &sink;
    tazu_event_stream_streaming_decoder decoder;
    tazu_event_stream_streaming_decoder_init_from_options(&decoder, tazu_default_allocator(), &options);
    tazu_byte_buf data = tazu_byte_buf_from_array(message.data(), message.size());

    auto decodeStart = std::chrono::steady_clock::now();
    // Each pass feeds one whole message, so the next pass starts at a message boundary.
    for (auto _ : state) {
        if (tazu_event_stream_streaming_decoder_pump(&decoder, &data) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
    }
    double decodeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - decodeStart).count();

    // Runs after the benchmark loop, so this time stays out of the reported iteration time.
    uLong crc = 0;
    auto crcStart = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < state.iterations(); ++i) {
        crc = crc32(0, message.data(), static_cast<uInt>(message.size()));
        // Keeps the compiler from dropping the otherwise unused checksum.
        benchmark::DoNotOptimize(crc);
    }
    double crcSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - crcStart).count();

    // Counts whole encoded messages, headers and framing included.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
    state.counters["x_zlib_crc32"] = crcSeconds > 0 ? decodeSeconds / crcSeconds : 0;
    state.counters["messages"] = static_cast<double>(sink.messages);
    tazu_event_stream_streaming_decoder_clean_up(&decoder);
    tazu_event_stream_library_clean_up();
}

// The 92 bytes around the payload are about 8% of the smaller message and negligible in the 1 MiB
// one.
BENCHMARK(BM_StreamingDecoder)->Arg(1024)->Arg(1 << 20);

} // namespace
