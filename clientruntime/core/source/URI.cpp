/*
 * Turns a URI back into a builder or into a platform URL, and hashes it. The URL is made by way of
 * the builder, so both conversions follow the same encoding rules.
 */
#include "clientruntime/URI.h"

#include "clientruntime/URIBuilder.h"

#include "platform/core/HashCombine.h"

namespace clientruntime {

std::optional<platform::foundation::Url> URI::url() const {
    if (host_.empty() && path_.empty()) {
        return std::nullopt;
    }
    return toBuilder().urlComponents().url();
}

URIBuilder URI::toBuilder() const {
    URIBuilder builder;
    // The stored parts are in encoded form and pass through the builder's encoded-or-plain test
    // again: a host "a%20b" is seen as encoded and does not become "a%2520b".
    builder.withScheme(scheme_)
        .withPath(path_)
        .withHost(host_)
        .withPort(port_)
        .withQueryItems(queryItems_)
        .withUsername(username_)
        .withPassword(password_)
        .withFragment(fragment_);
    return builder;
}

} // namespace clientruntime

std::size_t std::hash<clientruntime::URI>::operator()(const clientruntime::URI &uri) const noexcept {
    using platform::core::hashCombine;
    const std::hash<std::string> text;
    const std::hash<std::optional<std::string>> optionalText;
    std::size_t seed = text(std::string(clientruntime::rawValue(uri.scheme())));
    hashCombine(seed, text(uri.path()));
    hashCombine(seed, text(uri.host()));
    // Presence is mixed in apart from the number, since value_or(0) alone would make no port and
    // port 0 look the same.
    hashCombine(seed, uri.port().has_value());
    hashCombine(seed, uri.port().value_or(0));
    hashCombine(seed, uri.queryItems().size());
    for (const clientruntime::URIQueryItem &item : uri.queryItems()) {
        hashCombine(seed, std::hash<clientruntime::URIQueryItem>{}(item));
    }
    hashCombine(seed, optionalText(uri.username()));
    hashCombine(seed, optionalText(uri.password()));
    hashCombine(seed, optionalText(uri.fragment()));
    return seed;
}
