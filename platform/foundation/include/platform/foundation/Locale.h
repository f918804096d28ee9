#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// A locale by its identifier ("en_US", "fr_CA"). The current one follows the process environment
// (LC_ALL, LC_MESSAGES, LANG), as ICU reads it.
class Locale {
public:
    explicit Locale(std::string identifier);

    [[nodiscard]] static Locale current();

    [[nodiscard]] const std::string &identifier() const { return identifier_; }
    // "en" of "en_US"; none when the identifier names no language.
    [[nodiscard]] std::optional<std::string> languageCode() const;
    // "US" of "en_US"; none when it names no region.
    [[nodiscard]] std::optional<std::string> regionCode() const;
    // The name of the locale written in |displayLocale| ("English (United States)" for "en_US" in "en").
    [[nodiscard]] std::string displayName(const Locale &displayLocale) const;

private:
    std::string identifier_;
};

} // namespace platform::foundation
