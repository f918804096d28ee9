#pragma once

#include "common/JsonSerializationError.h"
#include "common/ValueDescription.h"

#include "platform/foundation/JsonCoding.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

using Data = std::vector<std::uint8_t>;

// JSON coding of records with one error type. Compact output, keys in declaration order, absent
// optionals left out. Stateless; any thread.
class JsonUtility {
public:
    [[nodiscard]] static std::shared_ptr<JsonUtility> shared();

    // Throws JsonSerializationError::encodeFailed with the value's description.
    template <platform::foundation::Encodable T> [[nodiscard]] Data serializeData(const T &value) const {
        std::string text = encode(value);
        return Data(text.begin(), text.end());
    }

    // The JSON as text; encoding failures throw as serializeData does.
    template <platform::foundation::Encodable T> [[nodiscard]] std::string serialize(const T &value) const {
        return encode(value);
    }

    // Throws JsonSerializationError::decodeFailed with the decoder's description.
    template <platform::foundation::Decodable T> [[nodiscard]] T deserializeData(const Data &jsonData) const {
        return decode<T>(std::string_view(reinterpret_cast<const char *>(jsonData.data()), jsonData.size()));
    }

    template <platform::foundation::Decodable T> [[nodiscard]] T deserialize(std::string_view text) const {
        return decode<T>(text);
    }

    // Reads the file (its failure thrown as std::filesystem::filesystem_error) and decodes it; a file
    // holding JSON null gives none.
    template <platform::foundation::Decodable T>
    [[nodiscard]] std::optional<T> readJSONFile(const std::filesystem::path &path) const {
        return decode<std::optional<T>>(readWholeFile(path));
    }

private:
    template <class T> static std::string encode(const T &value) {
        try {
            return platform::foundation::encodeJson(value);
        } catch (const platform::foundation::EncodingError &) {
            throw JsonSerializationError::encodeFailed(describeValue(value));
        }
    }
    template <class T> static T decode(std::string_view text) {
        try {
            return platform::foundation::decodeJson<T>(text);
        } catch (const platform::foundation::DecodingError &e) {
            throw JsonSerializationError::decodeFailed(e.description());
        }
    }
    [[nodiscard]] static std::string readWholeFile(const std::filesystem::path &path);
};

} // namespace common
