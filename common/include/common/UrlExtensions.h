#pragma once

#include "platform/foundation/Url.h"

#include <optional>
#include <string>
#include <string_view>

namespace common {

// The value of the first query item named exactly |name| (case-sensitive); none when the URL has
// no query, no such item, or the item has no "=".
[[nodiscard]] std::optional<std::string>
queryParameterValue(const platform::foundation::Url &url, std::string_view name);

} // namespace common
