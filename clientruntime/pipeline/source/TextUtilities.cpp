#include "clientruntime/TextUtilities.h"

#include "clientruntime/ClientError.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UrlComponents.h"

#include <optional>

namespace clientruntime {

std::string base64EncodedString(std::string_view text) {
    if (!platform::foundation::isValidUtf8(text)) {
        throw ClientError::serializationFailed("Failed to base64 encode a string");
    }
    return platform::foundation::base64Encoded(text);
}

std::string base64DecodedString(std::string_view encoded) {
    std::optional<std::string> decoded = platform::foundation::base64Decoded(encoded);
    if (!decoded || !platform::foundation::isValidUtf8(*decoded)) {
        throw ClientError::serializationFailed("Failed to decode a base64 encoded string");
    }
    return std::move(*decoded);
}

std::string trim(std::string_view text) {
    return platform::foundation::trimmingWhitespaceAndNewlines(text);
}

std::string removePrefix(std::string_view text, std::string_view prefix) {
    return std::string(text.starts_with(prefix) ? text.substr(prefix.size()) : text);
}

std::string appendingPathComponent(std::string_view text, std::string_view component) {
    std::string joined(text);
    const bool firstEnds = text.ends_with('/');
    const bool secondStarts = component.starts_with('/');
    if (firstEnds && secondStarts) {
        joined += component.substr(1);
    } else if (firstEnds || secondStarts) {
        joined += component;
    } else {
        joined += '/';
        joined += component;
    }
    if (joined.size() >= 2 && joined.ends_with('/')) {
        joined.pop_back();
    }
    return joined;
}

std::string substringAfter(std::string_view text, std::string_view separator) {
    const std::size_t at = text.find(separator);
    return std::string(at == std::string_view::npos ? text : text.substr(at + separator.size()));
}

std::string substringBefore(std::string_view text, std::string_view separator) {
    return std::string(text.substr(0, text.find(separator)));
}

std::string stripFirstMatching(std::string_view text, const std::vector<std::string> &prefixes) {
    for (const std::string &prefix : prefixes) {
        if (text.starts_with(prefix)) {
            return std::string(text.substr(prefix.size()));
        }
    }
    return std::string(text);
}

std::string urlPercentEncoding(std::string_view text, bool encodeForwardSlash) {
    using platform::foundation::UrlComponent;
    return platform::foundation::percentEncode(
        text, encodeForwardSlash ? UrlComponent::unreserved : UrlComponent::unreservedAndSlash);
}

} // namespace clientruntime
