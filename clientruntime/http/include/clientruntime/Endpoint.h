#pragma once

#include "clientruntime/Headers.h"
#include "clientruntime/URI.h"
#include "clientruntime/URIQueryItem.h"
#include "clientruntime/URIScheme.h"

#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clientruntime {

// A resolved service endpoint: where an operation's requests go, the headers it requires and the properties its
// rule set attached (among them "authSchemes"). A value.
class Endpoint {
public:
    // The values an endpoint rule set's properties decode into.
    using Properties = std::map<std::string, platform::foundation::Value>;

    // Parses |urlString| as URL components and continues as Endpoint(url, ...). Throws ClientError::unknownError
    // "invalid url <urlString>" when it does not parse or gives no URL, and the errors of Endpoint(url, ...).
    explicit Endpoint(std::string_view urlString, Headers headers = Headers(), Properties properties = {});
    // The URL's scheme ("http" exactly gives http, anything else https), decoded path, host, port and decoded query
    // items, built again with URIBuilder. Throws ClientError::unknownError "invalid host nil" for a URL without a
    // host (or with an empty one).
    explicit Endpoint(const platform::foundation::Url &url, Headers headers = Headers(), Properties properties = {});
    explicit Endpoint(URI uri, Headers headers = Headers(), Properties properties = {});
    // Built with URIBuilder: https without |protocolType|, no query items without |queryItems|; no properties.
    Endpoint(
        std::string_view host,
        std::string_view path,
        std::uint16_t port,
        std::optional<std::vector<URIQueryItem>> queryItems = std::nullopt,
        Headers headers = Headers(),
        std::optional<URIScheme> protocolType = std::nullopt);

    [[nodiscard]] const URI &uri() const { return uri_; }
    [[nodiscard]] const Headers &headers() const { return headers_; }
    [[nodiscard]] const Properties &properties() const { return properties_; }

    [[nodiscard]] const std::string &host() const { return uri_.host(); }
    [[nodiscard]] const std::string &path() const { return uri_.path(); }
    [[nodiscard]] const std::vector<URIQueryItem> &queryItems() const { return uri_.queryItems(); }
    [[nodiscard]] std::optional<std::uint16_t> port() const { return uri_.port(); }
    [[nodiscard]] URIScheme protocolType() const { return uri_.scheme(); }
    [[nodiscard]] std::optional<platform::foundation::Url> url() const { return uri_.url(); }

    // The property "authSchemes" as a list of maps; none when it is missing or not a list of objects.
    [[nodiscard]] std::optional<std::vector<std::map<std::string, platform::foundation::Value>>> authSchemes() const;

    // Equal URIs, header lists (in any order of names) and properties.
    friend bool operator==(const Endpoint &a, const Endpoint &b);

private:
    URI uri_;
    Headers headers_;
    Properties properties_;
};

// The query items of |url|, names and values percent-decoded, in order; none when it has no query.
[[nodiscard]] std::optional<std::vector<URIQueryItem>> getQueryItems(const platform::foundation::Url &url);

} // namespace clientruntime

// The URI, then the header list, then an order-independent sum of the properties' hashes.
template <> struct std::hash<clientruntime::Endpoint> {
    std::size_t operator()(const clientruntime::Endpoint &endpoint) const noexcept;
};
