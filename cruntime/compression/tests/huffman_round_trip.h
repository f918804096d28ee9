// A round trip through a symbol coder with output buffers that grow a few bytes per call.
#pragma once

#include <tazu/common/allocator.h>
#include <tazu/common/error.h>
#include <tazu/compression/huffman.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace compressiontest {

// Calls |call| on |out| with room for |step| more bytes each time (all of it when |step| is 0) until it succeeds;
// every call cut short must fail with TAZU_ERROR_SHORT_BUFFER after writing something, and |out| never passes |limit|.
template <typename Call> std::string drain(const char *what, Call call, tazu_byte_buf &out, size_t step, size_t limit) {
    const size_t room = out.capacity;
    out.capacity = step == 0 ? room : std::min(step, room);
    std::string error;
    for (;;) {
        size_t before = out.len;
        int result = call(out);
        if (out.len > limit) {
            error = std::string("too much data from ") + what;
            break;
        }
        if (result == 0) {
            break;
        }
        if (tazu_last_error() != TAZU_ERROR_SHORT_BUFFER) {
            error = std::string(what) + " failed";
            break;
        }
        if (out.len == before || out.capacity == room) {
            error = std::string(what) + " made no progress into a short buffer";
            break;
        }
        out.capacity = std::min(out.capacity + step, room);
    }
    out.capacity = room;
    return error;
}

// Encodes |input| and decodes it back; |encodedSize|, when not 0, is the length the encoding must have. Returns what
// went wrong first, or an empty text.
inline std::string
roundTrip(tazu_huffman_symbol_coder *coder, std::string_view input, size_t encodedSize, size_t step = 0) {
    tazu_huffman_encoder encoder;
    tazu_huffman_encoder_init(&encoder, coder);
    tazu_huffman_decoder decoder;
    tazu_huffman_decoder_init(&decoder, coder);
    tazu_byte_cursor toEncode = tazu_byte_cursor_from_array(input.data(), input.size());
    const size_t encodedLength = tazu_huffman_get_encoded_length(&encoder, toEncode);
    if (encodedSize != 0 && encodedLength != encodedSize) {
        return "encoded length is incorrect";
    }

    tazu_byte_buf encoded;
    tazu_byte_buf decoded;
    tazu_byte_buf_init(&encoded, tazu_default_allocator(), encodedLength + 1);
    tazu_byte_buf_init(&decoded, tazu_default_allocator(), input.size() + 1);
    tazu_byte_cursor toDecode{};
    std::string error = drain(
        "encode",
        [&](tazu_byte_buf &out) { return tazu_huffman_encode(&encoder, &toEncode, &out); },
        encoded,
        step,
        encodedLength);
    if (error.empty() && toEncode.len != 0) {
        error = "not all data encoded";
    }
    if (error.empty() && encoded.len != encodedLength) {
        error = "encoded length is incorrect";
    }
    if (error.empty()) {
        toDecode = tazu_byte_cursor_from_buf(&encoded);
        error = drain(
            "decode",
            [&](tazu_byte_buf &out) { return tazu_huffman_decode(&decoder, &toDecode, &out); },
            decoded,
            step,
            input.size());
    }
    if (error.empty() && tazu_huffman_decode_finish(&decoder) != 0) {
        error = "decode finish failed";
    }
    if (error.empty() && toDecode.len != 0) {
        error = "not all encoded data was decoded";
    }
    if (error.empty() && (decoded.len != input.size() ||
                          (!input.empty() && std::memcmp(decoded.buffer, input.data(), input.size()) != 0))) {
        error = "decoded data does not match input data";
    }
    tazu_byte_buf_clean_up(&encoded);
    tazu_byte_buf_clean_up(&decoded);
    return error;
}

} // namespace compressiontest
