#pragma once

#include "platform/foundation/Coding.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace platform::foundation {

// Compact JSON text of |value|, keys in their order. Throws EncodingError for numbers JSON cannot
// hold (NaN, infinities) and for text that is not UTF-8.
[[nodiscard]] std::string writeJson(const Value &value);

// Parses one JSON document (RFC 8259; no comments, nothing after it but whitespace). Throws
// DecodingError (dataCorrupted) saying where the text went wrong; nesting deeper than 512 fails too.
[[nodiscard]] Value readJson(std::string_view text);

template <Encodable T> [[nodiscard]] std::string encodeJson(const T &value) {
    return writeJson(encodeValue(value));
}

template <Decodable T> [[nodiscard]] T decodeJson(std::string_view text) {
    if constexpr (std::is_same_v<T, Value>) {
        return readJson(text); // the document itself, not a copy of it
    } else {
        return decodeValue<T>(readJson(text));
    }
}

} // namespace platform::foundation
