#pragma once

#include "platform/foundation/RecordCodingUtility.h"
#include "platform/foundation/XmlSerializationError.h"

#include "platform/foundation/XmlCoding.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// XML: root element "Container", no XML declaration; the decoder trims whitespace around values.
struct XmlRecordFormat {
    using Error = XmlSerializationError;
    template <class T> static std::string encode(const T &value) {
        return platform::foundation::encodeXml(value, platform::foundation::XmlEncodingOptions{});
    }
    template <class T> static T decode(std::string_view text) {
        return platform::foundation::decodeXml<T>(
            text, platform::foundation::XmlDecodingOptions{.trimValueWhitespaces = true});
    }
};

// XML coding of records with one error type (XmlSerializationError).
struct XmlUtility : RecordCodingUtility<XmlUtility, XmlRecordFormat> {
    // Reads the file (failures thrown as std::filesystem::filesystem_error) and decodes it.
    template <platform::foundation::Decodable T>
    [[nodiscard]] std::optional<T> readXmlFile(const std::filesystem::path &path) const {
        return readFile<T>(path);
    }
};

} // namespace platform::foundation
