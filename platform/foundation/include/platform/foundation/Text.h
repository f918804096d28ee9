#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// Text helpers over UTF-8 with Unicode rules (ICU). Malformed UTF-8 is handled byte-wise where said.

// Whether |text| is well-formed UTF-8.
[[nodiscard]] bool isValidUtf8(std::string_view text);

// The Unicode scalar value of the UTF-8 sequence at |at| in |text|, with |at| moved past it; none at the end or for
// a malformed sequence (overlong, a surrogate, past U+10FFFF, cut short), |at| then past the bytes skipped.
[[nodiscard]] std::optional<char32_t> nextUtf8Scalar(std::string_view text, std::size_t &at);

// Whether |codePoint| is whitespace or a line break: the space separators (Zs), tab, U+000A to
// U+000D, U+0085, U+2028 and U+2029.
[[nodiscard]] bool isWhitespaceOrNewline(char32_t codePoint);

// |text| without whitespace and line breaks at both ends. Malformed UTF-8 is left in place.
[[nodiscard]] std::string trimmingWhitespaceAndNewlines(std::string_view text);

// Full Unicode lower-casing ("ÉCOLE" -> "école"); malformed UTF-8 is lower-cased as ASCII only.
[[nodiscard]] std::string lowercased(std::string_view text);

// Equality under Unicode case folding ("Straße" and "STRASSE" are equal).
[[nodiscard]] bool equalIgnoringCase(std::string_view a, std::string_view b);

// Equality under Unicode canonical equivalence: the texts are equal once both are in NFC ("e" with a combining
// acute accent equals "é"). Malformed UTF-8 compares byte for byte.
[[nodiscard]] bool equalCanonically(std::string_view a, std::string_view b);

// |text| in Unicode normalization form C (canonically composed: "e" with a combining acute accent becomes "é").
// Malformed UTF-8 comes back unchanged.
[[nodiscard]] std::string canonicallyComposed(std::string_view text);

// |text| as the text or an attribute value of HTML, XML or GTK markup: "&", "<", ">", '"' and "'" become
// "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;"; the control characters U+0001 to U+001F other than tab and
// line feed become numeric references ("&#13;": a bare carriage return would be read back as a line feed).
// Every other byte is copied; whether the text is UTF-8, or XML may hold it at all, is the caller's to check.
[[nodiscard]] std::string markupEscaped(std::string_view text);

} // namespace platform::foundation
