#pragma once

#include "common/JsonUtility.h"
#include "common/ValueDescription.h"
#include "common/XmlSerializationError.h"

#include "platform/foundation/XmlCoding.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// XML coding of records: root element "Container", no XML declaration; the decoder trims
// whitespace around values. Stateless; any thread.
class XmlUtility {
public:
    [[nodiscard]] static std::shared_ptr<XmlUtility> shared();

    template <platform::foundation::Encodable T> [[nodiscard]] Data serializeData(const T &value) const {
        std::string text = encode(value);
        return Data(text.begin(), text.end());
    }

    template <platform::foundation::Encodable T> [[nodiscard]] std::string serialize(const T &value) const {
        return encode(value);
    }

    template <platform::foundation::Decodable T> [[nodiscard]] T deserializeData(const Data &xmlData) const {
        return decode<T>(std::string_view(reinterpret_cast<const char *>(xmlData.data()), xmlData.size()));
    }

    template <platform::foundation::Decodable T> [[nodiscard]] T deserialize(std::string_view text) const {
        return decode<T>(text);
    }

    // Reads the file (failures thrown as std::filesystem::filesystem_error) and decodes it.
    template <platform::foundation::Decodable T>
    [[nodiscard]] std::optional<T> readXmlFile(const std::filesystem::path &path) const {
        return decode<std::optional<T>>(readWholeFile(path));
    }

private:
    template <class T> static std::string encode(const T &value) {
        try {
            return platform::foundation::encodeXml(value, platform::foundation::XmlEncodingOptions{});
        } catch (const platform::foundation::EncodingError &) {
            throw XmlSerializationError::encodeFailed(describeValue(value));
        }
    }
    template <class T> static T decode(std::string_view text) {
        try {
            return platform::foundation::decodeXml<T>(
                text, platform::foundation::XmlDecodingOptions{.trimValueWhitespaces = true});
        } catch (const platform::foundation::DecodingError &e) {
            throw XmlSerializationError::decodeFailed(e.description());
        }
    }
    [[nodiscard]] static std::string readWholeFile(const std::filesystem::path &path);
};

} // namespace common
