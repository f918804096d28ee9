#pragma once

#include <string>
#include <string_view>

namespace clientruntime {

// Whether |text| counts as already percent-encoded: it decodes, to UTF-8, and to another text. A text without
// escapes, one with a "%" not followed by two hexadecimal digits ("100%"), and one whose escapes are not UTF-8
// ("%FF") count as plain.
[[nodiscard]] bool isPercentEncoded(std::string_view text);

// Every byte outside the path characters of RFC 3986 (unreserved, sub-delimiters, ":", "@", "/"), and every ";",
// as a percent escape.
[[nodiscard]] std::string percentEncodePathIncludingSemicolon(std::string_view text);

// Every byte outside the query characters of RFC 3986 as a percent escape.
[[nodiscard]] std::string percentEncodeQuery(std::string_view text);

} // namespace clientruntime
