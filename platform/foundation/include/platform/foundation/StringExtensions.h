#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// Trimming removes Unicode whitespace and line breaks at both ends.

// True when |text| is absent, empty, or empty after trimming.
[[nodiscard]] bool isNullOrWhitespace(const std::optional<std::string> &text);

// True when |text| is empty or empty after trimming.
[[nodiscard]] bool isEmptyOrWhitesapce(std::string_view text);

[[nodiscard]] std::optional<std::string> trim(const std::optional<std::string> &text);
[[nodiscard]] std::string trim(std::string_view text);
[[nodiscard]] inline std::string trim(const char *text) {
    return trim(std::string_view(text));
}

// Both absent: true; one absent: false; else equal under Unicode case folding.
[[nodiscard]] bool equalCaseInsensitive(const std::optional<std::string> &a, const std::optional<std::string> &b);
[[nodiscard]] bool equalCaseInsensitive(std::string_view a, std::string_view b);
[[nodiscard]] inline bool equalCaseInsensitive(const char *a, const char *b) {
    return equalCaseInsensitive(std::string_view(a), std::string_view(b));
}

// True when the whole text is one link that Url::parse reads: a URL with a scheme and a host
// ("https://a.example/x"), a "mailto:" address, an e-mail address, or a host name with a top-level domain of
// letters ("www.example.com/path", "example.org"). Text with a link among other words is false, and so is what
// Url::parse refuses or reads otherwise (non-ASCII, unencoded "|", "example.com:8443" read as a scheme).
[[nodiscard]] bool isValidUrl(std::string_view text);

// Standard Base64 (with padding, no line breaks) of the UTF-8 text. Throws Base64Error::encodeFailed
// when |text| is not UTF-8.
[[nodiscard]] std::string toBase64(std::string_view text);

// Decodes standard Base64 (padding required; any other character, a line break included, fails) and
// reads the bytes as UTF-8. Throws Base64Error::decodeFailed when either step fails.
[[nodiscard]] std::string fromBase64(std::string_view text);

} // namespace platform::foundation
