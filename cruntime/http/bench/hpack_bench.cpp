// HPACK encoding and decoding side by side with libnghttp2's deflater and inflater (Debian's 1.52), on the header
// lists of 200 signed service calls: the requests of a client and the responses of a service, each list encoded as
// one block through one connection's dynamic table. BM_HpackEncodeRatio has each side encode the same lists;
// BM_HpackDecodeRatio has each side decode the same blocks (made by nghttp2's deflater). Both report nghttp2's time /
// ours as "ratio" (above 1: ours is faster) and the encoder's output size against nghttp2's as "size_ratio"; machines
// here are shared, so the ratios are the figures to read.
#include "private/hpack.h"

#include <tazu/common/encoding.h>
#include <tazu/http/http.h>

#include <benchmark/benchmark.h>
#include <nghttp2/nghttp2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using List = std::vector<std::pair<std::string, std::string>>;

// Writes the lowest digits * 4 bits of the value in hexadecimal, padded with zeros on the left.
// Higher bits are dropped: hexOf(18, 4) gives "0012", and hexOf(0x1234, 2) gives "34".
std::string hexOf(uint64_t value, int digits) {
    std::string out(static_cast<size_t>(digits), '0');
    // Fills from the last character backwards, since value & 15 is the least significant digit
    // still left.
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[static_cast<size_t>(i)] = tazu_hex_digit(static_cast<unsigned>(value & 15), false);
    return out;
}

// What changes from call to call changes here too: dates, ids, signatures, lengths.
std::vector<List> requests() {
    std::vector<List> lists;
    for (uint64_t i = 0; i < 200; ++i) {
        char date[32];
        // The zero padding keeps every date 16 characters long: i = 0 gives "20240517T100000Z" and
        // i = 199 gives "20240517T101393Z".
        std::snprintf(date, sizeof(date), "20240517T1%05lluZ", static_cast<unsigned long long>(i * 7));
        // Fourteen fields per request. The products wrap modulo 2^64, which is well defined for
        // unsigned values, so the ids look scattered yet are the same on every run. The signature
        // is four 16-digit pieces, 64 digits in all. The content length runs from 120 to at most
        // 519, always three digits.
        lists.push_back({
            {":method", "POST"},
            {":scheme", "https"},
            {":path", "/"},
            {":authority", "identity.eu-west-1.kexo.example.com"},
            {"content-type", "application/x-kexo-json-1.1"},
            {"x-kexo-target", i % 3 == 0 ? "IdentityService.InitiateAuth" : "IdentityService.GetUser"},
            {"x-kexo-date", date},
            {"x-kexo-security-token", "FwoGZXIvYXdzEBYaDH" + hexOf(i * 0x9E3779B97F4A7C15ull, 16) + "IrAAdZ3J8s"},
            {"authorization",
             "KEXO4-HMAC-SHA256 Credential=AKIDEXAMPLE/20240517/eu-west-1/identity/kexo4_request, "
             "SignedHeaders=content-type;host;x-kexo-date;x-kexo-target, Signature=" +
                 hexOf(i * 0x2545F4914F6CDD1Dull, 16) + hexOf(i * 0x9E3779B97F4A7C15ull, 16) +
                 hexOf(~i * 0xBF58476D1CE4E5B9ull, 16) + hexOf(i ^ 0x94D049BB133111EBull, 16)},
            {"user-agent", "kexo-sdk-cpp/1.2.3 ua/2.0 os/linux lang/cpp md/compiler#gcc-12 cfg/retry-mode#standard"},
            {"content-length", std::to_string(120 + (i * 37) % 400)},
            {"accept-encoding", "gzip, deflate"},
            {"kexo-sdk-invocation-id", hexOf(i * 0xD6E8FEB86659FD93ull, 16) + "-" + hexOf(i, 8)},
            {"kexo-sdk-request", "attempt=1; max=3"},
        });
    }
    return lists;
}

// Nine fields per response. As with the requests, everything derives from i, so each run codes
// identical lists.
std::vector<List> responses() {
    std::vector<List> lists;
    for (uint64_t i = 0; i < 200; ++i) {
        char date[40];
        // Treats i as seconds after 10:00:00, so i = 199 gives 10:03:19 and no two responses share
        // a date.
        std::snprintf(
            date,
            sizeof(date),
            "Fri, 17 May 2024 10:%02llu:%02llu GMT",
            static_cast<unsigned long long>(i / 60 % 60),
            static_cast<unsigned long long>(i % 60));
        // Every tenth response is a 400, 20 of the 200. The request id joins groups of 8, 4, 4, 4
        // and 12 digits, with the two middle groups constant.
        lists.push_back({
            {":status", i % 10 == 0 ? "400" : "200"},
            {"date", date},
            {"content-type", "application/x-kexo-json-1.1"},
            {"content-length", std::to_string(300 + (i * 53) % 2000)},
            {"x-kexo-requestid",
             hexOf(i * 0x9E3779B97F4A7C15ull, 8) + "-" + hexOf(i * 31, 4) + "-4a1e-9c0d-" +
                 hexOf(i * 0xBF58476D1CE4E5B9ull, 12)},
            {"server", "Kexo"},
            {"cache-control", "no-store"},
            {"strict-transport-security", "max-age=31536000; includeSubDomains"},
            {"set-cookie", "session=" + hexOf(i * 0x2545F4914F6CDD1Dull, 16) + "; Path=/; Secure; HttpOnly"},
        });
    }
    return lists;
}

// Both sets are built on the first call and kept until the program ends. NghttpCoder depends on
// that, because it holds pointers into these strings.
const std::vector<List> &lists(int64_t which) {
    static const std::vector<List> r = requests();
    static const std::vector<List> s = responses();
    return which == 0 ? r : s;
}

const char *listLabel(int64_t which) {
    return which == 0 ? "200 signed requests" : "200 responses";
}

// Converts the lists to header objects once, in the constructor, so that encode() spends its time
// on HPACK alone. decode() is static and works on blocks made elsewhere, so its caller must have
// initialised the library itself.
class TazuCoder {
public:
    explicit TazuCoder(const std::vector<List> &source) {
        tazu_http_library_init(tazu_default_allocator());
        for (const auto &list : source) {
            tazu_http_headers *h = tazu_http_headers_new(tazu_default_allocator());
            for (const auto &[name, value] : list) {
                tazu_byte_cursor n = tazu_byte_cursor_from_array(name.data(), name.size());
                tazu_byte_cursor v = tazu_byte_cursor_from_array(value.data(), value.size());
                if (tazu_http_headers_add(h, n, v) != 0)
                    std::abort();
            }
            // The coder owns these objects and releases them in its destructor.
            headers_.push_back(h);
        }
        tazu_byte_buf_init(&out_, tazu_default_allocator(), 64 * 1024);
    }
    ~TazuCoder() {
        for (auto *h : headers_)
            tazu_http_headers_release(h);
        tazu_byte_buf_clean_up(&out_);
    }
    // Every list through one fresh encoder; the bytes written.
    size_t encode() {
        // A new encoder starts with an empty dynamic table, so every call does the same work and
        // gives the same size. Within a call the table carries over from list to list, which lets
        // later lists refer to fields sent earlier.
        tazu_hpack_encoder encoder;
        tazu_hpack_encoder_init(&encoder, tazu_default_allocator(), nullptr);
        size_t total = 0;
        for (auto *h : headers_) {
            // Rewinds the buffer but keeps its memory, so out_.len after the call is the size of
            // this block alone.
            out_.len = 0;
            if (tazu_hpack_encode_header_block(&encoder, h, &out_) != 0)
                std::abort();
            total += out_.len;
        }
        tazu_hpack_encoder_clean_up(&encoder);
        return total;
    }
    // Every block through one fresh decoder; the fields.
    static size_t decode(const std::vector<std::string> &blocks) {
        // One decoder takes all the blocks in the order they were encoded. A block may refer to
        // dynamic table entries that earlier blocks added, so skipping or reordering blocks would
        // break the later ones.
        tazu_hpack_decoder decoder;
        tazu_hpack_decoder_init(&decoder, tazu_default_allocator(), nullptr);
        size_t fields = 0;
        for (const auto &block : blocks) {
            tazu_byte_cursor in = tazu_byte_cursor_from_array(block.data(), block.size());
            // One call need not use up the block. It advances the cursor, and the loop calls again
            // until the block is empty.
            while (in.len > 0) {
                tazu_hpack_decode_result result;
                if (tazu_hpack_decode(&decoder, &in, &result) != 0)
                    std::abort();
                // The comparison adds 1 for a completed header field and 0 for any other result.
                fields += result.type == TAZU_HPACK_DECODE_T_HEADER_FIELD;
            }
        }
        tazu_hpack_decoder_clean_up(&decoder);
        return fields;
    }

private:
    std::vector<tazu_http_headers *> headers_;
    tazu_byte_buf out_{};
};

// The same two operations over nghttp2. Its name/value arrays point into the source lists instead
// of copying them, so the source must outlive the coder and stay unchanged.
class NghttpCoder {
public:
    explicit NghttpCoder(const std::vector<List> &source) : source_(source) {
        for (const auto &list : source_) {
            std::vector<nghttp2_nv> nva;
            for (const auto &[name, value] : list) {
                // nghttp2_nv has non-const pointers, hence the casts. The lengths are explicit, so
                // nothing relies on a terminating zero.
                nva.push_back(
                    {reinterpret_cast<uint8_t *>(const_cast<char *>(name.data())),
                     reinterpret_cast<uint8_t *>(const_cast<char *>(value.data())),
                     name.size(),
                     value.size(),
                     NGHTTP2_NV_FLAG_NO_COPY_NAME | NGHTTP2_NV_FLAG_NO_COPY_VALUE});
            }
            nvas_.push_back(std::move(nva));
        }
        out_.resize(64 * 1024);
    }
    // With blocks given, also appends a copy of each encoded block, which is how the decode
    // benchmark gets its input. The timed calls pass nothing, so that copying stays out of the
    // measurement.
    size_t encode(std::vector<std::string> *blocks = nullptr) {
        nghttp2_hd_deflater *deflater = nullptr;
        // 4096 bytes is HTTP/2's default dynamic table size, which a new nghttp2 inflater also
        // assumes, so the blocks decode without a table size change.
        if (nghttp2_hd_deflate_new(&deflater, 4096) != 0)
            std::abort();
        size_t total = 0;
        for (auto &nva : nvas_) {
            // Returns the block's length, or a negative error code, for instance when the output
            // buffer is too small. Each block starts again at the front of out_.
            ssize_t n = nghttp2_hd_deflate_hd(deflater, out_.data(), out_.size(), nva.data(), nva.size());
            if (n < 0)
                std::abort();
            total += static_cast<size_t>(n);
            if (blocks != nullptr)
                blocks->emplace_back(reinterpret_cast<char *>(out_.data()), static_cast<size_t>(n));
        }
        nghttp2_hd_deflate_del(deflater);
        return total;
    }
    static size_t decode(const std::vector<std::string> &blocks) {
        nghttp2_hd_inflater *inflater = nullptr;
        if (nghttp2_hd_inflate_new(&inflater) != 0)
            std::abort();
        size_t fields = 0;
        for (const auto &block : blocks) {
            const auto *in = reinterpret_cast<const uint8_t *>(block.data());
            size_t left = block.size();
            // The loop ends on the FINAL flag, not on left reaching 0, because the call that emits
            // the last field may already have used the last byte, and another call is then needed
            // to report the end.
            for (;;) {
                nghttp2_nv nv;
                int flags = 0;
                // The last argument says that the input holds the rest of the block. A call
                // returns after at most one field, with the number of bytes it used.
                ssize_t used = nghttp2_hd_inflate_hd2(inflater, &nv, &flags, in, left, 1);
                if (used < 0)
                    std::abort();
                in += used;
                left -= static_cast<size_t>(used);
                // A call can consume input without producing a field, so only those flagged EMIT
                // count.
                fields += (flags & NGHTTP2_HD_INFLATE_EMIT) != 0;
                if (flags & NGHTTP2_HD_INFLATE_FINAL) {
                    // Readies the inflater for the next block. The dynamic table is kept, as the
                    // next block may refer to it.
                    nghttp2_hd_inflate_end_headers(inflater);
                    break;
                }
            }
        }
        nghttp2_hd_inflate_del(inflater);
        return fields;
    }

private:
    // A reference, not a copy. The benchmarks pass what lists() returns, which lives as long as
    // the program.
    const std::vector<List> &source_;
    std::vector<std::vector<nghttp2_nv>> nvas_;
    std::vector<uint8_t> out_;
};

// Both coders are built before the loop, so converting the lists to each library's form is not
// timed.
void BM_HpackEncodeRatio(benchmark::State &state) {
    TazuCoder ours(lists(state.range(0)));
    NghttpCoder peer(lists(state.range(0)));
    double tazuSeconds = 0;
    double peerSeconds = 0;
    size_t tazuBytes = 0;
    size_t peerBytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Overwritten rather than summed: each call encodes all the lists from an empty table, so
        // every iteration yields the same size.
        tazuBytes = ours.encode();
        auto t1 = std::chrono::steady_clock::now();
        peerBytes = peer.encode();
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tazuBytes + peerBytes);
        tazuSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = peerSeconds / tazuSeconds;
    // Below 1 means our blocks are smaller: 9000 bytes against 10000 gives 0.9.
    state.counters["size_ratio"] = static_cast<double>(tazuBytes) / static_cast<double>(peerBytes);
    state.SetLabel(listLabel(state.range(0)));
}

void BM_HpackDecodeRatio(benchmark::State &state) {
    // No TazuCoder is constructed here, so the initialisation its constructor would do has to
    // happen before decode() runs.
    tazu_http_library_init(tazu_default_allocator());
    NghttpCoder peer(lists(state.range(0)));
    std::vector<std::string> blocks;
    peer.encode(&blocks);
    // Compares the number of fields, not their names or values: 200 lists of 14 make 2800 for the
    // requests, and 200 of 9 make 1800 for the responses.
    if (TazuCoder::decode(blocks) != NghttpCoder::decode(blocks)) {
        state.SkipWithError("the decoders disagree on the fields");
        return;
    }
    double tazuSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Setting up and cleaning up the decoder falls inside the measured time, and the same
        // holds for the inflater on the other side.
        benchmark::DoNotOptimize(TazuCoder::decode(blocks));
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(NghttpCoder::decode(blocks));
        auto t2 = std::chrono::steady_clock::now();
        tazuSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = peerSeconds / tazuSeconds;
    state.SetLabel(listLabel(state.range(0)));
}

// Argument 0 selects the requests and 1 the responses.
BENCHMARK(BM_HpackEncodeRatio)->Arg(0)->Arg(1)->MinTime(QUORVEL_BENCH_SMOKE ? 0.001 : 1.0);
BENCHMARK(BM_HpackDecodeRatio)->Arg(0)->Arg(1)->MinTime(QUORVEL_BENCH_SMOKE ? 0.001 : 1.0);

} // namespace
