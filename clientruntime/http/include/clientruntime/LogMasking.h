#pragma once

#include <string_view>

namespace clientruntime {

// What a log line shows in place of a secret.
inline constexpr std::string_view kMaskedValue = "***";

// Whether the values of the header |name| are credentials that no log line shows: Authorization,
// Proxy-Authorization, Cookie, Set-Cookie, X-Kexo-Security-Token and X-Kexo-Stowasession-Token, in any letter case.
[[nodiscard]] bool isSecretHeader(std::string_view name);

// Whether the values of the query parameter |name| (percent-encoded or not) are secrets: X-Kexo-Signature and
// X-Kexo-Security-Token, in any letter case.
[[nodiscard]] bool isSecretQueryItem(std::string_view name);

// What a log line writes for one value of the header |name|: the value, or kMaskedValue for a secret header. Every
// text of this layer and of the engines that shows header values goes through it.
[[nodiscard]] std::string_view loggedHeaderValue(std::string_view name, std::string_view value);

// The same for one value of the query parameter |name|.
[[nodiscard]] std::string_view loggedQueryValue(std::string_view name, std::string_view value);

} // namespace clientruntime
