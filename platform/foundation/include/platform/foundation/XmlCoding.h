#pragma once

#include "platform/foundation/Coding.h"

#include <string>
#include <string_view>

namespace platform::foundation {

// The XML form of records. An object becomes one child element per member, named by its key; a list
// under a key becomes one element of that key per entry (a list inside a list: elements "element");
// booleans are "true" / "false"; null members are left out. Attributes are neither written nor read.
struct XmlEncodingOptions {
    std::string rootElementName = "Container";
    bool includeHeader = false; // the <?xml ...?> declaration
};

// Throws EncodingError for keys that are not XML names and for text XML 1.0 cannot carry.
[[nodiscard]] std::string writeXml(const Value &value, const XmlEncodingOptions &options = {});

struct XmlDecodingOptions {
    bool trimValueWhitespaces = true;
};

// Reads the root element's content: elements with child elements become objects (a repeated name
// becomes a list), the others their text. No network, no external entities. Throws DecodingError.
[[nodiscard]] Value readXml(std::string_view text, const XmlDecodingOptions &options = {});

template <Encodable T> [[nodiscard]] std::string encodeXml(const T &value, const XmlEncodingOptions &options = {}) {
    return writeXml(encodeValue(value), options);
}

// Numbers and booleans are read from their text, as XML has no types.
template <Decodable T> [[nodiscard]] T decodeXml(std::string_view text, const XmlDecodingOptions &options = {}) {
    return decodeValue<T>(readXml(text, options), DecodingOptions{.scalarsFromText = true});
}

} // namespace platform::foundation
