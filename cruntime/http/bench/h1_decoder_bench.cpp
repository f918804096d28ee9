// Response parsing: our HTTP/1.1 decoder side by side with libhttp-parser (Debian's 2.9.4) on the same bytes, each
// delivering every header and every body byte to a callback. Two responses: many headers with a chunked body, and a
// large Content-Length body. BM_DecodeRatio runs both parsers alternately in one benchmark and reports
// http_parser time / tazu time as "ratio" (above 1: ours is faster); machines here are shared, so the ratio is the
// figure to read.
#include "private/h1_decoder.h"

#include <tazu/http/http.h>

#include <benchmark/benchmark.h>
#include <http_parser.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Builds 26 headers (24 numbered ones plus Content-Type and Transfer-Encoding) and a body of 16
// chunks of 4000 bytes, so a parser that strips the chunk framing must report 64000 body bytes.
std::string chunkedResponse() {
    std::string r = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 24; ++i) {
        r += "X-Header-" + std::to_string(i) + ": value-" + std::to_string(i * 7919) + "; some more text\r\n";
    }
    r += "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string chunk(4000, 'c');
    char size[16];
    // A chunk's size line is hexadecimal: 4000 becomes "fa0". The CRLF is part of the string, so
    // the loop below appends it with the size.
    std::snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
    for (int i = 0; i < 16; ++i) {
        r += size + chunk + "\r\n";
    }
    // The zero-size chunk ends the body, and the empty line after it ends the message.
    r += "0\r\n\r\n";
    return r;
}

std::string contentLengthResponse() {
    // 1 << 20 is 1048576 bytes. Content-Length is taken from body.size(), so the header stays
    // right if this size changes.
    std::string body(1 << 20, 'b');
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Per-parse totals, filled through the void pointer that each parser hands back to its callbacks.
struct Sink {
    size_t headers = 0;
    size_t bodyBytes = 0;
    bool done = false;
};

// Keeps one decoder for the object's lifetime and feeds it one whole response per parse(). The
// decoder's callbacks write through a pointer to sink_, so the object must stay at one address
// while it is used.
class TazuParser {
public:
    TazuParser() {
        tazu_http_library_init(tazu_default_allocator());
        tazu_h1_decoder_params params{};
        params.alloc = tazu_default_allocator();
        params.scratch_space_initial_size = 256;
        params.is_decoding_requests = false;
        // The lambdas below capture nothing, as conversion to C function pointers requires, so
        // this pointer is their only way to the counters.
        params.user_data = &sink_;
        params.vtable.on_header = [](const tazu_h1_decoded_header *, void *ud) {
            static_cast<Sink *>(ud)->headers++;
            return 0;
        };
        params.vtable.on_body = [](const tazu_byte_cursor *data, bool, void *ud) {
            static_cast<Sink *>(ud)->bodyBytes += data->len;
            return 0;
        };
        params.vtable.on_request = [](tazu_http_method, const tazu_byte_cursor *, const tazu_byte_cursor *, void *) {
            return 0;
        };
        params.vtable.on_response = [](int, void *) { return 0; };
        params.vtable.on_done = [](void *ud) {
            static_cast<Sink *>(ud)->done = true;
            return 0;
        };
        decoder_ = tazu_h1_decoder_new(&params);
    }
    ~TazuParser() { tazu_h1_decoder_destroy(decoder_); }
    const Sink &parse(const std::string &bytes) {
        // Zeroes the counters in place. The address given to the decoder as user_data stays valid.
        sink_ = {};
        tazu_byte_cursor input = tazu_byte_cursor_from_array(bytes.data(), bytes.size());
        // The decoder moves the cursor past what it has consumed, so the loop goes on until no
        // byte of the response is left.
        while (input.len > 0) {
            if (tazu_h1_decode(decoder_, &input) != 0) {
                std::abort();
            }
        }
        // The reference is to the member, so the next parse() overwrites what it shows.
        return sink_;
    }

private:
    tazu_h1_decoder *decoder_ = nullptr;
    Sink sink_;
};

// The same counting over http_parser. The settings are filled once, while the parser state is
// started afresh for each response.
class PeerParser {
public:
    PeerParser() {
        http_parser_settings_init(&settings_);
        // Counting values gives one per header here because the whole response arrives in a single
        // execute call. http_parser may call this several times for a value split across buffers.
        settings_.on_header_value = [](http_parser *p, const char *, size_t) {
            static_cast<Sink *>(p->data)->headers++;
            return 0;
        };
        settings_.on_body = [](http_parser *p, const char *, size_t length) {
            static_cast<Sink *>(p->data)->bodyBytes += length;
            return 0;
        };
        settings_.on_message_complete = [](http_parser *p) {
            static_cast<Sink *>(p->data)->done = true;
            return 0;
        };
    }
    const Sink &parse(const std::string &bytes) {
        sink_ = {};
        http_parser_init(&parser_, HTTP_RESPONSE);
        // The callbacks reach the sink through p->data, so it must be set before execute runs.
        parser_.data = &sink_;
        size_t parsed = http_parser_execute(&parser_, &settings_, bytes.data(), bytes.size());
        // http_parser_execute returns the number of bytes it parsed, and a count short of the
        // input means it stopped on an error.
        if (parsed != bytes.size()) {
            std::abort();
        }
        return sink_;
    }

private:
    http_parser parser_{};
    http_parser_settings settings_{};
    Sink sink_;
};

// Both responses are built on the first call, whichever is asked for, and live until the program
// ends. The benchmarks call this before their timed loops, so building the strings costs no
// measured time.
const std::string &response(int64_t which) {
    static const std::string chunked = chunkedResponse();
    static const std::string large = contentLengthResponse();
    return which == 0 ? chunked : large;
}

const char *responseLabel(int64_t which) {
    return which == 0 ? "headers+chunked" : "content-length 1 MiB";
}

void BM_Decode_Tazu(benchmark::State &state) {
    const std::string &bytes = response(state.range(0));
    TazuParser parser;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.parse(bytes).bodyBytes);
    }
    // Counts the whole response, status line, headers and chunk framing included, not just the
    // body bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.SetLabel(responseLabel(state.range(0)));
}

void BM_Decode_HttpParser(benchmark::State &state) {
    const std::string &bytes = response(state.range(0));
    PeerParser parser;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.parse(bytes).bodyBytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.SetLabel(responseLabel(state.range(0)));
}

void BM_DecodeRatio(benchmark::State &state) {
    const std::string &bytes = response(state.range(0));
    TazuParser ours;
    PeerParser peer;
    // Compares body byte counts, not contents: 64000 on each side for the chunked response,
    // 1048576 for the large one. These parses run before the timing starts.
    if (ours.parse(bytes).bodyBytes != peer.parse(bytes).bodyBytes) {
        state.SkipWithError("the parsers disagree on the body");
        return;
    }
    double tazuSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ours.parse(bytes).bodyBytes);
        // t1 ends our interval and starts the peer's, so both parsers are timed back to back in
        // every iteration.
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(peer.parse(bytes).bodyBytes);
        auto t2 = std::chrono::steady_clock::now();
        tazuSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // A ratio of summed times: 3 s for the peer against 2 s for ours gives 1.5.
    state.counters["ratio"] = peerSeconds / tazuSeconds;
    state.SetLabel(responseLabel(state.range(0)));
}

// Argument 0 selects the chunked response and 1 the Content-Length one.
BENCHMARK(BM_Decode_Tazu)->Arg(0)->Arg(1);
BENCHMARK(BM_Decode_HttpParser)->Arg(0)->Arg(1);
BENCHMARK(BM_DecodeRatio)->Arg(0)->Arg(1)->MinTime(QUORVEL_BENCH_SMOKE ? 0.001 : 1.0);

} // namespace
