#include "clientruntime/LogMasking.h"

#include "HeaderNames.h"

#include "platform/foundation/UrlComponents.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace clientruntime {

namespace {

constexpr std::array<std::string_view, 6> kSecretHeaders = {
    "Authorization",
    "Proxy-Authorization",
    "Cookie",
    "Set-Cookie",
    "X-Kexo-Security-Token",
    "X-Kexo-Stowasession-Token",
};

constexpr std::array<std::string_view, 2> kSecretQueryItems = {"X-Kexo-Signature", "X-Kexo-Security-Token"};

template <std::size_t N> bool isOneOf(std::string_view name, const std::array<std::string_view, N> &names) {
    // Matched as the header lists match names, so that whatever a list finds under "cookie" is masked too.
    const detail::HeaderNameMatcher matcher(name);
    return std::any_of(names.begin(), names.end(), [&](std::string_view secret) { return matcher.matches(secret); });
}

} // namespace

bool isSecretHeader(std::string_view name) {
    return isOneOf(name, kSecretHeaders);
}

bool isSecretQueryItem(std::string_view name) {
    // The server reads the decoded name: "X%2DKexo-Signature" is the signature too.
    const std::optional<std::string> decoded = platform::foundation::percentDecode(name);
    return isOneOf(decoded ? std::string_view(*decoded) : name, kSecretQueryItems);
}

std::string_view loggedHeaderValue(std::string_view name, std::string_view value) {
    return isSecretHeader(name) ? kMaskedValue : value;
}

std::string_view loggedQueryValue(std::string_view name, std::string_view value) {
    return isSecretQueryItem(name) ? kMaskedValue : value;
}

} // namespace clientruntime
