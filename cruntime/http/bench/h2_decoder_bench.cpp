// The frame decoder side by side with libnghttp2 (Debian's 1.52) receiving the same bytes as a client: a server's
// SETTINGS and its ACK, a response's HEADERS, then 4 MiB of DATA in 16 KiB frames, fed in 64 KiB reads as a socket
// would give them. Each side hands every DATA byte to a callback. BM_H2DecodeRatio reports nghttp2's time / ours as
// "ratio" (above 1: ours is faster); machines here are shared, so the ratio is the figure to read. Setting up each
// side (the session, the request it answers) is outside the measured time.
#include "private/h2_decoder.h"

#include <tazu/http/http.h>

#include <benchmark/benchmark.h>
#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kBody = 4 * 1024 * 1024;
constexpr size_t kFrame = 16384;
constexpr size_t kRead = 64 * 1024;

std::string be(uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

std::string frame(uint8_t type, uint8_t flags, uint32_t stream, const std::string &payload) {
    return be(payload.size(), 3) + be(type, 1) + be(flags, 1) + be(stream, 4) + payload;
}

const std::string &stream() {
    static const std::string bytes = [] {
        std::string out = frame(0x4, 0, 0, "") + frame(0x4, 0x1, 0, "");
        // :status 200, then content-type: application/octet-stream as literals with indexing.
        const std::string block("\x88\x5f\x18"
                                "application/octet-stream");
        out += frame(0x1, 0x4, 1, block);
        std::string chunk(kFrame, 'd');
        for (size_t sent = 0; sent < kBody; sent += kFrame)
            out += frame(0x0, sent + kFrame == kBody ? 0x1 : 0, 1, chunk);
        return out;
    }();
    return bytes;
}

size_t decodeTazu(double *seconds) {
    size_t received = 0;
    static const tazu_h2_decoder_vtable vtable = [] {
        tazu_h2_decoder_vtable v{};
        v.on_data_i = [](uint32_t, tazu_byte_cursor data, void *ud) {
            *static_cast<size_t *>(ud) += data.len;
            return tazu_h2err{0, 0};
        };
        return v;
    }();
    tazu_h2_decoder_params params{};
    params.alloc = tazu_default_allocator();
    params.vtable = &vtable;
    params.userdata = &received;
    tazu_h2_decoder *decoder = tazu_h2_decoder_new(&params);
    const std::string &bytes = stream();
    auto t0 = std::chrono::steady_clock::now();
    for (size_t at = 0; at < bytes.size(); at += kRead) {
        tazu_byte_cursor in = tazu_byte_cursor_from_array(bytes.data() + at, std::min(kRead, bytes.size() - at));
        if (tazu_h2err_failed(tazu_h2_decode(decoder, &in)))
            std::abort();
    }
    *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    tazu_h2_decoder_destroy(decoder);
    return received;
}

size_t decodeNghttp(double *seconds) {
    size_t received = 0;
    nghttp2_session_callbacks *callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_send_callback(
        callbacks,
        [](nghttp2_session *, const uint8_t *, size_t length, int, void *) { return static_cast<ssize_t>(length); });
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
        callbacks, [](nghttp2_session *, uint8_t, int32_t, const uint8_t *, size_t len, void *ud) {
            *static_cast<size_t *>(ud) += len;
            return 0;
        });
    nghttp2_option *option = nullptr;
    nghttp2_option_new(&option);
    nghttp2_option_set_no_auto_window_update(option, 1);
    nghttp2_session *session = nullptr;
    if (nghttp2_session_client_new2(&session, callbacks, &received, option) != 0)
        std::abort();
    // Windows wide enough for the whole body; the server's ACK in the stream puts the stream's into force.
    nghttp2_settings_entry window{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, NGHTTP2_MAX_WINDOW_SIZE};
    nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, &window, 1);
    nghttp2_session_set_local_window_size(session, NGHTTP2_FLAG_NONE, 0, NGHTTP2_MAX_WINDOW_SIZE);
    static const char *names[] = {":method", ":scheme", ":path", ":authority"};
    static const char *values[] = {"GET", "https", "/blob", "example.com"};
    nghttp2_nv nva[4];
    for (int i = 0; i < 4; ++i) {
        nva[i] = {
            reinterpret_cast<uint8_t *>(const_cast<char *>(names[i])),
            reinterpret_cast<uint8_t *>(const_cast<char *>(values[i])),
            std::char_traits<char>::length(names[i]),
            std::char_traits<char>::length(values[i]),
            NGHTTP2_NV_FLAG_NONE};
    }
    if (nghttp2_submit_request(session, nullptr, nva, 4, nullptr, nullptr) != 1 || nghttp2_session_send(session) != 0)
        std::abort();

    const std::string &bytes = stream();
    auto t0 = std::chrono::steady_clock::now();
    for (size_t at = 0; at < bytes.size(); at += kRead) {
        size_t n = std::min(kRead, bytes.size() - at);
        if (nghttp2_session_mem_recv(session, reinterpret_cast<const uint8_t *>(bytes.data() + at), n) !=
            static_cast<ssize_t>(n))
            std::abort();
    }
    *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    nghttp2_session_del(session);
    nghttp2_option_del(option);
    nghttp2_session_callbacks_del(callbacks);
    return received;
}

void BM_H2DecodeRatio(benchmark::State &state) {
    tazu_http_library_init(tazu_default_allocator());
    double tazuSeconds = 0;
    double peerSeconds = 0;
    if (decodeTazu(&tazuSeconds) != kBody || decodeNghttp(&peerSeconds) != kBody) {
        state.SkipWithError("a decoder lost DATA bytes");
        return;
    }
    tazuSeconds = 0;
    peerSeconds = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeTazu(&tazuSeconds));
        benchmark::DoNotOptimize(decodeNghttp(&peerSeconds));
    }
    state.counters["ratio"] = peerSeconds / tazuSeconds;
    state.SetLabel("4 MiB of DATA in 16 KiB frames");
}

BENCHMARK(BM_H2DecodeRatio)->MinTime(QUORVEL_BENCH_SMOKE ? 0.001 : 2.0);

} // namespace
