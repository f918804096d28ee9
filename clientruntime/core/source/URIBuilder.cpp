/*
 * Collects the parts of a URI in percent-encoded form and makes a URI or URL components from them.
 * A part that already holds valid escapes keeps them and has only its unsafe bytes escaped; other
 * text is encoded whole. The scheme, path, host, user, password and fragment go into components_
 * as they arrive, while the port and the query items wait in fields of their own and are joined in
 * when a result is made. Setters return the builder, so calls can be chained.
 */
#include "clientruntime/URIBuilder.h"

#include "clientruntime/PercentEncoding.h"

#include "platform/foundation/Hex.h"

#include <cstdint>

namespace clientruntime {

namespace {

using platform::foundation::percentEncode;
using platform::foundation::UrlComponent;

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The index must lie within the text. An escape needs both digits: the "%4" that ends "a%4" is not
// one, so keptSafe encodes its percent sign.
bool isEscapeAt(std::string_view text, std::size_t i) {
    return text[i] == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
}

// |text| as a part kept as it is: each byte that |component| may not hold raw, and each of |alsoEncoded|, becomes
// a percent escape; the escapes already in it stay.
std::string keptSafe(std::string_view text, UrlComponent component, std::string_view alsoEncoded = {}) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isEscapeAt(text, i)) {
            out.append(text.substr(i, 3));
            // With the loop's own step this passes the three characters just copied, so "a%20b c"
            // becomes "a%20b%20c".
            i += 2;
        } else if (alsoEncoded.find(text[i]) != std::string_view::npos) {
            platform::foundation::appendPercentEscape(out, static_cast<std::uint8_t>(text[i]));
        } else {
            out += percentEncode(text.substr(i, 1), component);
        }
    }
    return out;
}

// The encoded-or-plain rule of the host, the user, the password and the fragment: the encoded form of the part.
std::string encodedPart(std::string_view text, UrlComponent component) {
    return isPercentEncoded(text) ? keptSafe(text, component) : percentEncode(text, component);
}

} // namespace

// A new builder starts with the path "/" and an empty host, which build returns unless they are
// set. The body reads scheme_, so that field needs its default before this runs.
URIBuilder::URIBuilder() {
    components_.setScheme(std::string(rawValue(scheme_)));
    components_.setPercentEncodedPath("/");
    components_.setPercentEncodedHost("");
}

URIBuilder &URIBuilder::withScheme(URIScheme scheme) {
    scheme_ = scheme;
    // The scheme is held twice, typed for build and as text for urlComponents, and the two must
    // change together.
    components_.setScheme(std::string(rawValue(scheme)));
    return *this;
}

URIBuilder &URIBuilder::withPath(std::string_view path) {
    const bool semicolon = path.find(';') != std::string_view::npos;
    if (isPercentEncoded(path)) {
        std::string kept = keptSafe(path, UrlComponent::path);
        // A semicolon that keptSafe let through is escaped here, so that both encoded and plain
        // paths end up without a raw one: "a%20b;c" gives "a%20b%3Bc". The search goes on three
        // characters later, past the escape just written.
        for (std::size_t at = kept.find(';'); at != std::string::npos; at = kept.find(';', at + 3)) {
            kept.replace(at, 1, "%3B");
        }
        components_.setPercentEncodedPath(std::move(kept));
    } else if (semicolon) {
        components_.setPercentEncodedPath(percentEncodePathIncludingSemicolon(path));
    } else {
        components_.setPath(path);
    }
    return *this;
}

URIBuilder &URIBuilder::withHost(std::string_view host) {
    if (!isPercentEncoded(host) && host.find(':') != std::string_view::npos) {
        // An IPv6 literal: the URL components put it in brackets, so brackets already there go first.
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            // "[::1]" becomes "::1"; the size test keeps a lone bracket from being taken for a
            // pair.
            host = host.substr(1, host.size() - 2);
        }
        components_.setHost(std::string(host));
    } else {
        components_.setPercentEncodedHost(encodedPart(host, UrlComponent::host));
    }
    return *this;
}

// Any number is accepted here; the range is checked in builtPort when a result is made.
URIBuilder &URIBuilder::withPort(std::optional<std::int64_t> port) {
    port_ = port;
    return *this;
}

URIBuilder &URIBuilder::withQueryItems(const std::vector<URIQueryItem> &items) {
    // An empty list leaves the items stored earlier in place.
    if (!items.empty()) {
        storeQueryItems(items);
    }
    return *this;
}

URIBuilder &URIBuilder::appendQueryItems(const std::vector<URIQueryItem> &items) {
    if (items.empty()) {
        return *this;
    }
    std::vector<URIQueryItem> all = queryItems_.value_or(std::vector<URIQueryItem>());
    all.insert(all.end(), items.begin(), items.end());
    // The stored items are encoded already and go through the encoding again with the new ones. An
    // escape among them makes the whole list a kept one, so it is not escaped twice: "a%20b"
    // followed by "c d" gives "a%20b" and "c%20d".
    storeQueryItems(std::move(all));
    return *this;
}

URIBuilder &URIBuilder::appendQueryItem(const URIQueryItem &item) {
    return appendQueryItems({item});
}

URIBuilder &URIBuilder::withUsername(std::optional<std::string_view> username) {
    // Without a value the user set earlier stays; the password and the fragment follow the same
    // rule.
    if (username) {
        components_.setPercentEncodedUser(encodedPart(*username, UrlComponent::user));
    }
    return *this;
}

URIBuilder &URIBuilder::withPassword(std::optional<std::string_view> password) {
    if (password) {
        components_.setPercentEncodedPassword(encodedPart(*password, UrlComponent::password));
    }
    return *this;
}

URIBuilder &URIBuilder::withFragment(std::optional<std::string_view> fragment) {
    if (fragment) {
        components_.setPercentEncodedFragment(encodedPart(*fragment, UrlComponent::fragment));
    }
    return *this;
}

void URIBuilder::storeQueryItems(std::vector<URIQueryItem> items) {
    // One decision for the whole list: kept when any name or value is already encoded.
    const bool kept = containsPercentEncode(items);
    for (URIQueryItem &item : items) {
        auto encode = [kept](const std::string &text) {
            // "&" and "=" may stand raw in a query, so a kept text names them expressly; left raw,
            // they would split the item once queryString joins the list.
            return kept ? keptSafe(text, UrlComponent::query, "&=") : percentEncode(text, UrlComponent::queryItem);
        };
        item.name = encode(item.name);
        // An absent value stays absent, which keeps "a" distinct from "a=".
        if (item.value) {
            item.value = encode(*item.value);
        }
    }
    queryItems_ = std::move(items);
}

std::optional<std::uint16_t> URIBuilder::builtPort() const {
    // A port outside 0 to 65535 counts as no port: -1 and 65536 give nullopt, while 0 is kept.
    if (!port_ || *port_ < 0 || *port_ > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*port_);
}

URI URIBuilder::build() const {
    URI uri;
    uri.scheme_ = scheme_;
    uri.path_ = components_.percentEncodedPath();
    // A missing host becomes an empty string, the form that URI::url tests for.
    uri.host_ = components_.percentEncodedHost().value_or("");
    uri.port_ = builtPort();
    uri.queryItems_ = queryItems_.value_or(std::vector<URIQueryItem>());
    uri.username_ = components_.percentEncodedUser();
    uri.password_ = components_.percentEncodedPassword();
    uri.fragment_ = components_.percentEncodedFragment();
    return uri;
}

platform::foundation::UrlComponents URIBuilder::urlComponents() const {
    // The port and the query are set on a copy, so components_ never holds them and the builder
    // can go on being changed and used.
    platform::foundation::UrlComponents components = components_;
    components.setPort(builtPort());
    // The items are encoded by now, so they go in through the setter for encoded text; with no
    // items there is no query at all.
    components.setPercentEncodedQuery(queryItems_ ? queryString(*queryItems_) : std::nullopt);
    return components;
}

} // namespace clientruntime
