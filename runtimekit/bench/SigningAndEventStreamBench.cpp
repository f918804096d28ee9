// Request signing and event-stream decoding against the C runtime alone, timed in turns: Signer::signRequest against
// tazu_sign_request_tazu called directly on the same request (a fresh message of the same headers each time, signed
// and given the signature), and EventStreamMessageDecoder against the C streaming decoder with callbacks that only
// count, both fed the same stream of messages 1 B, 64 B and 16 KiB at a time.
#include "runtimekit/Allocator.h"
#include "runtimekit/CommonRuntimeKit.h"
#include "runtimekit/Credentials.h"
#include "runtimekit/EventStreamMessage.h"
#include "runtimekit/EventStreamMessageDecoder.h"
#include "runtimekit/HTTPRequest.h"
#include "runtimekit/Signer.h"

#include "InTurns.h"

#include <platform/async/SyncWait.h>

#include <tazu/auth/signable.h>
#include <tazu/auth/signing.h>
#include <tazu/auth/signing_result.h>
#include <tazu/event-stream/streaming_decoder.h>
#include <tazu/http/request_response.h>

#include <algorithm>
#include <span>

namespace runtimekit {
namespace {

// Gives inTurns two lambdas per benchmark, one going through the facade and one making the
// matching C calls. The signing pair sends the headers below through one SigningConfig, which the
// C side borrows as a raw struct. The decoding pair reads the stream from messageStream(), cut by
// inPieces to the size given as the benchmark's argument. Requests, messages and decoders are
// created and destroyed within each turn, so their set-up counts in the times.
// CommonRuntimeKit::initialize() comes first in both benchmarks, ahead of any other runtime call.
const std::vector<HTTPHeader> kHeaders = {
    {"Host", "service.us-east-1.example"},
    {"Content-Type", "application/x-amz-json-1.1"},
    {"X-Kexo-Target", "Service.InitiateAuth"},
    {"User-Agent", "quorvel-client/0.1"},
    {"Content-Length", "0"},
};

void BM_SignRequest_AgainstTheCSigner(benchmark::State &state) {
    CommonRuntimeKit::initialize();
    SigningConfig config;
    config.service = "svc";
    config.region = "us-east-1";
    // A fixed time, so that every turn signs the same input.
    config.date = instantAt(1440938160.0);
    config.credentials = std::make_shared<Credentials>(
        "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::string("session-token"));
    config.signedBodyHeader = SignedBodyHeaderType::contentSha256;
    // The digest is given ready-made, in keeping with the Content-Length of 0 and a request built
    // without a body.
    config.signedBodyValue = SignedBodyValue::emptySha256();
    inTurns(
        state,
        [&] {
            auto request = std::make_shared<HTTPRequest>("POST", "/", kHeaders);
            // syncWait blocks until the task has finished, so the time covers the whole signing
            // and the cost of the coroutine.
            benchmark::DoNotOptimize(platform::async::syncWait(Signer::signRequest(request, config)));
        },
        [&] {
            tazu_http_message *message = tazu_http_message_new_request(processAllocator());
            tazu_http_message_set_request_method(message, tazu_byte_cursor_from_c_str("POST"));
            tazu_http_message_set_request_path(message, tazu_byte_cursor_from_c_str("/"));
            for (const HTTPHeader &header : kHeaders) {
                const tazu_http_header raw = header.cValue();
                tazu_http_message_add_header(message, raw);
            }
            // Made over the message, so it is destroyed first and the message released after it.
            tazu_signable *signable = tazu_signable_new_http_request(processAllocator(), message);
            // The raw config is lent only to this callback, so the signing call is made inside it.
            // The signable and the message are destroyed straight afterwards, which requires the
            // completion callback to have run by the time the call returns.
            config.withCStruct([&](const tazu_signing_config_tazu &raw) {
                return tazu_sign_request_tazu(
                    processAllocator(),
                    signable,
                    &raw,
                    [](tazu_signing_result *result, int, void *userData) {
                        // The callback is a plain function pointer and cannot capture; the message
                        // reaches it as the user data passed last.
                        tazu_apply_signing_result_to_http_request(
                            static_cast<tazu_http_message *>(userData), processAllocator(), result);
                    },
                    message);
            });
            tazu_signable_destroy(signable);
            tazu_http_message_release(message);
        });
}
BENCHMARK(BM_SignRequest_AgainstTheCSigner);

// 16 messages of four headers and a 1 KiB payload.
std::vector<std::uint8_t> messageStream() {
    // Messages are laid end to end with nothing between them, so a decoder has to find each
    // boundary from the message's own framing. The index i varies the sequence, the date and the
    // payload's fill byte: message 3 carries 1024 bytes of value 3.
    std::vector<std::uint8_t> stream;
    for (int i = 0; i < 16; ++i) {
        EventStreamMessage message{
            {{":message-type", std::string("event")},
             {":event-type", std::string("chunk")},
             {"sequence", std::int64_t{i}},
             {":date", instantAt(1515531081.5 + i)}},
            std::vector<std::uint8_t>(1024, static_cast<std::uint8_t>(i))};
        std::vector<std::uint8_t> encoded = message.getEncoded();
        stream.insert(stream.end(), encoded.begin(), encoded.end());
    }
    return stream;
}

// Passes on consecutive views of the stream, the last one shorter if need be: 150 bytes in pieces
// of 64 arrive as 64, 64 and 22. An empty stream makes no call. The piece must be above zero, or
// the loop would not advance, and the stream must outlive the spans.
template <typename Feed> void inPieces(const std::vector<std::uint8_t> &stream, std::size_t piece, Feed &&feed) {
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
    }
}

void BM_EventStreamDecoder_AgainstTheCDecoder(benchmark::State &state) {
    CommonRuntimeKit::initialize();
    const std::vector<std::uint8_t> stream = messageStream();
    const auto piece = static_cast<std::size_t>(state.range(0));
    // The completed counts live outside the lambdas and add up over all turns for the check at the
    // end, while headers and payload start from zero in each turn.
    std::size_t oursCompleted = 0;
    std::size_t peerCompleted = 0;
    inTurns(
        state,
        [&] {
            std::size_t headers = 0;
            std::size_t payload = 0;
            EventStreamMessageDecoder decoder(
                [&](std::vector<std::uint8_t> bytes, bool) { payload += bytes.size(); },
                [](std::uint32_t, std::uint32_t) {},
                [&](EventStreamHeader) { ++headers; },
                [&] { ++oursCompleted; },
                nullptr);
            // Pieces are cut without regard to message boundaries, so one decoder has to see the
            // whole stream in order and carry partial messages from call to call.
            inPieces(stream, piece, [&](std::span<const std::uint8_t> bytes) { decoder.decode(bytes); });
            benchmark::DoNotOptimize(headers + payload);
        },
        [&] {
            // Stands in for the captures that C callbacks cannot have: they get its address as
            // user data. Its completed member points at the outer total, so that count survives
            // the turn.
            struct Counts {
                std::size_t headers = 0;
                std::size_t payload = 0;
                std::size_t *completed;
            } counts{0, 0, &peerCompleted};
            tazu_event_stream_streaming_decoder_options options{};
            options.on_payload_segment =
                [](tazu_event_stream_streaming_decoder *, tazu_byte_buf *bytes, std::int8_t, void *userData) {
                    static_cast<Counts *>(userData)->payload += bytes->len;
                };
            // Does nothing, like the facade's second callback, so neither side is charged for
            // handling preludes.
            options.on_prelude =
                [](tazu_event_stream_streaming_decoder *, tazu_event_stream_message_prelude *, void *) {};
            options.on_header = [](tazu_event_stream_streaming_decoder *,
                                   tazu_event_stream_message_prelude *,
                                   tazu_event_stream_header_value_pair *,
                                   void *userData) { ++static_cast<Counts *>(userData)->headers; };
            options.on_complete = [](tazu_event_stream_streaming_decoder *, std::uint32_t, void *userData) {
                ++*static_cast<Counts *>(userData)->completed;
            };
            options.on_error = [](tazu_event_stream_streaming_decoder *,
                                  tazu_event_stream_message_prelude *,
                                  int,
                                  const char *,
                                  void *) {};
            // The callbacks write through this pointer during pumping, so counts has to stay alive
            // until the last piece is fed.
            options.user_data = &counts;
            tazu_event_stream_streaming_decoder decoder{};
            tazu_event_stream_streaming_decoder_init_from_options(&decoder, processAllocator(), &options);
            inPieces(stream, piece, [&](std::span<const std::uint8_t> bytes) {
                tazu_byte_buf buffer = tazu_byte_buf_from_array(bytes.data(), bytes.size());
                tazu_event_stream_streaming_decoder_pump(&decoder, &buffer);
            });
            tazu_event_stream_streaming_decoder_clean_up(&decoder);
            benchmark::DoNotOptimize(counts.headers + counts.payload);
        });
    // Each turn should complete 16 messages per side, so 100 iterations need 1600 on both. As the
    // C error callback is silent, this comparison is what turns a failed decode into a failed
    // benchmark.
    if (oursCompleted != peerCompleted || oursCompleted != 16 * static_cast<std::size_t>(state.iterations())) {
        state.SkipWithError("the decoders did not read every message");
    }
    // Doubled because both sides read the full stream in each iteration.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()) * 2);
}
// One byte at a time stresses the cost per call, 64 splits each message over many calls, and 16
// KiB is mostly bulk work. The payloads alone fill 16 * 1024 bytes, so with headers the stream
// still takes more than one piece at the largest size.
BENCHMARK(BM_EventStreamDecoder_AgainstTheCDecoder)->Arg(1)->Arg(64)->Arg(16 * 1024);

} // namespace
} // namespace runtimekit
