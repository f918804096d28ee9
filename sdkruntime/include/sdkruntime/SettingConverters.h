#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How the texts of variables and profile keys turn into settings; a text a converter rejects counts as absent.
namespace sdkruntime::settingconverters {

// The text itself; an empty text is rejected.
[[nodiscard]] std::optional<std::string> nonEmptyText(const std::string &text);

// "true" or "false", exactly.
[[nodiscard]] std::optional<bool> boolean(const std::string &text);

// A decimal integer: an optional "+" or "-", then one or more digits 0 to 9 and nothing else. A value outside the
// signed 64-bit range is rejected, and so is its smallest value, which cannot be lowered by one to give the
// retries of that many attempts.
[[nodiscard]] std::optional<std::int64_t> maxAttempts(const std::string &text);

} // namespace sdkruntime::settingconverters
