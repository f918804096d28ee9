// The websocket frame decoder and encoder, without I/O: the framing examples of RFC 6455 section 5.7, every frame
// split at every byte, the refusals, and round trips through both.
#include "http_test_support.h"

#include "private/websocket_decoder.h"
#include "private/websocket_encoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using httptest::cursor;

// Holds one frame as the decoder reported it. The first three fields are taken from the header
// callback, while payload grows as payload callbacks arrive. Keeping the stated length apart from
// the collected bytes lets a comparison catch a payload that is shorter or longer than its header
// says.
struct Event {
    bool fin;
    uint8_t opcode;
    uint64_t length;
    std::string payload;
    // Lets whole event vectors be compared with the wanted ones, so the order of the frames counts
    // as well as their fields.
    bool operator==(const Event &o) const {
        return fin == o.fin && opcode == o.opcode && length == o.length && payload == o.payload;
    }
};

// Decodes |pieces| in order; the events of every frame begun, and the error (0 when none).
struct Decoded {
    // An event is added when a header is accepted, so a frame that fails later in its payload
    // still has an entry here.
    std::vector<Event> events;
    int error = 0;
    // Counts the process calls that reported a finished frame. It equals events.size() when the
    // input ends on a frame boundary without an error, and falls behind when a frame is cut short
    // or refused.
    size_t completed = 0;
};

class Decoding {
public:
    // The decoder is handed this as its callback argument, so the object must stay at the same
    // address for as long as it decodes.
    explicit Decoding(bool isServer) {
        tazu_websocket_decoder_init(&decoder_, tazu_default_allocator(), isServer, onFrame, onPayload, this);
    }
    ~Decoding() { tazu_websocket_decoder_clean_up(&decoder_); }

    // Decoder state and result_ both carry over from one piece to the next, so a header, a mask or
    // a UTF-8 sequence may be cut between pieces. The first error ends the run and returns the
    // events gathered up to it.
    Decoded feed(const std::vector<std::string> &pieces) {
        for (const auto &piece : pieces) {
            std::string bytes = piece; // unmasked in place
            tazu_byte_cursor c = cursor(bytes);
            // One process call stops at the end of a frame, so a piece that holds several frames
            // takes several rounds. An empty piece makes no call at all.
            while (c.len > 0) {
                bool complete = false;
                if (tazu_websocket_decoder_process(&decoder_, &c, &complete) != 0) {
                    result_.error = tazu_last_error();
                    return result_;
                }
                if (complete)
                    ++result_.completed;
            }
        }
        return result_;
    }

private:
    // Opens a new event with an empty payload, which onPayload then fills. A ping between two
    // fragments gets its own event, just as the fragments do.
    static int onFrame(const tazu_websocket_frame *frame, void *ud) {
        auto *self = static_cast<Decoding *>(ud);
        self->result_.events.push_back({frame->fin, frame->opcode, frame->payload_length, {}});
        return 0;
    }
    // Appends because one frame's payload may come in several calls. It relies on onFrame having
    // run first, since back() on an empty vector is undefined.
    static int onPayload(tazu_byte_cursor data, void *ud) {
        static_cast<Decoding *>(ud)->result_.events.back().payload += httptest::str(data);
        return 0;
    }
    tazu_websocket_decoder decoder_{};
    Decoded result_;
};

// Uses a new decoder per call, so an open fragmented message in one case can't affect the next.
Decoded decode(const std::vector<std::string> &pieces, bool isServer) {
    Decoding d(isServer);
    return d.feed(pieces);
}

// Takes ints so that values above 0x7F can be listed without casts. Zero bytes are kept, because
// each value is appended by itself rather than read from a C string.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list)
        out.push_back(static_cast<char>(b));
    return out;
}

// Builds the first two header bytes and then the extended length, highest byte first. For example,
// header(0x82, 0x7E, 256, 2) gives 82 7E 01 00. The length is not checked against the form, which
// lets the refusal cases state 125 in two bytes.
std::string header(int b0, int b1, uint64_t extended, int extendedSize) {
    std::string out = bytes({b0, b1});
    for (int i = extendedSize - 1; i >= 0; --i)
        out.push_back(static_cast<char>((extended >> (8 * i)) & 0xFF));
    return out;
}

const std::string kHello = "Hello";
// The first four bytes are the key and the other five are "Hello" XORed with it. 'H' is 0x48, and
// 0x48 ^ 0x37 is 0x7F; the fifth letter wraps round to the first key byte, so 'o' gives 0x6F ^
// 0x37 = 0x58.
const std::string kMaskedHello = bytes({0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58});

struct Vector {
    const char *name;
    std::string wire;
    bool isServer; // the side that receives it: masked frames go to a server
    // Payloads are given here unmasked, even for the masked vectors, since that is how the decoder
    // delivers them.
    std::vector<Event> want;
};

// In the first byte 0x80 is the fin bit and the low four bits are the opcode; in the second 0x80
// is the mask bit. So 81 85 is a final, masked text frame of 5 bytes. The fragmented message
// yields two events, the second with opcode 0. 256 bytes need the two-byte length and 65536 is the
// first length that needs the eight-byte one.
std::vector<Vector> rfcVectors() {
    std::string b256 = httptest::randomBytes(256, 1);
    std::string b64k = httptest::randomBytes(65536, 2);
    return {
        {"unmasked text", bytes({0x81, 0x05}) + kHello, false, {{true, 1, 5, kHello}}},
        {"masked text", bytes({0x81, 0x85}) + kMaskedHello, true, {{true, 1, 5, kHello}}},
        {"fragmented unmasked text",
         bytes({0x01, 0x03, 0x48, 0x65, 0x6c, 0x80, 0x02, 0x6c, 0x6f}),
         false,
         {{false, 1, 3, "Hel"}, {true, 0, 2, "lo"}}},
        {"unmasked ping", bytes({0x89, 0x05}) + kHello, false, {{true, 9, 5, kHello}}},
        {"masked pong", bytes({0x8a, 0x85}) + kMaskedHello, true, {{true, 10, 5, kHello}}},
        {"256 bytes binary", header(0x82, 0x7E, 256, 2) + b256, false, {{true, 2, 256, b256}}},
        {"64 KiB binary", header(0x82, 0x7F, 65536, 8) + b64k, false, {{true, 2, 65536, b64k}}},
    };
}

// Decodes each vector whole, then cut in two, then byte by byte, and wants the same events each
// time. This shows that the result doesn't depend on how the bytes happen to arrive.
TEST(WebsocketDecoder, DecodesTheRfcExamplesSplitAtEveryByte) {
    tazu_http_library_init(tazu_default_allocator());
    for (const auto &v : rfcVectors()) {
        SCOPED_TRACE(v.name);
        Decoded whole = decode({v.wire}, v.isServer);
        EXPECT_EQ(whole.error, 0) << httptest::errorName(whole.error);
        EXPECT_EQ(whole.events, v.want);
        EXPECT_EQ(whole.completed, v.want.size());
        // Every two-piece split, and one byte at a time, for the frames whose size makes that cheap.
        if (v.wire.size() < 300) {
            // Both ends are included, so at 0 and at the full size one of the two pieces is empty.
            for (size_t at = 0; at <= v.wire.size(); ++at) {
                SCOPED_TRACE(at);
                Decoded split = decode({v.wire.substr(0, at), v.wire.substr(at)}, v.isServer);
                // ASSERT ends the test at the first bad split instead of repeating much the same
                // failure for the splits after it.
                ASSERT_EQ(split.events, v.want);
                ASSERT_EQ(split.completed, v.want.size());
            }
        }
        // This also runs for the largest vector: 10 header bytes and 65536 payload bytes make
        // 65546 pieces of one byte.
        std::vector<std::string> single;
        for (char c : v.wire)
            single.emplace_back(1, c);
        Decoded bytewise = decode(single, v.isServer);
        EXPECT_EQ(bytewise.error, 0);
        // Payload arrives in pieces, but the frames and their joined payload are the same.
        EXPECT_EQ(bytewise.events, v.want);
    }
    tazu_http_library_clean_up();
}

// Puts a 4-byte text frame and a 2-byte empty ping in one cursor. The first call must take 4 bytes
// and leave 2, and the second must take those 2 although the ping has no payload.
TEST(WebsocketDecoder, StopsAtTheEndOfEachFrame) {
    std::string two = bytes({0x81, 0x02, 'h', 'i', 0x89, 0x00});
    tazu_websocket_decoder decoder;
    // The lambdas capture nothing, so they convert to the plain function pointers the decoder
    // takes. Returning 0 tells it to go on.
    tazu_websocket_decoder_init(
        &decoder,
        tazu_default_allocator(),
        false,
        [](const tazu_websocket_frame *, void *) { return 0; },
        [](tazu_byte_cursor, void *) { return 0; },
        nullptr);
    tazu_byte_cursor c = cursor(two);
    bool complete = false;
    ASSERT_EQ(tazu_websocket_decoder_process(&decoder, &c, &complete), 0);
    EXPECT_TRUE(complete);
    EXPECT_EQ(c.len, 2u) << "the next frame stays in the cursor";
    ASSERT_EQ(tazu_websocket_decoder_process(&decoder, &c, &complete), 0);
    EXPECT_TRUE(complete);
    EXPECT_EQ(c.len, 0u);
    tazu_websocket_decoder_clean_up(&decoder);
}

// All cases must end in the same protocol error, so the number of frames begun is what tells where
// the refusal happened. A bad header fails before its frame is reported, while bad payload fails
// after.
TEST(WebsocketDecoder, RefusesWhatThePeerMayNotSend) {
    tazu_http_library_init(tazu_default_allocator());
    // The RSV cases add one reserved bit to a valid first byte: 0xC1 is 0x81 + 0x40, 0xA2 is 0x82
    // + 0x20 and 0x99 is 0x89 + 0x10. In the last case 0xC3 opens a two-byte sequence that the
    // final fragment never completes; both headers were valid, so two frames are reported. The
    // 65535-byte case supplies just 16 payload bytes, because its header alone must be refused.
    struct Case {
        const char *name;
        std::string wire;
        bool isServer;
        size_t wantFramesBegun; // frames reported before the failure
    } cases[] = {
        {"unknown opcode 3", bytes({0x83, 0x00}), false, 0},
        {"unknown opcode 0xB", bytes({0x8B, 0x00}), false, 0},
        {"RSV1", bytes({0xC1, 0x01, 'a'}), false, 0},
        {"RSV2", bytes({0xA2, 0x00}), false, 0},
        {"RSV3", bytes({0x99, 0x00}), false, 0},
        {"masked frame to a client", bytes({0x81, 0x85}) + kMaskedHello, false, 0},
        {"unmasked frame to a server", bytes({0x81, 0x05}) + kHello, true, 0},
        {"126-byte ping", header(0x89, 0x7E, 126, 2) + std::string(126, 'p'), false, 0},
        {"126-byte close", header(0x88, 0x7E, 126, 2) + std::string(126, 'c'), false, 0},
        {"fragmented ping", bytes({0x09, 0x01, 'p'}), false, 0},
        {"2-byte length below 126", header(0x82, 0x7E, 125, 2) + std::string(125, 'x'), false, 0},
        {"8-byte length below 65536", header(0x82, 0x7F, 65535, 8) + std::string(16, 'x'), false, 0},
        {"8-byte length with the top bit", header(0x82, 0x7F, 0x8000000000000000ULL, 8), false, 0},
        {"continuation without a message", bytes({0x80, 0x01, 'x'}), false, 0},
        {"new text inside a fragmented message", bytes({0x01, 0x01, 'a', 0x81, 0x01, 'b'}), false, 1},
        {"invalid UTF-8 in text", bytes({0x81, 0x02, 0xC3, 0x28}), false, 1},
        {"UTF-8 cut at the end of the message", bytes({0x01, 0x01, 'a', 0x80, 0x01, 0xC3}), false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Decoded got = decode({c.wire}, c.isServer);
        EXPECT_EQ(got.error, TAZU_ERROR_HTTP_WEBSOCKET_PROTOCOL_ERROR) << httptest::errorName(got.error);
        EXPECT_EQ(got.events.size(), c.wantFramesBegun);
    }
    tazu_http_library_clean_up();
}

// The counterpart of the refusals: input close to the limits that must pass. All of it is decoded
// as a client, so the frames are unmasked.
TEST(WebsocketDecoder, AcceptsWhatTheRulesAllow) {
    // One character of three bytes. Cut after the first byte, neither fragment is valid UTF-8
    // alone, so the check has to run over the joined message.
    std::string euro = "\xE2\x82\xAC";
    // The ping case shows that a control frame leaves the open message open: the opcode 0 frame
    // after it is still accepted. The bytes C3 28 pass here in a binary frame, while the refusal
    // test rejects the same two in text.
    struct Case {
        const char *name;
        std::string wire;
        std::vector<Event> want;
    } cases[] = {
        {"UTF-8 split across two fragments",
         bytes({0x01, 0x01}) + euro.substr(0, 1) + bytes({0x80, 0x02}) + euro.substr(1),
         {{false, 1, 1, euro.substr(0, 1)}, {true, 0, 2, euro.substr(1)}}},
        {"ping between fragments of a message",
         bytes({0x02, 0x01, 'a', 0x89, 0x00, 0x80, 0x01, 'b'}),
         {{false, 2, 1, "a"}, {true, 9, 0, ""}, {true, 0, 1, "b"}}},
        {"125-byte ping", bytes({0x89, 0x7D}) + std::string(125, 'p'), {{true, 9, 125, std::string(125, 'p')}}},
        {"binary is not UTF-8 checked", bytes({0x82, 0x02, 0xC3, 0x28}), {{true, 2, 2, bytes({0xC3, 0x28})}}},
        {"close reason bytes are left to the handler",
         bytes({0x88, 0x02, 0xFF, 0xFF}),
         {{true, 8, 2, bytes({0xFF, 0xFF})}}},
        {"2-byte length 126",
         header(0x82, 0x7E, 126, 2) + std::string(126, 'x'),
         {{true, 2, 126, std::string(126, 'x')}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Decoded got = decode({c.wire}, false);
        EXPECT_EQ(got.error, 0) << httptest::errorName(got.error);
        EXPECT_EQ(got.events, c.want);
    }
}

// The payload callback raises its own error. Process must return -1 and leave that error in place,
// not replace it with the protocol error, so a caller can tell its own failure from a bad peer.
TEST(WebsocketDecoder, CallbackFailureKeepsItsError) {
    tazu_websocket_decoder decoder;
    tazu_websocket_decoder_init(
        &decoder,
        tazu_default_allocator(),
        false,
        [](const tazu_websocket_frame *, void *) { return 0; },
        [](tazu_byte_cursor, void *) { return tazu_raise_error(TAZU_ERROR_HTTP_CALLBACK_FAILURE); },
        nullptr);
    std::string wire = bytes({0x82, 0x01, 'x'});
    tazu_byte_cursor c = cursor(wire);
    bool complete = false;
    EXPECT_EQ(tazu_websocket_decoder_process(&decoder, &c, &complete), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_HTTP_CALLBACK_FAILURE);
    tazu_websocket_decoder_clean_up(&decoder);
}

// ---- encoder ----

struct Source {
    std::string payload;
    // Counts the bytes handed out so far. It lasts across calls, which lets one payload be spread
    // over many output buffers.
    size_t at = 0;
};

// Copies the smaller of the room left and the bytes left, so it can't overrun the buffer. Adding
// nothing and returning 0 means that no bytes are ready yet. It doesn't know the frame's stated
// length, so a payload that is too long does reach the encoder.
int streamFrom(tazu_byte_buf *out, void *ud) {
    auto *source = static_cast<Source *>(ud);
    size_t n = std::min(out->capacity - out->len, source->payload.size() - source->at);
    tazu_byte_cursor c = tazu_byte_cursor_from_array(source->payload.data() + source->at, n);
    tazu_byte_buf_append(out, &c);
    source->at += n;
    return 0;
}

// Encodes |frame| with |payload| through output buffers of |chunk| bytes.
std::string encode(tazu_websocket_frame frame, const std::string &payload, size_t chunk, int *error = nullptr) {
    Source source{payload};
    tazu_websocket_encoder encoder;
    tazu_websocket_encoder_init(&encoder, streamFrom, &source);
    // A refused frame returns an empty string, with the reason in *error if the caller asked for
    // it. The output buffer is not allocated yet, so there is nothing to clean up on this path.
    if (tazu_websocket_encoder_start_frame(&encoder, &frame) != 0) {
        if (error != nullptr)
            *error = tazu_last_error();
        return {};
    }
    std::string out;
    tazu_byte_buf buf;
    tazu_byte_buf_init(&buf, tazu_default_allocator(), chunk);
    for (int rounds = 0; tazu_websocket_encoder_is_frame_in_progress(&encoder); ++rounds) {
        // Empties the buffer but keeps its capacity, so out gains just the bytes of this round.
        buf.len = 0;
        if (tazu_websocket_encoder_process(&encoder, &buf) != 0) {
            if (error != nullptr)
                *error = tazu_last_error();
            // Leaves the loop rather than the function, so the buffer is still cleaned up. The
            // caller gets what was written before the failure.
            break;
        }
        out += httptest::str(tazu_byte_cursor_from_buf(&buf));
        // Ends a run that makes no progress, such as a source with fewer bytes than the frame
        // states. The limit of 4194304 rounds is far above the 65550 that the largest frame here
        // takes through one-byte buffers.
        if (rounds > 1 << 22)
            break;
    }
    tazu_byte_buf_clean_up(&buf);
    return out;
}

// Opcode, length and fin are stored unchecked, so the tests can also build frames the encoder must
// refuse. An empty key means an unmasked frame.
tazu_websocket_frame frameOf(uint8_t opcode, uint64_t length, bool fin = true, const std::string &key = {}) {
    tazu_websocket_frame f{};
    f.fin = fin;
    f.opcode = opcode;
    f.payload_length = length;
    if (!key.empty()) {
        f.masked = true;
        // The smaller size keeps the copy within both the string and the field. A key shorter than
        // the field would leave its last bytes zero.
        std::memcpy(f.masking_key, key.data(), std::min(key.size(), sizeof f.masking_key));
    }
    return f;
}

// Checks the same frames as the decoder vectors, in the other direction. The buffers are large
// enough to take each frame in one round. kMaskedHello already begins with the key, so substr(4)
// drops it where the key is added separately.
TEST(WebsocketEncoder, WritesTheRfcExamples) {
    std::string key = bytes({0x37, 0xfa, 0x21, 0x3d});
    std::string b256 = httptest::randomBytes(256, 1);
    std::string b64k = httptest::randomBytes(65536, 2);
    EXPECT_EQ(encode(frameOf(1, 5), kHello, 64), bytes({0x81, 0x05}) + kHello);
    EXPECT_EQ(encode(frameOf(1, 5, true, key), kHello, 64), bytes({0x81, 0x85}) + key + kMaskedHello.substr(4));
    EXPECT_EQ(encode(frameOf(10, 5, true, key), kHello, 64), bytes({0x8a, 0x85}) + key + kMaskedHello.substr(4));
    EXPECT_EQ(encode(frameOf(9, 5), kHello, 64), bytes({0x89, 0x05}) + kHello);
    EXPECT_EQ(encode(frameOf(2, 256), b256, 4096), header(0x82, 0x7E, 256, 2) + b256);
    EXPECT_EQ(encode(frameOf(2, 65536), b64k, 100000), header(0x82, 0x7F, 65536, 8) + b64k);
}

// One-byte buffers cut the header between all its bytes and make the encoder carry its place in
// the mask from call to call. The output must still match that of a buffer which holds the whole
// frame.
TEST(WebsocketEncoder, OneByteBuffersWriteTheSameBytesAsOneLargeBuffer) {
    std::string key = bytes({0x01, 0x80, 0xFE, 0x33});
    std::string payload = httptest::randomBytes(65536, 7);
    std::string large = encode(frameOf(2, payload.size(), true, key), payload, 1 << 20);
    std::string tiny = encode(frameOf(2, payload.size(), true, key), payload, 1);
    // 14 is the longest header: 2 first bytes, 8 of extended length and 4 of key.
    ASSERT_EQ(large.size(), 65536u + 14u);
    EXPECT_EQ(tiny, large);
    // And the masked bytes decode back to the payload on a server.
    Decoded back = decode({large}, true);
    ASSERT_EQ(back.events.size(), 1u);
    EXPECT_EQ(back.events[0].payload, payload);
}

// The lengths sit on both sides of each change of form: 125 is the last with 2 header bytes, 126
// to 65535 take 4, and 65536 takes 10. The last case stops 20 below the maximum, so with 10 header
// and 4 key bytes the sum is still 6 below it.
TEST(WebsocketEncoder, EncodedSizeCountsEachHeaderForm) {
    struct Case {
        uint64_t length;
        uint64_t header;
    } cases[] = {{0, 2}, {125, 2}, {126, 4}, {65535, 4}, {65536, 10}, {TAZU_WEBSOCKET_MAX_PAYLOAD_LENGTH - 20, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        tazu_websocket_frame f = frameOf(2, c.length);
        EXPECT_EQ(tazu_websocket_frame_encoded_size(&f), c.header + c.length);
        f.masked = true;
        EXPECT_EQ(tazu_websocket_frame_encoded_size(&f), c.header + 4 + c.length);
    }
}

// A frame that is wrong by itself gives an invalid argument error. One that is wrong just because
// of what was sent before gives an invalid state error.
TEST(WebsocketEncoder, RefusesFramesItMayNotStart) {
    tazu_http_library_init(tazu_default_allocator());
    struct Case {
        const char *name;
        std::vector<tazu_websocket_frame> before; // started and written first
        tazu_websocket_frame frame;
        int want;
    } cases[] = {
        {"opcode 16", {}, frameOf(16, 0), TAZU_ERROR_INVALID_ARGUMENT},
        {"length above 2^63 - 1", {}, frameOf(2, TAZU_WEBSOCKET_MAX_PAYLOAD_LENGTH + 1), TAZU_ERROR_INVALID_ARGUMENT},
        {"fragmented ping", {}, frameOf(9, 0, false), TAZU_ERROR_INVALID_ARGUMENT},
        {"126-byte ping", {}, frameOf(9, 126), TAZU_ERROR_INVALID_ARGUMENT},
        {"126-byte close", {}, frameOf(8, 126), TAZU_ERROR_INVALID_ARGUMENT},
        {"continuation without a message", {}, frameOf(0, 0), TAZU_ERROR_INVALID_STATE},
        {"new message inside a fragmented one", {frameOf(2, 0, false)}, frameOf(1, 0), TAZU_ERROR_INVALID_STATE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tazu_websocket_encoder encoder;
        // No payload source is needed: the frame in before is empty, and the others are refused at
        // the start.
        tazu_websocket_encoder_init(&encoder, nullptr, nullptr);
        uint8_t storage[16];
        for (const auto &b : c.before) {
            ASSERT_EQ(tazu_websocket_encoder_start_frame(&encoder, &b), 0);
            tazu_byte_buf out = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
            // The earlier frame has to be written out in full. Otherwise the next start would be
            // refused because a frame is in progress, with the same error, and the case would not
            // test the open message at all.
            ASSERT_EQ(tazu_websocket_encoder_process(&encoder, &out), 0);
        }
        EXPECT_EQ(tazu_websocket_encoder_start_frame(&encoder, &c.frame), -1);
        EXPECT_EQ(tazu_last_error(), c.want);
        // A refused start must leave the encoder idle, without a half-begun frame.
        EXPECT_FALSE(tazu_websocket_encoder_is_frame_in_progress(&encoder));
    }
    tazu_http_library_clean_up();
}

TEST(WebsocketEncoder, HoldsThePayloadToItsStatedLength) {
    tazu_http_library_init(tazu_default_allocator());
    // A frame in progress refuses another, and a process without a frame fails.
    tazu_websocket_encoder encoder;
    Source source{"abc"};
    tazu_websocket_encoder_init(&encoder, streamFrom, &source);
    tazu_websocket_frame f = frameOf(2, 3);
    uint8_t storage[2];
    tazu_byte_buf out = tazu_byte_buf_from_empty_array(storage, sizeof(storage));
    EXPECT_EQ(tazu_websocket_encoder_process(&encoder, &out), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);
    ASSERT_EQ(tazu_websocket_encoder_start_frame(&encoder, &f), 0);
    EXPECT_EQ(tazu_websocket_encoder_start_frame(&encoder, &f), -1);
    EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_STATE);

    // A payload source with more than stated fails the frame.
    int error = 0;
    (void)encode(frameOf(2, 3), "abcdef", 64, &error);
    // The frame states 3 bytes, and the 64-byte buffer has room for streamFrom to add all 6, so
    // the excess shows in the first round.
    EXPECT_EQ(error, TAZU_ERROR_HTTP_OUTGOING_STREAM_LENGTH_INCORRECT);

    // One with nothing yet leaves the encoder waiting, and it resumes when bytes come.
    Source later{""};
    tazu_websocket_encoder waiting;
    tazu_websocket_encoder_init(&waiting, streamFrom, &later);
    tazu_websocket_frame g = frameOf(1, 2);
    ASSERT_EQ(tazu_websocket_encoder_start_frame(&waiting, &g), 0);
    // This buffer is not emptied between the two process calls. The payload lands behind the 2
    // header bytes, and the last check sees the whole 4-byte frame.
    uint8_t big[16];
    tazu_byte_buf buf = tazu_byte_buf_from_empty_array(big, sizeof(big));
    ASSERT_EQ(tazu_websocket_encoder_process(&waiting, &buf), 0);
    EXPECT_EQ(buf.len, 2u) << "the header is written";
    EXPECT_TRUE(tazu_websocket_encoder_is_frame_in_progress(&waiting));
    // The encoder holds a pointer to later, whose at is still 0, so the next call reads the new
    // payload from its start.
    later.payload = "ok";
    ASSERT_EQ(tazu_websocket_encoder_process(&waiting, &buf), 0);
    EXPECT_FALSE(tazu_websocket_encoder_is_frame_in_progress(&waiting));
    EXPECT_EQ(httptest::str(tazu_byte_cursor_from_buf(&buf)), bytes({0x81, 0x02, 'o', 'k'}));
    tazu_http_library_clean_up();
}

// Pieces of 1 to |seed| + 1 bytes.
std::vector<std::string> piecesOf(const std::string &wire, size_t seed) {
    std::vector<std::string> pieces;
    for (size_t at = 0, i = 0; at < wire.size(); ++i) {
        // The step of 7 varies the sizes without random numbers. With seed 3 they run 4, 3, 2, 1
        // and then repeat. The size is at least 1, so the loop moves on, and the last piece is cut
        // to what remains.
        size_t n = std::min(1 + (i * 7 + seed) % (seed + 1), wire.size() - at);
        pieces.push_back(wire.substr(at, n));
        at += n;
    }
    return pieces;
}

// The encoder's buffers and the decoder's pieces cut the frame at different places, so each side
// has to keep its own place in the mask. Length 0 is included: the frame is then a header and a
// key, and must still be reported.
TEST(WebsocketCodec, MaskedFramesRoundTripAtEveryKeyOffset) {
    // Pieces of every length up to 17 start the mask at every offset and leave tails of every size.
    std::string key = bytes({0xA5, 0x5A, 0x0F, 0xF0});
    for (size_t n = 0; n < 40; ++n) {
        SCOPED_TRACE(n);
        std::string payload = httptest::randomBytes(n, static_cast<uint32_t>(n));
        // 64 takes the whole frame at once, as the longest is 2 + 4 + 39 = 45 bytes.
        for (size_t chunk : {1, 3, 7, 9, 17, 64}) {
            std::string wire = encode(frameOf(2, n, true, key), payload, chunk);
            Decoded back = decode(piecesOf(wire, chunk), true);
            ASSERT_EQ(back.error, 0);
            ASSERT_EQ(back.events.size(), 1u);
            ASSERT_EQ(back.events[0].payload, payload);
        }
    }
}

// Masking in place against the definition (byte i with key byte (offset + i) mod 4), for every length through the
// vector steps and their tails, at every key offset and from starts at every distance to a 32-byte boundary; the
// bytes around stay as they were.
TEST(WebsocketCodec, MaskingInPlaceFollowsTheKeyAtEveryLengthOffsetAndStart) {
    const uint8_t key[4] = {0x9e, 0x37, 0x79, 0xb9};
    std::string payload = httptest::randomBytes(400, 11);
    // Room for the shift to a 32-byte boundary, the start offset, the longest payload and 8 guard
    // bytes.
    std::vector<uint8_t> room(32 + 32 + 400 + 8);
    // The negated address modulo 32 is the distance up to the next boundary: an address that is 12
    // past one gives 20, and one already on a boundary gives 0.
    uint8_t *const aligned = room.data() + (-reinterpret_cast<uintptr_t>(room.data()) & 31);
    for (size_t start = 0; start < 32; ++start) {
        // Offsets 4 to 7 check that the offset wraps with the key, so 5 must act like 1.
        for (uint64_t offset = 0; offset < 8; ++offset) {
            for (size_t n = 0; n <= 400; ++n) {
                // Resets the bytes before, under and after the payload, since the previous round
                // changed them. A write outside the payload then shows up as a byte that is no
                // longer 0x5a.
                std::memset(aligned, 0x5a, start + n + 8);
                std::memcpy(aligned + start, payload.data(), n);
                tazu_websocket_mask(aligned + start, n, key, offset);
                std::string buffer(reinterpret_cast<const char *>(aligned), start + n + 8);
                std::string want(start + n + 8, '\x5a');
                for (size_t i = 0; i < n; ++i) {
                    want[start + i] = static_cast<char>(payload[i] ^ key[(offset + i) % 4]);
                }
                // The loops make 102656 combinations, so they are compared by hand and the test
                // stops at the first mismatch with its three values.
                if (buffer != want) {
                    ADD_FAILURE() << n << " bytes from " << start << " at key offset " << offset;
                    return;
                }
            }
        }
    }
}

// Encodes |frame| with |payload| given whole through output buffers of |chunk| bytes.
std::string encodeWhole(tazu_websocket_frame frame, const std::string &payload, size_t chunk) {
    tazu_websocket_encoder encoder;
    tazu_websocket_encoder_init(&encoder, nullptr, nullptr);
    // The call passes a pointer without a size, so the frame's payload_length must match the
    // string. The caller's string outlives the loop, which keeps the pointer valid until the frame
    // is done.
    EXPECT_EQ(
        tazu_websocket_encoder_start_frame_with_payload(
            &encoder, &frame, reinterpret_cast<const uint8_t *>(payload.data())),
        0);
    std::string out;
    std::vector<uint8_t> buffer(chunk);
    // The limit ends a run without progress; the longest frame here needs 70014 rounds of one
    // byte.
    for (int rounds = 0; tazu_websocket_encoder_is_frame_in_progress(&encoder) && rounds < 1 << 20; ++rounds) {
        tazu_byte_buf buf = tazu_byte_buf_from_empty_array(buffer.data(), buffer.size());
        EXPECT_EQ(tazu_websocket_encoder_process(&encoder, &buf), 0);
        out += httptest::str(tazu_byte_cursor_from_buf(&buf));
    }
    return out;
}

// Uses the streamed path as the reference for the whole-payload path, so the two must agree byte
// for byte. The lengths also reach all three header forms: up to 96, 1000 and 70000. The smallest
// buffers end inside the header as well as inside the payload.
TEST(WebsocketEncoder, APayloadGivenWholeWritesWhatTheStreamedOneWrites) {
    // Lengths around the 32-byte steps of the copy, and buffers that start the mask at every offset.
    std::string key = bytes({0x9e, 0x37, 0x79, 0xb9});
    for (size_t n : {0, 1, 31, 32, 33, 95, 96, 1000, 70000}) {
        std::string payload = httptest::randomBytes(n, static_cast<uint32_t>(n) + 3);
        for (size_t chunk : {1, 5, 31, 33, 64, 4096}) {
            SCOPED_TRACE(testing::Message() << n << " bytes in buffers of " << chunk);
            for (bool masked : {false, true}) {
                auto frame = frameOf(2, n, true, masked ? key : std::string());
                EXPECT_EQ(encodeWhole(frame, payload, chunk), encode(frame, payload, chunk));
            }
        }
    }
}

} // namespace
