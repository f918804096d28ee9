// HTTP/2 frames and the frame encoder: names and limits, frames resumed across buffers of any size, HEADERS split into
// CONTINUATIONs, DATA held to both flow-control windows, and an encoder that stops for good after a failure.
#include "h2_support.h"

#include <tazu/io/stream.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace httptest::h2frames {

TEST(H2Names, FrameTypesAndErrorCodes) {
    EXPECT_STREQ(tazu_h2_frame_type_to_str(TAZU_H2_FRAME_T_DATA), "DATA");
    EXPECT_STREQ(tazu_h2_frame_type_to_str(TAZU_H2_FRAME_T_CONTINUATION), "CONTINUATION");
    EXPECT_STREQ(tazu_h2_frame_type_to_str(TAZU_H2_FRAME_T_UNKNOWN), "**UNKNOWN**");
    EXPECT_STREQ(tazu_http2_error_code_to_str(TAZU_HTTP2_ERR_ENHANCE_YOUR_CALM), "ENHANCE_YOUR_CALM");
    EXPECT_STREQ(tazu_http2_error_code_to_str(TAZU_HTTP2_ERR_HTTP_1_1_REQUIRED), "HTTP_1_1_REQUIRED");
    // HTTP/2's own codes end at 13, HTTP_1_1_REQUIRED, so 14 is the first without a name.
    EXPECT_STREQ(tazu_http2_error_code_to_str(static_cast<tazu_http2_error_code>(14)), "UNKNOWN_ERROR");
}

// An error is a pair: a code to tell the peer and a code to report locally. Building it from one
// side fills the other with a general value: an HTTP/2 code gets TAZU_ERROR_HTTP_PROTOCOL_ERROR,
// and a local error becomes INTERNAL_ERROR for the peer.
TEST(H2Names, ErrorPairsAndStreamIds) {
    tazu_h2err protocol = tazu_h2err_from_h2_code(TAZU_HTTP2_ERR_FRAME_SIZE_ERROR);
    EXPECT_EQ(protocol.h2_code, uint32_t(TAZU_HTTP2_ERR_FRAME_SIZE_ERROR));
    EXPECT_EQ(protocol.tazu_code, TAZU_ERROR_HTTP_PROTOCOL_ERROR);
    tazu_h2err ours = tazu_h2err_from_tazu_code(TAZU_ERROR_OOM);
    EXPECT_EQ(ours.h2_code, uint32_t(TAZU_HTTP2_ERR_INTERNAL_ERROR));
    EXPECT_EQ(ours.tazu_code, TAZU_ERROR_OOM);
    // Success needs both halves at zero; a single non-zero half makes it a failure.
    EXPECT_TRUE(tazu_h2err_success(tazu_h2err{0, 0}));
    EXPECT_TRUE(tazu_h2err_failed(tazu_h2err{0, 1}));
    EXPECT_TRUE(tazu_h2err_failed(tazu_h2err{1, 0}));

    // Stream ids have 31 bits and 0 stands for the connection itself, which leaves 1 to
    // 2147483647. The refused values are 0, the first one past the top and the largest of 32 bits;
    // both ends of the valid range are checked after the loop.
    for (uint32_t id : {0u, 2147483648u, 4294967295u}) {
        EXPECT_EQ(tazu_h2_validate_stream_id(id), -1) << id;
        EXPECT_EQ(tazu_last_error(), TAZU_ERROR_INVALID_ARGUMENT);
    }
    EXPECT_EQ(tazu_h2_validate_stream_id(1), 0);
    EXPECT_EQ(tazu_h2_validate_stream_id(2147483647u), 0);
}

// Frames written into buffers of a given size until each is complete.
class H2Frames : public HttpLibrary {
protected:
    void SetUp() override {
        HttpLibrary::SetUp();
        tazu_h2_frame_encoder_init(&encoder, tazu_default_allocator(), this);
    }
    void TearDown() override {
        tazu_h2_frame_encoder_clean_up(&encoder);
        HttpLibrary::TearDown();
    }

    // The pieces written into buffers of |room| bytes each; the frame is destroyed.
    std::vector<std::string> encode(tazu_h2_frame *frame, size_t room = 1 << 20) {
        // Each round offers the same storage again as an empty buffer, so a piece is copied out
        // before the next round overwrites it. A call that returns 0 without completing the frame
        // wants more room. The cap on rounds ends the loop for a frame that never completes.
        std::vector<std::string> pieces;
        std::string storage(room, '\0');
        bool complete = false;
        for (int round = 0; !complete && round < 100000; ++round) {
            tazu_byte_buf out = tazu_byte_buf_from_empty_array(storage.data(), storage.size());
            EXPECT_EQ(tazu_h2_encode_frame(&encoder, frame, &out, &complete), 0) << errorName(tazu_last_error());
            pieces.push_back(str(out));
        }
        tazu_h2_frame_destroy(frame);
        return pieces;
    }
    // For frames that fit the default room of 1 MiB in one call. A wrong number of pieces is
    // recorded as a failure, but the first piece is still returned so that the test can go on. The
    // frame is gone afterwards, as encode() destroys it.
    std::string encodeWhole(tazu_h2_frame *frame) {
        auto pieces = encode(frame);
        EXPECT_EQ(pieces.size(), 1u);
        return pieces.empty() ? std::string() : pieces.front();
    }

    tazu_h2_frame_encoder encoder{};
};

TEST_F(H2Frames, ConstructorsRefuseBadArguments) {
    tazu_allocator *a = tazu_default_allocator();
    tazu_http_headers *headers = tazu_http_headers_new(a);
    // A setting takes 6 bytes, so 2730 of them fill 16380 and 2731 would need 16386, more than the
    // 16384 bytes allowed in a frame by default. The full list is refused below, and one setting
    // fewer is accepted.
    std::vector<tazu_http2_setting> settings(2731, tazu_http2_setting{TAZU_HTTP2_SETTINGS_ENABLE_PUSH, 0});
    tazu_h2_frame_priority_settings rootDependency{0, false, 16};
    // Each constructor runs inside the loop, so the error is read right after the call that set
    // it. The lambdas capture by reference, hence the headers may be released only once the loop
    // is done.
    struct Case {
        const char *name;
        std::function<tazu_h2_frame *()> make;
    };
    const Case cases[] = {
        {"HEADERS on stream 0", [&] { return tazu_h2_frame_new_headers(a, 0, headers, false, 0, nullptr); }},
        {"HEADERS on stream 2^31", [&] { return tazu_h2_frame_new_headers(a, 1u << 31, headers, false, 0, nullptr); }},
        {"HEADERS depending on stream 0",
         [&] { return tazu_h2_frame_new_headers(a, 1, headers, false, 0, &rootDependency); }},
        {"PUSH_PROMISE of stream 0", [&] { return tazu_h2_frame_new_push_promise(a, 1, 0, headers, 0); }},
        {"PRIORITY on stream 0", [&] { return tazu_h2_frame_new_priority(a, 0, &rootDependency); }},
        {"RST_STREAM on stream 0", [&] { return tazu_h2_frame_new_rst_stream(a, 0, 0); }},
        {"SETTINGS ACK with settings", [&] { return tazu_h2_frame_new_settings(a, settings.data(), 1, true); }},
        {"2731 SETTINGS", [&] { return tazu_h2_frame_new_settings(a, settings.data(), 2731, false); }},
        {"WINDOW_UPDATE of 2^31", [&] { return tazu_h2_frame_new_window_update(a, 1, 2147483648u); }},
        {"WINDOW_UPDATE on stream 2^31", [&] { return tazu_h2_frame_new_window_update(a, 1u << 31, 1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.make(), nullptr);
        EXPECT_EQ(errorName(tazu_last_error()), "TAZU_ERROR_INVALID_ARGUMENT");
    }
    tazu_http_headers_release(headers);

    EXPECT_EQ(encodeWhole(tazu_h2_frame_new_settings(a, settings.data(), 2730, false)).size(), 9u + 16380u);
    // An increment of 0 is not refused by the constructor; it goes out as four zero bytes.
    EXPECT_EQ(
        hex(encodeWhole(tazu_h2_frame_new_window_update(a, 0, 0))),
        "000004080000000000"
        "00000000");
    uint8_t opaque[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    tazu_h2_frame *ping = tazu_h2_frame_new_ping(a, false, opaque);
    tazu_h2_frame *pingAck = tazu_h2_frame_new_ping(a, true, opaque);
    EXPECT_FALSE(ping->high_priority);
    EXPECT_TRUE(pingAck->high_priority) << "answers to the peer go ahead of the queue";
    EXPECT_EQ(
        hex(encodeWhole(pingAck)),
        "000008060100000000"
        "0102030405060708");
    // The ACK was destroyed by encodeWhole(); this ping was never written, so it is freed here.
    tazu_h2_frame_destroy(ping);
}

// The payload starts with 4 bytes of last stream id and 4 of error code, which leaves 16384 - 8 =
// 16376 for debug data. With one byte more the debug data is left out altogether, not cut short,
// and the GOAWAY still goes out with its payload of 8.
TEST_F(H2Frames, GoawayDropsDebugDataBeyondTheSmallestFrame) {
    CapturingLogger logger(TAZU_LL_WARN);
    std::string debug(16377, 'd');
    std::string kept = encodeWhole(
        tazu_h2_frame_new_goaway(tazu_default_allocator(), 5, 2, cursor(std::string_view(debug).substr(0, 16376))));
    EXPECT_EQ(kept.size(), 9u + 8u + 16376u);
    EXPECT_EQ(
        hex(kept.substr(0, 17)),
        "004000070000000000"
        "0000000500000002");
    std::string dropped = encodeWhole(tazu_h2_frame_new_goaway(tazu_default_allocator(), 5, 2, cursor(debug)));
    EXPECT_EQ(
        hex(dropped),
        "000008070000000000"
        "0000000500000002");
    EXPECT_TRUE(logger.contains("Sending GOAWAY without debug-data. Debug-data size 16377 exceeds internal limit of "
                                "16376"))
        << logger.joined();
}

// RST_STREAM is 9 + 4 = 13 bytes. The first buffer takes 5 and the second the remaining 8, so the
// position within the frame has to be kept between calls, and the caller passes the same frame
// again with a new buffer.
TEST_F(H2Frames, PrebuiltFramesResumeAtAnyByte) {
    tazu_h2_frame *rst = tazu_h2_frame_new_rst_stream(tazu_default_allocator(), 3, 8);
    std::string storage(20, '\0');
    bool complete = true;
    tazu_byte_buf five = tazu_byte_buf_from_empty_array(storage.data(), 5);
    ASSERT_EQ(tazu_h2_encode_frame(&encoder, rst, &five, &complete), 0);
    EXPECT_FALSE(complete);
    EXPECT_EQ(hex(str(five)), "0000040300");
    tazu_byte_buf twenty = tazu_byte_buf_from_empty_array(storage.data(), 20);
    ASSERT_EQ(tazu_h2_encode_frame(&encoder, rst, &twenty, &complete), 0);
    EXPECT_TRUE(complete);
    EXPECT_EQ(hex(str(twenty)), "0000000300000008");
    tazu_h2_frame_destroy(rst);

    // A frame written a byte at a time reads the same.
    auto pieces = encode(tazu_h2_frame_new_window_update(tazu_default_allocator(), 7, 1000), 1);
    // The call that writes the thirteenth byte must also report completion, or there would be an
    // empty fourteenth piece.
    EXPECT_EQ(pieces.size(), 13u);
    std::string joined;
    for (const auto &p : pieces)
        joined += p;
    EXPECT_EQ(hex(joined), "000004080000000007000003e8");
}

// Unlike the prebuilt frames above, HEADERS and DATA are not cut inside their 9-byte prefix: with
// 4 bytes of room nothing is written, the call succeeds and the frame stays incomplete.
TEST_F(H2Frames, HeadersAndDataWaitForRoomWithoutFailing) {
    tazu_allocator *a = tazu_default_allocator();
    tazu_http_headers *headers = tazu_http_headers_new(a);
    ASSERT_EQ(tazu_http2_headers_set_response_status(headers, 200), 0);
    tazu_h2_frame *frame = tazu_h2_frame_new_headers(a, 1, headers, false, 0, nullptr);
    std::string storage(64, '\0');
    tazu_byte_buf four = tazu_byte_buf_from_empty_array(storage.data(), 4);
    bool complete = true;
    ASSERT_EQ(tazu_h2_encode_frame(&encoder, frame, &four, &complete), 0);
    EXPECT_FALSE(complete);
    EXPECT_EQ(four.len, 0u);

    // The frame waits: nothing else may be written meanwhile.
    tazu_h2_frame *other = tazu_h2_frame_new_rst_stream(a, 1, 0);
    tazu_byte_buf ample = tazu_byte_buf_from_empty_array(storage.data(), storage.size());
    // A frame that has been started holds the encoder even when none of it was written. This
    // refusal has no lasting effect: it writes nothing, and the next call with the first frame
    // completes it. An error during encoding is final, as AFailureStopsTheEncoderForGood shows.
    EXPECT_EQ(tazu_h2_encode_frame(&encoder, other, &ample, &complete), -1);
    EXPECT_EQ(errorName(tazu_last_error()), "TAZU_ERROR_INVALID_STATE");
    ASSERT_EQ(tazu_h2_encode_frame(&encoder, frame, &ample, &complete), 0);
    EXPECT_TRUE(complete);
    // The block is a single byte: 88 is entry 8 of HPACK's static table, :status 200. Flag 04 is
    // END_HEADERS.
    EXPECT_EQ(
        hex(str(ample)),
        "000001010400000001"
        "88");
    tazu_h2_frame_destroy(frame);
    tazu_h2_frame_destroy(other);
    tazu_http_headers_release(headers);

    std::string body = "data";
    tazu_byte_cursor bodyCursor = cursor(body);
    tazu_input_stream *stream = tazu_input_stream_new_from_cursor(a, &bodyCursor);
    int32_t streamWindow = 65535;
    size_t connectionWindow = 65535;
    // Both flags start as true, so the call itself has to clear them. A stall means that the body
    // had too little to give; lack of room is not one, and the stream window is not charged for
    // it.
    bool bodyComplete = true;
    bool stalled = true;
    four = tazu_byte_buf_from_empty_array(storage.data(), 4);
    ASSERT_EQ(
        tazu_h2_encode_data_frame(
            &encoder, 1, stream, true, 0, &streamWindow, &connectionWindow, &four, &bodyComplete, &stalled),
        0);
    EXPECT_EQ(four.len, 0u);
    EXPECT_FALSE(bodyComplete);
    EXPECT_FALSE(stalled);
    EXPECT_EQ(streamWindow, 65535);
    tazu_input_stream_release(stream);
}

TEST_F(H2Frames, ALargeBlockGoesOutAsHeadersAndContinuationsAndReadsBack) {
    tazu_allocator *a = tazu_default_allocator();
    // Huffman coding would change the size of the block, which is meant to be exactly 40000 bytes:
    // 16384 + 16384 + 7232.
    tazu_hpack_encoder_set_huffman_mode(&encoder.hpack, TAZU_HPACK_HUFFMAN_NEVER);
    // Literal without indexing, new name "x": 00 01 78, the value's length in 4 bytes (7f + 3), the value.
    const std::string value(40000 - 7, 'v');
    tazu_http_headers *headers = tazu_http_headers_new(a);
    tazu_http_header header{cursor("x"), cursor(value), TAZU_HTTP_HEADER_COMPRESSION_NO_CACHE};
    ASSERT_EQ(tazu_http_headers_add_header(headers, &header), 0);
    auto pieces = encode(tazu_h2_frame_new_headers(a, 1, headers, true, 0, nullptr));
    tazu_http_headers_release(headers);
    ASSERT_EQ(pieces.size(), 1u);
    const std::string bytes = pieces.front();

    struct Want {
        uint32_t length;
        uint8_t type;
        uint8_t flags;
    };
    // END_STREAM goes on the HEADERS, because CONTINUATION has no such flag, and END_HEADERS goes
    // on the last frame of the block.
    const Want want[] = {{16384, kHeaders, kEndStream}, {16384, kContinuation, 0}, {7232, kContinuation, kEndHeaders}};
    size_t at = 0;
    for (const auto &w : want) {
        ASSERT_LE(at + 9, bytes.size());
        EXPECT_EQ(hex(bytes.substr(at, 9)), hex(be(w.length, 3) + be(w.type, 1) + be(w.flags, 1) + be(1, 4)));
        at += 9 + w.length;
    }
    EXPECT_EQ(at, bytes.size());

    H2DecoderDriver decoder;
    // The first frame a peer sends on a connection must be SETTINGS, so the decoder gets one
    // before the frames under test; it accounts for the first event. The block has no :status and
    // ends the stream, so it is reported as trailing.
    decoder.feed(settingsFrame());
    ASSERT_TRUE(decoder.feed(bytes));
    EXPECT_EQ(
        decoder.events(),
        (std::vector<std::string>{
            "settings:", "headers:1", "header:1:trailing:x=" + value, "end-headers:1:trailing", "end-stream:1"}));
}

TEST_F(H2Frames, HeadersSplitByTheRoomOfEachBufferReadBack) {
    tazu_allocator *a = tazu_default_allocator();
    tazu_http_headers *headers = tazu_http_headers_new(a);
    ASSERT_EQ(tazu_http2_headers_set_response_status(headers, 200), 0);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(
            tazu_http_headers_add(headers, cursor("x-" + std::to_string(i)), cursor("value " + std::to_string(i))), 0);
    tazu_h2_frame_priority_settings priority{3, true, 200};
    for (size_t room : {40u, 64u, 1000u}) {
        SCOPED_TRACE(room);
        // The decoder below is new in each round and starts with an empty HPACK table. An encoder
        // that kept its table from the round before could send indexes this decoder cannot
        // resolve, so it is replaced as well. TearDown cleans up the last one.
        tazu_h2_frame_encoder_clean_up(&encoder);
        tazu_h2_frame_encoder_init(&encoder, a, this);
        // Padding and priority take room beside the block: 9 for the prefix, 1 for Pad Length, 5
        // for the priority and 4 of padding make 19, so a buffer of 40 leaves at most 21 bytes of
        // block in the first frame.
        auto pieces = encode(tazu_h2_frame_new_headers(a, 1, headers, false, 4, &priority), room);
        H2DecoderDriver decoder;
        decoder.feed(settingsFrame());
        for (const auto &p : pieces) {
            EXPECT_LE(p.size(), room);
            ASSERT_TRUE(decoder.feed(p));
        }
        auto events = decoder.events();
        // One event for the settings, one for the start of the headers, 21 for :status and the
        // twenty x- fields, and one for the end; the fields therefore sit at positions 2 to 22.
        ASSERT_EQ(events.size(), 1u + 1u + 21u + 1u);
        EXPECT_EQ(events[2], "header:1:main::status=200");
        EXPECT_EQ(events[22], "header:1:main:x-19=value 19");
    }
    tazu_http_headers_release(headers);
}

// A body that hands out what the test allows, then waits (not at its end). With endsOnEmptyRead it tells its end
// only once a read found nothing more, as a stream over a source that cannot look ahead does.
struct TrickleStream {
    tazu_input_stream base{};
    std::string data;
    size_t available = 0; // bytes that may be read now
    size_t at = 0;
    bool endsOnEmptyRead = false;
    bool endSeen = false;

    // base.impl points back at this object, so it must stay where it was built: a copy would still
    // read through the first one. The last two callbacks do nothing, because the object belongs to
    // the test's scope.
    explicit TrickleStream(std::string d) : data(std::move(d)) {
        static const tazu_input_stream_vtable vtable = {
            nullptr, read, status, nullptr, [](tazu_input_stream *) {}, [](tazu_input_stream *) {}};
        base.vtable = &vtable;
        base.impl = this;
    }
    // Hands out the least of what the test allows, what dest has room for and what is left. Zero
    // bytes is a normal result, still returned as success; status() then tells a body at its end
    // from one that merely has nothing to give yet.
    static int read(tazu_input_stream *s, tazu_byte_buf *dest) {
        auto *self = static_cast<TrickleStream *>(s->impl);
        size_t n = std::min({self->available, dest->capacity - dest->len, self->data.size() - self->at});
        tazu_byte_buf_write(dest, reinterpret_cast<const uint8_t *>(self->data.data() + self->at), n);
        // For "abc" the read that takes the last byte leaves this false, and the next read,
        // finding nothing, sets it. An empty read with data still left does not count as the end.
        self->endSeen = self->endSeen || (n == 0 && self->at == self->data.size());
        self->at += n;
        self->available -= n;
        return 0;
    }
    static int status(tazu_input_stream *s, tazu_stream_status *out) {
        auto *self = static_cast<TrickleStream *>(s->impl);
        out->is_end_of_stream = self->endsOnEmptyRead ? self->endSeen : self->at == self->data.size();
        out->is_valid = true;
        return 0;
    }
};

// The data sent is the least of what the two windows, the room after the 9-byte prefix and the
// body allow. END_STREAM appears only on the frame that finishes an ending body, and a stall is
// reported only when the body itself was the limit.
TEST_F(H2Frames, DataIsHeldToBothWindows) {
    struct Case {
        const char *name;
        std::string body;
        size_t available; // of the body, before the call
        bool endsStream;
        uint8_t pad;
        int32_t streamWindow;
        size_t connectionWindow;
        size_t room;
        // what comes out
        std::string header; // hex of the 9-byte prefix, "" for nothing written
        size_t dataLength;
        bool complete;
        bool stalled;
    };
    const std::string k500(500, 'b');
    // In the room case 29 - 9 = 20 bytes are left, 0x14 in the prefix. Padding of 4 makes the
    // length 3 + 1 + 4 = 8, and flags 09 combine END_STREAM with PADDED. Padding of 200 costs 201
    // bytes, more than the connection window of 100, so no frame is written, and that is not a
    // stall.
    const Case cases[] = {
        {"the stream window binds", k500, 500, true, 0, 100, 1000, 4096, "000064000000000001", 100, false, false},
        {"the connection window binds", k500, 500, true, 0, 1000, 50, 4096, "000032000000000001", 50, false, false},
        {"the room binds", k500, 500, true, 0, 1000, 1000, 9 + 20, "000014000000000001", 20, false, false},
        {"the whole body ends the stream", "abc", 3, true, 0, 1000, 1000, 4096, "000003000100000001", 3, true, false},
        {"the whole body, the stream goes on",
         "abc",
         3,
         false,
         0,
         1000,
         1000,
         4096,
         "000003000000000001",
         3,
         true,
         false},
        {"padding", "abc", 3, true, 4, 1000, 1000, 4096, "000008000900000001", 3, true, false},
        {"an empty body at its end", "", 0, true, 0, 1000, 1000, 4096, "000000000100000001", 0, true, false},
        // No empty DATA frame for a write that ends with nothing and does not end the stream.
        {"an empty write, the stream goes on", "", 0, false, 0, 1000, 1000, 4096, "", 0, true, false},
        {"a body that gives less than there is room for",
         k500,
         10,
         true,
         0,
         1000,
         1000,
         4096,
         "00000a000000000001",
         10,
         false,
         true},
        {"a body that gives nothing", k500, 0, true, 0, 1000, 1000, 4096, "", 0, false, true},
        {"a window smaller than the padding", "abc", 3, true, 200, 1000, 100, 4096, "", 0, false, false},
        {"a closed window", "abc", 3, true, 0, 0, 1000, 4096, "", 0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TrickleStream body(c.body);
        body.available = c.available;
        int32_t streamWindow = c.streamWindow;
        size_t connectionWindow = c.connectionWindow;
        std::string storage(c.room, '\0');
        tazu_byte_buf out = tazu_byte_buf_from_empty_array(storage.data(), storage.size());
        bool complete = false;
        bool stalled = false;
        ASSERT_EQ(
            tazu_h2_encode_data_frame(
                &encoder,
                1,
                &body.base,
                c.endsStream,
                c.pad,
                &streamWindow,
                &connectionWindow,
                &out,
                &complete,
                &stalled),
            0);
        EXPECT_EQ(complete, c.complete);
        EXPECT_EQ(stalled, c.stalled);
        std::string bytes = str(out);
        // With no frame written the stream window must be untouched, and there is no prefix to
        // look at.
        if (c.header.empty()) {
            EXPECT_EQ(bytes, "");
            EXPECT_EQ(streamWindow, c.streamWindow);
            continue;
        }
        ASSERT_GE(bytes.size(), 9u);
        EXPECT_EQ(hex(bytes.substr(0, 9)), c.header);
        // Flow control covers the whole payload: the Pad Length byte and the padding as well as
        // the data. In the padding case both windows drop from 1000 to 992.
        size_t padCost = c.pad > 0 ? c.pad + 1u : 0u;
        ASSERT_EQ(bytes.size(), 9 + padCost + c.dataLength);
        if (c.pad > 0) {
            EXPECT_EQ(static_cast<uint8_t>(bytes[9]), c.pad);
            EXPECT_EQ(bytes.substr(10 + c.dataLength), std::string(c.pad, '\0'));
        }
        EXPECT_EQ(bytes.substr(9 + (c.pad > 0 ? 1 : 0), c.dataLength), c.body.substr(0, c.dataLength));
        EXPECT_EQ(streamWindow, c.streamWindow - static_cast<int32_t>(padCost + c.dataLength));
        EXPECT_EQ(connectionWindow, c.connectionWindow - (padCost + c.dataLength));
    }

    int32_t window = 100;
    size_t connection = 100;
    bool complete = false;
    bool stalled = false;
    std::string storage(64, '\0');
    tazu_byte_buf out = tazu_byte_buf_from_empty_array(storage.data(), storage.size());
    // A body that tells its end only on an empty read: its last bytes still carry END_STREAM, in one frame.
    TrickleStream lookless("abc");
    lookless.available = 3;
    lookless.endsOnEmptyRead = true;
    // To put END_STREAM on this frame, the encoder has to read again after the three bytes and get
    // nothing before it settles the flags.
    ASSERT_EQ(
        tazu_h2_encode_data_frame(
            &encoder, 1, &lookless.base, true, 0, &window, &connection, &out, &complete, &stalled),
        0);
    EXPECT_EQ(hex(str(out)), "000003000100000001" + hex("abc"));
    EXPECT_TRUE(complete);
    EXPECT_FALSE(stalled);
    // Windows and buffer are made fresh, so neither can hold the frame back and the stream id of 0
    // is what gets refused.
    window = 100;
    connection = 100;
    out.len = 0;
    TrickleStream body("x");
    EXPECT_EQ(
        tazu_h2_encode_data_frame(&encoder, 0, &body.base, true, 0, &window, &connection, &out, &complete, &stalled),
        -1);
    EXPECT_EQ(errorName(tazu_last_error()), "TAZU_ERROR_INVALID_ARGUMENT");
}

// Compression value 5 is accepted when the header is added and fails only when the block is
// encoded. A block that breaks off can leave the HPACK table out of step with the peer's, so the
// encoder refuses any further frame, even an RST_STREAM, which has no header block.
TEST_F(H2Frames, AFailureStopsTheEncoderForGood) {
    CapturingLogger logger(TAZU_LL_ERROR);
    tazu_allocator *a = tazu_default_allocator();
    tazu_http_headers *headers = tazu_http_headers_new(a);
    tazu_http_header bad{cursor("x"), cursor("y"), static_cast<tazu_http_header_compression>(5)};
    ASSERT_EQ(tazu_http_headers_add_header(headers, &bad), 0);
    tazu_h2_frame *frame = tazu_h2_frame_new_headers(a, 1, headers, false, 0, nullptr);
    std::string storage(64, '\0');
    tazu_byte_buf out = tazu_byte_buf_from_empty_array(storage.data(), storage.size());
    bool complete = false;
    EXPECT_EQ(tazu_h2_encode_frame(&encoder, frame, &out, &complete), -1);
    EXPECT_TRUE(logger.contains("Failed to encode frame type=HEADERS stream_id=1")) << logger.joined();
    tazu_h2_frame_destroy(frame);
    tazu_http_headers_release(headers);

    tazu_h2_frame *rst = tazu_h2_frame_new_rst_stream(a, 1, 0);
    EXPECT_EQ(tazu_h2_encode_frame(&encoder, rst, &out, &complete), -1);
    EXPECT_EQ(errorName(tazu_last_error()), "TAZU_ERROR_INVALID_STATE");
    EXPECT_TRUE(logger.contains("Encoder cannot be used again after an error"));
    EXPECT_EQ(out.len, 0u);
    tazu_h2_frame_destroy(rst);
}

TEST_F(H2Frames, ThePeersSettingsReachTheEncoder) {
    tazu_allocator *a = tazu_default_allocator();
    // Both limits have to be set before the block is encoded: the smaller table is announced at
    // the start of the next block, and the frame size decides where that block is split.
    tazu_h2_frame_encoder_set_setting_header_table_size(&encoder, 100);
    tazu_h2_frame_encoder_set_setting_max_frame_size(&encoder, 20000);
    tazu_http_headers *headers = tazu_http_headers_new(a);
    ASSERT_EQ(tazu_http2_headers_set_response_status(headers, 200), 0);
    // Even in Huffman code, at 7 bits for each 'v', this takes 16625 bytes. That is above the
    // default limit of 16384, and coded or raw the block stays below 20000, so it fits into one
    // frame only because the limit was raised.
    std::string value(19000, 'v');
    tazu_http_header big{cursor("x"), cursor(value), TAZU_HTTP_HEADER_COMPRESSION_NO_CACHE};
    ASSERT_EQ(tazu_http_headers_add_header(headers, &big), 0);
    std::string bytes = encodeWhole(tazu_h2_frame_new_headers(a, 1, headers, false, 0, nullptr));
    tazu_http_headers_release(headers);
    // One frame of more than 16384 bytes, its block opening with the size update to 100.
    EXPECT_EQ(
        bytes.size() - 9,
        static_cast<size_t>(
            static_cast<uint8_t>(bytes[0]) << 16 | static_cast<uint8_t>(bytes[1]) << 8 |
            static_cast<uint8_t>(bytes[2])));
    EXPECT_GT(bytes.size(), 16384u + 9u);
    // The size update is 3f 45: the bits 001, five bits filled with 31, then 0x45 = 69, and 31 +
    // 69 = 100. HPACK wants it at the start of the block, ahead of the 88 for :status 200.
    EXPECT_EQ(hex(bytes.substr(9, 3)), "3f4588");
}

} // namespace httptest::h2frames
