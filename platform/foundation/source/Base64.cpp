/*
 * Converts bytes to and from base64 text, in the standard alphabet and in the URL one. Two local
 * helpers do the standard coding through the tazu library; the URL functions translate characters
 * after encoding or before decoding. A failed encoding throws std::length_error, while text that
 * can't be decoded gives nullopt.
 */
#include "platform/foundation/Base64.h"

#include <tazu/common/byte_buf.h>
#include <tazu/common/encoding.h>

#include <stdexcept>

namespace platform::foundation {

namespace {

tazu_byte_cursor cursorOver(std::string_view text) {
    return tazu_byte_cursor_from_array(text.data(), text.size());
}

std::string encode(std::string_view bytes) {
    std::size_t length = 0;
    if (tazu_base64_compute_encoded_len(bytes.size(), &length) != 0) {
        throw std::length_error("too many bytes for base64");
    }
    std::string out(length, '\0');
    // The buffer writes straight into the string's storage, so out must have its full size by now
    // and must not be resized while the buffer is in use.
    tazu_byte_buf buffer = tazu_byte_buf_from_empty_array(out.data(), out.size());
    tazu_byte_cursor input = cursorOver(bytes);
    if (tazu_base64_encode(&input, &buffer) != 0) {
        throw std::length_error("too many bytes for base64");
    }
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    tazu_byte_cursor input = cursorOver(text);
    std::size_t length = 0;
    if (tazu_base64_compute_decoded_len(&input, &length) != 0) {
        return std::nullopt;
    }
    std::string out(length, '\0');
    tazu_byte_buf buffer = tazu_byte_buf_from_empty_array(out.data(), out.size());
    if (tazu_base64_decode(&input, &buffer) != 0) {
        return std::nullopt;
    }
    // The string was sized from the computed length; buffer.len is what was really written.
    out.resize(buffer.len);
    return out;
}

} // namespace

std::string base64Encoded(std::string_view bytes) {
    return encode(bytes);
}

std::optional<std::string> base64Decoded(std::string_view text) {
    return decode(text);
}

std::string base64UrlEncoded(std::string_view bytes, Base64UrlPadding padding) {
    std::string out = encode(bytes);
    for (char &c : out) {
        if (c == '+') {
            c = '-';
        } else if (c == '/') {
            c = '_';
        }
    }
    if (padding == Base64UrlPadding::omitted) {
        while (!out.empty() && out.back() == '=') {
            out.pop_back();
        }
    }
    return out;
}

std::optional<std::string> base64UrlDecoded(std::string_view text) {
    // Back to the standard alphabet, with the padding an unpadded text leaves out.
    std::string standard(text);
    // The two standard characters are refused first, so text in the standard alphabet is not taken
    // for URL text.
    for (char &c : standard) {
        if (c == '+' || c == '/') {
            return std::nullopt;
        }
        if (c == '-') {
            c = '+';
        } else if (c == '_') {
            c = '/';
        }
    }
    if (standard.find('=') != std::string::npos && standard.size() % 4 != 0) {
        return std::nullopt; // padding, but not of the whole last group
    }
    // Four characters carry three bytes: a remainder of 2 stands for one more byte and 3 for two,
    // while a single character holds only six bits, less than a byte.
    switch (standard.size() % 4) {
        case 1:
            return std::nullopt;
        case 2:
            standard += "==";
            break;
        case 3:
            standard += '=';
            break;
        default:
            break;
    }
    return decode(standard);
}

} // namespace platform::foundation
