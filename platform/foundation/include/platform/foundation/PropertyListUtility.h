#pragma once

#include "platform/foundation/PropertyListCoding.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// A small store of property lists (XML format), one file "<name>.plist" per name in the user's
// documents folder ("Documents" under the program's home folder). Answers none or false on failure.
class PropertyListUtility {
public:
    // The file of |plistName|; none when the name is empty or is not a plain file name.
    [[nodiscard]] static std::optional<std::filesystem::path> fileFor(std::string_view plistName);

    // Copies the main bundle's resource "<plistName>.plist" over the file of the name; whether it did.
    [[nodiscard]] static bool copyPListFromBundle(std::string_view plistName);

    // The model in the file of the name (copied from the bundle first when there is no file yet);
    // none when there is neither, or it cannot be read or decoded.
    template <platform::foundation::Decodable T>
    [[nodiscard]] static std::optional<T> readPList(std::string_view plistName) {
        std::optional<std::string> text = readText(plistName);
        if (!text) {
            return std::nullopt;
        }
        try {
            return platform::foundation::decodePropertyList<T>(*text);
        } catch (const platform::foundation::DecodingError &) {
            return std::nullopt;
        }
    }

    // Writes |model| to the file of the name, creating or replacing it atomically. True exactly when
    // the file now holds the model.
    template <platform::foundation::Encodable T>
    [[nodiscard]] static bool writePList(std::string_view plistName, const T &model) {
        std::string text;
        try {
            text = platform::foundation::encodePropertyList(model);
        } catch (const platform::foundation::EncodingError &) {
            return false;
        }
        return writeText(plistName, text);
    }

private:
    [[nodiscard]] static std::optional<std::string> readText(std::string_view plistName);
    [[nodiscard]] static bool writeText(std::string_view plistName, const std::string &text);
};

} // namespace platform::foundation
