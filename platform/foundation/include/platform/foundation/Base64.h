#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// Base64 of RFC 4648 over the C runtime's coder. The strings hold bytes; nothing here asks for UTF-8.

// The standard alphabet with "=" padding and no line breaks.
[[nodiscard]] std::string base64Encoded(std::string_view bytes);

// The bytes of standard base64 with its padding; none for anything else (a line break, a missing "=", a
// character outside the alphabet, text after the padding).
[[nodiscard]] std::optional<std::string> base64Decoded(std::string_view text);

enum class Base64UrlPadding { omitted, included };

// The URL alphabet ("-" and "_" for "+" and "/"), with or without the "=" padding of the last group.
[[nodiscard]] std::string base64UrlEncoded(std::string_view bytes, Base64UrlPadding padding);

// The bytes of base64url with or without its padding; none when the text is not base64url (a standard-alphabet
// "+" or "/", a length no encoding gives, padding that does not fill the last group).
[[nodiscard]] std::optional<std::string> base64UrlDecoded(std::string_view text);

} // namespace platform::foundation
