// The websocket frame codec on 16 MiB binary payloads, against memcpy of the same bytes in the same run.
// BM_WebsocketCodecVersusMemcpy encodes one masked frame through 16 KiB output buffers (the payload callback copies
// into each buffer, the encoder masks it there) and decodes the result in 16 KiB pieces (unmasked in place), and
// reports each time divided by memcpy's time for the 16 MiB ("encode_ratio", "decode_ratio": 1 is memcpy's speed,
// above 1 slower). It also encodes the frame with its payload given whole, masked while it is copied, as the
// websocket does for a payload it is handed ("masking_vs_memcpy": memcpy's time / that time, above 1 faster than
// memcpy). "ratio" is the masking encoder fed by the callback against the callback's copies alone into the same
// 16 KiB buffers (their time / the encoder's, above 1 faster): what masking adds to the copy. Machines here are
// shared, so the ratios are the figures to read.
#include "private/websocket_decoder.h"
#include "private/websocket_encoder.h"

#include <tazu/http/http.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kPayload = 16 * 1024 * 1024;
constexpr size_t kPiece = 16 * 1024;

struct Source {
    const uint8_t *data;
    size_t at;
};

int streamPayload(tazu_byte_buf *out, void *ud) {
    auto *source = static_cast<Source *>(ud);
    size_t n = std::min(out->capacity - out->len, kPayload - source->at);
    std::memcpy(out->buffer + out->len, source->data + source->at, n);
    out->len += n;
    source->at += n;
    return 0;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_WebsocketCodecVersusMemcpy(benchmark::State &state) {
    tazu_http_library_init(tazu_default_allocator());
    std::vector<uint8_t> payload(kPayload);
    for (size_t i = 0; i < kPayload; ++i)
        payload[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    std::vector<uint8_t> copy(kPayload);
    std::vector<uint8_t> wire(kPayload + 14);
    std::vector<uint8_t> wholeWire(kPayload + 14);
    std::vector<uint8_t> piecesWire(kPayload + 14);
    double memcpyTime = 0, piecesTime = 0, encodeTime = 0, decodeTime = 0, wholeTime = 0;
    size_t sink = 0;

    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), payload.data(), kPayload);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        memcpyTime += seconds(start);

        // The payload callback's own work: its copies into 16 KiB buffers of a wire of their own (as far from the
        // caches as the encoder's), with nothing masked.
        Source copied{payload.data(), 0};
        start = std::chrono::steady_clock::now();
        for (size_t at = 14; copied.at < kPayload; at += kPiece) {
            tazu_byte_buf out =
                tazu_byte_buf_from_empty_array(piecesWire.data() + at, std::min(kPiece, piecesWire.size() - at));
            streamPayload(&out, &copied);
        }
        benchmark::DoNotOptimize(piecesWire.data());
        benchmark::ClobberMemory();
        piecesTime += seconds(start);

        // Encode into 16 KiB buffers laid end to end in |wire|, as a channel hands out its messages.
        Source source{payload.data(), 0};
        tazu_websocket_encoder encoder;
        tazu_websocket_encoder_init(&encoder, streamPayload, &source);
        tazu_websocket_frame frame{};
        frame.fin = true;
        frame.opcode = TAZU_WEBSOCKET_OPCODE_BINARY;
        frame.masked = true;
        frame.payload_length = kPayload;
        std::memcpy(frame.masking_key, "\x9e\x37\x79\xb9", 4);
        start = std::chrono::steady_clock::now();
        tazu_websocket_encoder_start_frame(&encoder, &frame);
        size_t written = 0;
        while (tazu_websocket_encoder_is_frame_in_progress(&encoder)) {
            size_t room = std::min(kPiece, wire.size() - written);
            tazu_byte_buf out = tazu_byte_buf_from_empty_array(wire.data() + written, room);
            if (tazu_websocket_encoder_process(&encoder, &out) != 0)
                state.SkipWithError("encoding failed");
            written += out.len;
        }
        encodeTime += seconds(start);

        tazu_websocket_encoder whole;
        tazu_websocket_encoder_init(&whole, nullptr, nullptr);
        start = std::chrono::steady_clock::now();
        tazu_websocket_encoder_start_frame_with_payload(&whole, &frame, payload.data());
        size_t wholeWritten = 0;
        while (tazu_websocket_encoder_is_frame_in_progress(&whole)) {
            size_t room = std::min(kPiece, wholeWire.size() - wholeWritten);
            tazu_byte_buf out = tazu_byte_buf_from_empty_array(wholeWire.data() + wholeWritten, room);
            if (tazu_websocket_encoder_process(&whole, &out) != 0)
                state.SkipWithError("encoding failed");
            wholeWritten += out.len;
        }
        benchmark::DoNotOptimize(wholeWire.data());
        benchmark::ClobberMemory();
        wholeTime += seconds(start);
        if (wholeWritten != written || std::memcmp(wholeWire.data(), wire.data(), written) != 0)
            state.SkipWithError("the payload given whole encodes to other bytes");

        tazu_websocket_decoder decoder;
        tazu_websocket_decoder_init(
            &decoder,
            tazu_default_allocator(),
            true,
            [](const tazu_websocket_frame *, void *) { return 0; },
            [](tazu_byte_cursor data, void *ud) {
                *static_cast<size_t *>(ud) += data.len;
                return 0;
            },
            &sink);
        start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < written; at += kPiece) {
            tazu_byte_cursor c = tazu_byte_cursor_from_array(wire.data() + at, std::min(kPiece, written - at));
            bool complete = false;
            while (c.len > 0)
                if (tazu_websocket_decoder_process(&decoder, &c, &complete) != 0)
                    state.SkipWithError("decoding failed");
        }
        decodeTime += seconds(start);
        tazu_websocket_decoder_clean_up(&decoder);
        if (std::memcmp(wire.data() + 14, payload.data(), kPayload) != 0)
            state.SkipWithError("the decoded payload differs");
    }
    state.counters["ratio"] = piecesTime / encodeTime;
    state.counters["encode_ratio"] = encodeTime / memcpyTime;
    state.counters["decode_ratio"] = decodeTime / memcpyTime;
    state.counters["masking_vs_memcpy"] = memcpyTime / wholeTime;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPayload));
    benchmark::DoNotOptimize(sink);
    tazu_http_library_clean_up();
}

BENCHMARK(BM_WebsocketCodecVersusMemcpy)->Unit(benchmark::kMillisecond)->Iterations(QUORVEL_BENCH_SMOKE ? 1 : 20);

} // namespace
