#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clientruntime {

// Header values that hold lists, as the REST serialisers write and read them.

// |value| as one element of a list: unchanged, unless white space or a line break at either end, a double quote,
// a comma or a parenthesis makes it need quoting; then backslashes doubled, double quotes escaped with a backslash
// and the whole in double quotes.
[[nodiscard]] std::string quoteHeaderValue(std::string_view value);

// The elements of a list written by quoteHeaderValue and joined by ",": quoted elements unescaped, plain ones
// trimmed; a trailing comma adds no element, two commas in a row an empty one. None for no header. Throws
// HeaderDeserializationError::invalidStringHeaderList with the whole header for a quote that never closes or one
// followed by anything but a comma; no partial list comes back.
[[nodiscard]] std::optional<std::vector<std::string>> splitHeaderListValues(const std::optional<std::string> &header);

// The HTTP dates of a list of them (each holds one comma, after its weekday): cut at every second comma and
// trimmed; a text of at most one comma is one element, as it stands. None for no header. Throws
// HeaderDeserializationError::invalidTimestampHeaderList with the whole header for an even number of commas.
[[nodiscard]] std::optional<std::vector<std::string>>
splitHttpDateHeaderListValues(const std::optional<std::string> &header);

} // namespace clientruntime
