/*
 * Lets tests run header blocks through the HPACK code and compare plain strings and Field lists.
 * Each driver owns one encoder or decoder whose dynamic table carries over from call to call, so
 * blocks must be decoded in the order they were encoded. get() exposes the underlying object for
 * settings such as the table size, which belong before the block they affect. table() copies the
 * dynamic table into Fields, newest first, so that the two ends can be compared after each block.
 */
#pragma once

// Drivers of the HPACK encoder and decoder that speak in plain strings, and hex helpers for published vectors.

#include "http_test_support.h"

#include "private/hpack.h"

#include <tazu/common/encoding.h>
#include <tazu/http/request_response.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace httptest {

struct Field {
    std::string name;
    std::string value;
    // Last and with a default, so {name, value} is enough. Equality includes it, so lists whose
    // hints may differ have to be evened out before ==.
    tazu_http_header_compression compression = TAZU_HTTP_HEADER_COMPRESSION_USE_CACHE;
    bool operator==(const Field &other) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Field &field) {
    // Failure messages show "name: value"/n, where n is the number of the compression hint.
    return os << '"' << field.name << ": " << field.value << "\"/" << static_cast<int>(field.compression);
}

using Fields = std::vector<Field>;

// "82 86 84" or "828684" to bytes.
inline std::string unhex(std::string_view text) {
    std::string out;
    // Holds the first digit of a pair, or -1 between pairs. For "82" it becomes 8, then 8 * 16 + 2
    // gives the byte 0x82.
    int pending = -1;
    for (char c : text) {
        int v = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        // Anything but a hex digit is skipped, even within a pair, so "-" yields an empty string.
        // A single digit left at the end is dropped.
        if (v < 0)
            continue;
        if (pending < 0) {
            pending = v;
        } else {
            out.push_back(static_cast<char>(pending * 16 + v));
            pending = -1;
        }
    }
    return out;
}

inline std::string hex(std::string_view bytes) {
    std::string out;
    // unsigned char keeps the shift from producing a negative number for bytes from 0x80 up.
    // Digits are lower case, as in Python's bytes.hex(), because texts from both are compared.
    for (unsigned char c : bytes) {
        out.push_back(tazu_hex_digit(c >> 4, false));
        out.push_back(tazu_hex_digit(c, false));
    }
    return out;
}

inline std::string str(const tazu_byte_buf &buf) {
    // Copies by length, so bytes of zero survive and the result outlives the buffer.
    return std::string(reinterpret_cast<const char *>(buf.buffer), buf.len);
}

// The entries of a dynamic table, newest first.
inline Fields dynamicTable(const tazu_hpack_context &context) {
    Fields out;
    for (size_t i = 0; i < tazu_hpack_get_dynamic_table_num_elements(&context); ++i) {
        // Dynamic entries are numbered after the static ones, so position 0 here is the first
        // dynamic index, the newest entry.
        const tazu_http_header *h = tazu_hpack_get_header(&context, TAZU_HPACK_DYNAMIC_TABLE_FIRST_INDEX + i);
        out.push_back({str(h->name), str(h->value), h->compression});
    }
    return out;
}

class HpackDecoderDriver {
public:
    // The decoder receives this at init and is cleaned up in place, so the object must stay where
    // it is. Deleting the copy operations also rules out moves.
    explicit HpackDecoderDriver(tazu_allocator *allocator = tazu_default_allocator()) {
        tazu_hpack_decoder_init(&decoder_, allocator, this);
    }
    ~HpackDecoderDriver() { tazu_hpack_decoder_clean_up(&decoder_); }
    HpackDecoderDriver(const HpackDecoderDriver &) = delete;
    HpackDecoderDriver &operator=(const HpackDecoderDriver &) = delete;

    // Decodes one block handed over in |pieces|; false with |error()| at the first failure. Size updates show as
    // fields named "@size" with the new size as value.
    bool decode(const std::vector<std::string> &pieces, Fields *out) {
        for (const auto &piece : pieces) {
            tazu_byte_cursor input = tazu_byte_cursor_from_array(piece.data(), piece.size());
            // A piece may end inside a field. The call then returns a result that matches neither
            // branch below, and the decoder keeps its state until the next piece supplies the
            // rest.
            while (input.len > 0) {
                tazu_hpack_decode_result result;
                if (tazu_hpack_decode(&decoder_, &input, &result) != 0) {
                    // Read right after the failure, before another library call can replace it.
                    // Fields decoded earlier stay in out.
                    error_ = tazu_last_error();
                    return false;
                }
                if (result.type == TAZU_HPACK_DECODE_T_HEADER_FIELD) {
                    const tazu_http_header &h = result.data.header_field;
                    out->push_back({str(h.name), str(h.value), h.compression});
                } else if (result.type == TAZU_HPACK_DECODE_T_DYNAMIC_TABLE_RESIZE) {
                    out->push_back({"@size", std::to_string(result.data.dynamic_table_resize)});
                }
            }
        }
        return true;
    }
    bool decode(std::string_view block, Fields *out) {
        return decode(std::vector<std::string>{std::string(block)}, out);
    }
    // One byte per call.
    bool decodeBytewise(std::string_view block, Fields *out) {
        std::vector<std::string> bytes;
        for (char c : block)
            bytes.emplace_back(1, c);
        // Puts every boundary between two bytes at the end of a piece, which makes the decoder
        // resume from each possible position.
        return decode(bytes, out);
    }

    tazu_hpack_decoder *get() { return &decoder_; }
    Fields table() const { return dynamicTable(decoder_.context); }
    size_t tableSize() const { return decoder_.context.dynamic_table.size; }
    int error() const { return error_; }

private:
    tazu_hpack_decoder decoder_{};
    int error_ = 0;
};

class HpackEncoderDriver {
public:
    explicit HpackEncoderDriver(tazu_allocator *allocator = tazu_default_allocator()) : allocator_(allocator) {
        tazu_hpack_encoder_init(&encoder_, allocator, this);
    }
    ~HpackEncoderDriver() { tazu_hpack_encoder_clean_up(&encoder_); }
    HpackEncoderDriver(const HpackEncoderDriver &) = delete;
    HpackEncoderDriver &operator=(const HpackEncoderDriver &) = delete;

    // One block; "" with |*ok| false when encoding fails.
    std::string encode(const Fields &fields, bool *ok = nullptr) {
        tazu_http_headers *headers = tazu_http_headers_new(allocator_);
        for (const auto &f : fields) {
            tazu_http_header h{cursor(f.name), cursor(f.value), f.compression};
            // A refused field fails the test but does not stop the encoding.
            EXPECT_EQ(tazu_http_headers_add_header(headers, &h), 0);
        }
        tazu_byte_buf out;
        // Starts with room for 16 bytes, so a longer block relies on the encoder growing the
        // buffer.
        tazu_byte_buf_init(&out, allocator_, 16);
        int result = tazu_hpack_encode_header_block(&encoder_, headers, &out);
        // An empty list can also give "", so only ok tells success from failure.
        if (ok != nullptr)
            *ok = result == 0;
        std::string bytes = result == 0 ? str(out) : std::string();
        tazu_byte_buf_clean_up(&out);
        tazu_http_headers_release(headers);
        return bytes;
    }

    tazu_hpack_encoder *get() { return &encoder_; }
    Fields table() const { return dynamicTable(encoder_.context); }

private:
    tazu_allocator *allocator_;
    tazu_hpack_encoder encoder_{};
};

} // namespace httptest
