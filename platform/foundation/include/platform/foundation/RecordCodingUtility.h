#pragma once

#include "platform/foundation/ValueDescription.h"

#include "platform/foundation/Coding.h"
#include "platform/foundation/CodingError.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

using Data = std::vector<std::uint8_t>;

namespace detail {
// The whole file; its failure thrown as std::filesystem::filesystem_error.
[[nodiscard]] std::string readWholeFile(const std::filesystem::path &path);
} // namespace detail

// What JsonUtility and XmlUtility share: coding records in one format, every failure as the format's one error
// type. |Format| has Error (a SerializationError), encode(value) and decode<T>(text) over platform/foundation.
// Stateless; any thread.
template <class Derived, class Format> class RecordCodingUtility {
public:
    using Error = typename Format::Error;

    [[nodiscard]] static std::shared_ptr<Derived> shared() {
        static const auto instance = std::make_shared<Derived>();
        return instance;
    }

    // Throws Error::encodeFailed with the value's description.
    template <platform::foundation::Encodable T> [[nodiscard]] Data serializeData(const T &value) const {
        std::string text = encode(value);
        return Data(text.begin(), text.end());
    }

    // The coded text; encoding failures throw as serializeData does.
    template <platform::foundation::Encodable T> [[nodiscard]] std::string serialize(const T &value) const {
        return encode(value);
    }

    // Throws Error::decodeFailed with the decoder's description.
    template <platform::foundation::Decodable T> [[nodiscard]] T deserializeData(const Data &data) const {
        return decode<T>(std::string_view(reinterpret_cast<const char *>(data.data()), data.size()));
    }

    template <platform::foundation::Decodable T> [[nodiscard]] T deserialize(std::string_view text) const {
        return decode<T>(text);
    }

protected:
    // Reads the file (its failure thrown as std::filesystem::filesystem_error) and decodes it; coded null
    // gives none.
    template <platform::foundation::Decodable T>
    [[nodiscard]] std::optional<T> readFile(const std::filesystem::path &path) const {
        return decode<std::optional<T>>(detail::readWholeFile(path));
    }

private:
    template <class T> static std::string encode(const T &value) {
        try {
            return Format::encode(value);
        } catch (const platform::foundation::EncodingError &) {
            throw Error::encodeFailed(describeValue(value));
        }
    }
    template <class T> static T decode(std::string_view text) {
        try {
            return Format::template decode<T>(text);
        } catch (const platform::foundation::DecodingError &e) {
            throw Error::decodeFailed(e.description());
        }
    }
};

} // namespace platform::foundation
