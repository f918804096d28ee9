#pragma once

#include "platform/foundation/JsonSerializationError.h"
#include "platform/foundation/RecordCodingUtility.h"

#include "platform/foundation/JsonCoding.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// JSON: compact output, keys in declaration order, absent optionals left out.
struct JsonRecordFormat {
    using Error = JsonSerializationError;
    template <class T> static std::string encode(const T &value) { return platform::foundation::encodeJson(value); }
    template <class T> static T decode(std::string_view text) { return platform::foundation::decodeJson<T>(text); }
};

// JSON coding of records with one error type (JsonSerializationError).
struct JsonUtility : RecordCodingUtility<JsonUtility, JsonRecordFormat> {
    // Reads the file (its failure thrown as std::filesystem::filesystem_error) and decodes it; a file
    // holding JSON null gives none.
    template <platform::foundation::Decodable T>
    [[nodiscard]] std::optional<T> readJSONFile(const std::filesystem::path &path) const {
        return readFile<T>(path);
    }
};

} // namespace platform::foundation
