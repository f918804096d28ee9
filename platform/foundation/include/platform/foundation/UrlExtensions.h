#pragma once

#include "platform/foundation/Url.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// The value of the first query item named exactly |name| (case-sensitive); none when the URL has
// no query, no such item, or the item has no "=".
[[nodiscard]] std::optional<std::string>
queryParameterValue(const platform::foundation::Url &url, std::string_view name);

// |url| as a log line may show it. The query (after the first "?") becomes "xxx", and so does a payload after
// the last ":" past the scheme and the authority's port ("quorvel://start:<payload>", "app:<payload>"); the
// scheme, host, port and path stay. Tokens and session ids travel in those two places.
[[nodiscard]] std::string maskedUrl(std::string_view url);

} // namespace platform::foundation
