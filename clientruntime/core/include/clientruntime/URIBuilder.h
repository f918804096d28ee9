#pragma once

#include "clientruntime/URI.h"
#include "clientruntime/URIQueryItem.h"
#include "clientruntime/URIScheme.h"

#include "platform/foundation/UrlComponents.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace clientruntime {

// Builds a URI part by part; every step changes the builder and returns it, so steps chain. A new builder holds
// the scheme https, the path "/" and an empty host. One thread at a time.
//
// A text that is already percent-encoded (isPercentEncoded) is kept as it is, a plain one is encoded for its part.
// A kept text is still made safe for its part: a byte the part may not hold raw (a space, a "?" in a path, a "#")
// is encoded and the escapes are left alone, so no text can add a part or end one.
class URIBuilder {
public:
    URIBuilder();
    URIBuilder(const URIBuilder &) = delete;
    URIBuilder &operator=(const URIBuilder &) = delete;
    URIBuilder(URIBuilder &&) = default;
    URIBuilder &operator=(URIBuilder &&) = default;

    URIBuilder &withScheme(URIScheme scheme);
    // A finished path holds no ";": a plain one is encoded with its semicolons, a kept one has each replaced by
    // "%3B".
    URIBuilder &withPath(std::string_view path);
    URIBuilder &withHost(std::string_view host);
    // No port clears it; a number outside 0 to 65535 leaves the built URI without one.
    URIBuilder &withPort(std::optional<std::int64_t> port);
    // Replaces the items; an empty list changes nothing. When any name or value of the list is already encoded,
    // the whole list is kept (each name and value made safe, with "&" and "=" encoded too); else each is encoded.
    URIBuilder &withQueryItems(const std::vector<URIQueryItem> &items);
    // The items so far followed by |items|, by the same rule; an empty list changes nothing.
    URIBuilder &appendQueryItems(const std::vector<URIQueryItem> &items);
    URIBuilder &appendQueryItem(const URIQueryItem &item);
    // No value changes nothing.
    URIBuilder &withUsername(std::optional<std::string_view> username);
    URIBuilder &withPassword(std::optional<std::string_view> password);
    URIBuilder &withFragment(std::optional<std::string_view> fragment);

    [[nodiscard]] URI build() const;

    // The parts as URL components, the port and the query included.
    [[nodiscard]] platform::foundation::UrlComponents urlComponents() const;

private:
    void storeQueryItems(std::vector<URIQueryItem> items);
    [[nodiscard]] std::optional<std::uint16_t> builtPort() const;

    platform::foundation::UrlComponents components_; // all but the port and the query
    URIScheme scheme_ = URIScheme::https;
    std::optional<std::int64_t> port_;
    std::optional<std::vector<URIQueryItem>> queryItems_; // percent-encoded
};

} // namespace clientruntime
