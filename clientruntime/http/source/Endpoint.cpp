/*
 * Builds endpoints, each a URI with headers and properties, from a URL string, a parsed URL, a
 * finished URI or separate parts, and defines their equality and hash. Strings and URLs pass
 * through parsedUrl() and uriOf(), which throw ClientError for text that does not parse or a URL
 * without a host. Separate parts go straight to a URI builder. The hash draws on the same three
 * fields that equality compares, and the two must be changed together.
 */
#include "clientruntime/Endpoint.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/PercentEncoding.h"
#include "clientruntime/URIBuilder.h"

#include "platform/core/HashCombine.h"
#include "platform/foundation/UrlComponents.h"

namespace clientruntime {

namespace {

using platform::foundation::Url;
using platform::foundation::Value;

Url parsedUrl(std::string_view urlString) {
    const std::optional<platform::foundation::UrlComponents> components =
        platform::foundation::UrlComponents::parse(urlString);
    // Text can fail at two points, when it is split into components and when these are put
    // together as a URL; both end in the same error.
    std::optional<Url> url = components ? components->url() : std::nullopt;
    if (!url) {
        throw ClientError::unknownError("invalid url " + std::string(urlString));
    }
    // The explicit move is needed because *url is an lvalue, which would otherwise be copied.
    return std::move(*url);
}

// The path and query items go to the URI builder decoded, as the platform reports them, unless the URL's own
// encoded form is one the builder keeps as it is: then that form, so that an escape which decoding would turn into
// a delimiter ("%2F", "%26") or into an escape of its own ("%2541") still means what it meant in the URL.
URI uriOf(const Url &url) {
    const std::optional<std::string> host = url.host();
    // A missing host and an empty one are treated alike.
    if (!host || host->empty()) {
        throw ClientError::unknownError("invalid host nil");
    }
    const std::string &encodedPath = url.components().percentEncodedPath();
    URIBuilder builder;
    // Only the exact scheme "http" selects http; any other scheme, or none, becomes https.
    builder.withScheme(url.scheme() == "http" ? URIScheme::http : URIScheme::https)
        .withPath(isPercentEncoded(encodedPath) ? encodedPath : url.path())
        .withHost(*host)
        .withPort(url.port());
    const std::vector<URIQueryItem> encodedItems =
        encodedQueryItems(url.components().percentEncodedQuery().value_or(""));
    // The choice covers the whole list: if the check accepts the encoded items, all of them are
    // used in that form, otherwise all are taken decoded. A URL without a query leaves the
    // builder's items unset.
    if (containsPercentEncode(encodedItems)) {
        builder.withQueryItems(encodedItems);
    } else if (const std::optional<std::vector<URIQueryItem>> items = getQueryItems(url)) {
        builder.withQueryItems(*items);
    }
    return builder.build();
}

URI uriOf(
    std::string_view host,
    std::string_view path,
    std::uint16_t port,
    const std::optional<std::vector<URIQueryItem>> &queryItems,
    std::optional<URIScheme> protocolType) {
    URIBuilder builder;
    builder.withScheme(protocolType.value_or(URIScheme::https))
        .withPath(path)
        .withHost(host)
        .withPort(std::optional<std::int64_t>(port));
    // An absent list leaves the builder untouched, while an empty list is still passed on to it.
    if (queryItems) {
        builder.withQueryItems(*queryItems);
    }
    return builder.build();
}

} // namespace

// Delegates to the constructor below, so a string and an already parsed URL get the same checks
// and the same handling of escapes.
Endpoint::Endpoint(std::string_view urlString, Headers headers, Properties properties)
    : Endpoint(parsedUrl(urlString), std::move(headers), std::move(properties)) {}

Endpoint::Endpoint(const Url &url, Headers headers, Properties properties)
    : uri_(uriOf(url)), headers_(std::move(headers)), properties_(std::move(properties)) {}

Endpoint::Endpoint(URI uri, Headers headers, Properties properties)
    : uri_(std::move(uri)), headers_(std::move(headers)), properties_(std::move(properties)) {}

// This form takes no properties, so authSchemes() finds nothing unless they are set in some other
// way.
Endpoint::Endpoint(
    std::string_view host,
    std::string_view path,
    std::uint16_t port,
    std::optional<std::vector<URIQueryItem>> queryItems,
    Headers headers,
    std::optional<URIScheme> protocolType)
    : uri_(uriOf(host, path, port, queryItems, protocolType)), headers_(std::move(headers)) {}

// Returns nullopt if the property is missing or is not an array. An empty array is different: it
// gives an empty list.
std::optional<std::vector<std::map<std::string, Value>>> Endpoint::authSchemes() const {
    const auto property = properties_.find("authSchemes");
    const Value::Array *list = property != properties_.end() ? property->second.ifArray() : nullptr;
    if (list == nullptr) {
        return std::nullopt;
    }
    std::vector<std::map<std::string, Value>> schemes;
    for (const Value &element : *list) {
        const Value::Object *object = element.ifObject();
        if (object == nullptr) {
            // One element that is not an object rejects the whole list, so callers do not get a
            // partial result: an array of an object and a number gives nullopt.
            return std::nullopt;
        }
        schemes.emplace_back(object->begin(), object->end());
    }
    return schemes;
}

bool operator==(const Endpoint &a, const Endpoint &b) {
    return a.uri_ == b.uri_ && a.headers_ == b.headers_ && a.properties_ == b.properties_;
}

// Items come back decoded and in the order of the URL. Nullopt means the URL has no query items to
// report, which uriOf() uses to leave the query unset.
std::optional<std::vector<URIQueryItem>> getQueryItems(const Url &url) {
    const std::optional<std::vector<platform::foundation::UrlQueryItem>> items = url.components().queryItems();
    if (!items) {
        return std::nullopt;
    }
    std::vector<URIQueryItem> converted;
    converted.reserve(items->size());
    for (const platform::foundation::UrlQueryItem &item : *items) {
        converted.push_back({item.name, item.value});
    }
    return converted;
}

} // namespace clientruntime

// Equal endpoints must hash alike, so a field may be mixed in here only if operator== compares it
// too. The function is noexcept, so an exception from any of the hashes used would end the
// process.
std::size_t std::hash<clientruntime::Endpoint>::operator()(const clientruntime::Endpoint &endpoint) const noexcept {
    std::size_t seed = std::hash<clientruntime::URI>{}(endpoint.uri());
    platform::core::hashCombine(seed, std::hash<clientruntime::Headers>{}(endpoint.headers()));
    // A sum does not depend on the order in which the entries are visited.
    std::size_t properties = 0;
    for (const auto &[name, value] : endpoint.properties()) {
        std::size_t entry = std::hash<std::string>{}(name);
        // Name and value are combined before the sum, which ties each value to its name. Summing
        // them separately would make {a: 1, b: 2} and {a: 2, b: 1} collide.
        platform::core::hashCombine(entry, std::hash<platform::foundation::Value>{}(value));
        properties += entry;
    }
    platform::core::hashCombine(seed, properties);
    return seed;
}
