#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The stored user-interface language, under the user-defaults key "i18n_language".
class LocalizationUtility {
public:
    LocalizationUtility() = delete;

    // The stored code, or none.
    [[nodiscard]] static std::optional<std::string> getSystemLanguageCode();

    // Stores |code|, synchronizes, reads it back; when it is there prints the change to standard
    // output and returns true, otherwise returns false.
    static bool setSystemLanguageCode(std::string_view code);

    // The text of |key| in table |table| of the stored language ("en" when none is stored); |defaultValue|
    // when the language has no folder, the table lacks the key, or its text is the key itself.
    [[nodiscard]] static std::string
    localizedString(std::string_view table, std::string_view key, std::string_view defaultValue);
};

} // namespace app
