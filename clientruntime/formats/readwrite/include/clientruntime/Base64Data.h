#pragma once

#include "clientruntime/Data.h"

#include <optional>
#include <string>
#include <string_view>

namespace clientruntime {

// Bytes as the formats write them: standard base64 with its padding, no line breaks (platform/foundation's coder).
[[nodiscard]] std::string base64Text(const Data &bytes);

// The bytes of standard base64 with its padding; none for any other text.
[[nodiscard]] std::optional<Data> dataOfBase64(std::string_view text);

} // namespace clientruntime
