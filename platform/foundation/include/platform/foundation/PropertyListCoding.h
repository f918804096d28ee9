#pragma once

#include "platform/foundation/Coding.h"

#include <string>
#include <string_view>

namespace platform::foundation {

// The XML property-list format (version 1.0): dict, array, string, integer, real, true, false.
// Throws EncodingError for null (property lists have none) and for text that is not UTF-8.
[[nodiscard]] std::string writePropertyList(const Value &value);

// Reads an XML property list. <date> is read as its text; <data> is refused. Throws DecodingError.
[[nodiscard]] Value readPropertyList(std::string_view text);

template <Encodable T> [[nodiscard]] std::string encodePropertyList(const T &value) {
    return writePropertyList(encodeValue(value));
}

template <Decodable T> [[nodiscard]] T decodePropertyList(std::string_view text) {
    return decodeValue<T>(readPropertyList(text));
}

} // namespace platform::foundation
