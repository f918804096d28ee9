/*
 * Checks how an Endpoint is made from a URL text or from separate parts, and what it then reports.
 * Much of it concerns percent-encoding: path and query items are held in encoded form, and url()
 * puts them together again without changing their meaning. The remaining tests cover the errors
 * for unusable texts, the reading of auth schemes from the properties, and equality together with
 * hashing.
 */
#include "clientruntime/Endpoint.h"

#include "clientruntime/ClientError.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using namespace clientruntime;
using platform::foundation::Value;

using Items = std::vector<URIQueryItem>;

// Returns the message of the ClientError that constructing an Endpoint throws, and checks its case
// on the way. If nothing is thrown the text "no error" comes back, so the caller's comparison
// fails with a readable value.
std::string unknownErrorOf(std::string_view urlString) {
    try {
        (void)Endpoint(urlString);
    } catch (const ClientError &error) {
        EXPECT_EQ(error.errorCase(), ClientError::Case::unknownError);
        return error.message();
    }
    return "no error";
}

TEST(Endpoint, FromURLTexts) {
    struct Case {
        const char *url;
        URIScheme scheme;
        const char *host;
        // Empty when the text names no port; the scheme's usual port is not filled in.
        std::optional<std::uint16_t> port;
        const char *path;
        Items items;
    };
    // Only the exact lower-case "http" gives http here; "HTTP" and "ftp" both end as https. An
    // IPv6 host keeps its brackets, ";" in a path becomes "%3B", and a "?" with nothing after it
    // gives no items.
    const Case cases[] = {
        {"https://svc.example.com", URIScheme::https, "svc.example.com", std::nullopt, "", {}},
        {"http://svc.example.com/", URIScheme::http, "svc.example.com", std::nullopt, "/", {}},
        {"HTTP://svc.example.com/a", URIScheme::https, "svc.example.com", std::nullopt, "/a", {}},
        {"ftp://svc.example.com", URIScheme::https, "svc.example.com", std::nullopt, "", {}},
        {"https://svc.example.com:8443/v1/a%20b?x=1&flag&e=%C3%A9",
         URIScheme::https,
         "svc.example.com",
         8443,
         "/v1/a%20b",
         {{"x", "1"}, {"flag", std::nullopt}, {"e", "%C3%A9"}}},
        {"http://[::1]:8080/p;q", URIScheme::http, "[::1]", 8080, "/p%3Bq", {}},
        {"https://h.example/?", URIScheme::https, "h.example", std::nullopt, "/", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const Endpoint endpoint(c.url);
        EXPECT_EQ(endpoint.protocolType(), c.scheme);
        EXPECT_EQ(endpoint.host(), c.host);
        EXPECT_EQ(endpoint.port(), c.port);
        EXPECT_EQ(endpoint.path(), c.path);
        EXPECT_EQ(endpoint.queryItems(), c.items);
        EXPECT_TRUE(endpoint.properties().empty());
        ASSERT_TRUE(endpoint.url().has_value());
    }
    const Endpoint endpoint("https://svc.example.com:8443/a?b=c");
    EXPECT_EQ(endpoint.url()->absoluteString(), "https://svc.example.com:8443/a?b=c");
    // getQueryItems() on a parsed URL gives decoded values, "%20" as a space, whereas the items of
    // an Endpoint stay encoded. A URL without a query gives no list at all, not an empty one.
    EXPECT_EQ(
        getQueryItems(*platform::foundation::Url::parse("https://h/?a=%20&b")),
        (Items{{"a", " "}, {"b", std::nullopt}}));
    EXPECT_EQ(getQueryItems(*platform::foundation::Url::parse("https://h/")), std::nullopt);
}

// Decoding the URL's parts before the URI builder sees them would turn "%2F" into a path delimiter and "%2541" into
// the escape "%41", which the builder keeps and a server reads as "A": the encoded form goes on where the builder
// keeps it.
TEST(Endpoint, EscapesOfTheURLKeepTheirMeaning) {
    const Endpoint escaped("https://h.example/a%2Fb/%2541?q=%2541&r=a%26b&s=x+y&t");
    EXPECT_EQ(escaped.path(), "/a%2Fb/%2541");
    EXPECT_EQ(escaped.queryItems(), (Items{{"q", "%2541"}, {"r", "a%26b"}, {"s", "x+y"}, {"t", std::nullopt}}));
    // Reading the finished URL back decodes it once, so "%2541" becomes "%41". Had the Endpoint
    // already decoded it on the way in, this would read "A".
    const auto parsed = escaped.url()->components().queryItems();
    EXPECT_EQ(parsed->front().value, "%41");

    // Escapes that are no UTF-8 make a plain text for the builder: the decoded one is encoded again, unchanged.
    const Endpoint bytes("https://h.example/%FF?v=%FF&w=a+b");
    EXPECT_EQ(bytes.path(), "/%FF");
    // The "+" in w is encoded here, although "x+y" above was kept. The bytes in v are no UTF-8,
    // which sends the query through decoding and encoding again, and that turns a literal "+" into
    // "%2B".
    EXPECT_EQ(bytes.queryItems(), (Items{{"v", "%FF"}, {"w", "a%2Bb"}}));
}

TEST(Endpoint, Failures) {
    // The first two texts do not parse, and the message repeats them. The other three do parse but
    // have no host, which is a separate error.
    EXPECT_EQ(unknownErrorOf("http://a b.example/"), "invalid url http://a b.example/");
    EXPECT_EQ(unknownErrorOf("https://h/%zz"), "invalid url https://h/%zz");
    EXPECT_EQ(unknownErrorOf("file:///etc/hosts"), "invalid host nil");
    EXPECT_EQ(unknownErrorOf("mailto:someone@example.com"), "invalid host nil");
    EXPECT_EQ(unknownErrorOf("/relative/path"), "invalid host nil");
}

TEST(Endpoint, FromParts) {
    const Endpoint plain("svc.example.com", "/v1", 443);
    EXPECT_EQ(plain.protocolType(), URIScheme::https);
    EXPECT_EQ(plain.port(), 443);
    EXPECT_TRUE(plain.queryItems().empty());
    EXPECT_TRUE(plain.properties().empty());
    EXPECT_TRUE(plain.headers().isEmpty());

    Headers headers;
    headers.add("X-Required", "1");
    // Parts may be given unencoded: the space in the path and the one in the query value both come
    // out as "%20" in the URL.
    const Endpoint full("h.example", "/a b", 8080, Items{{"q", "a b"}}, headers, URIScheme::http);
    EXPECT_EQ(full.url()->absoluteString(), "http://h.example:8080/a%20b?q=a%20b");
    EXPECT_EQ(full.headers(), headers);
}

TEST(Endpoint, AuthSchemesReadOnlyAListOfObjects) {
    Value scheme = Value::emptyObject();
    scheme.set("name", "sigv4");
    scheme.set("signingName", "idp");
    scheme.set("disableDoubleEncoding", true);
    // An empty object is a valid element and becomes an empty scheme, so the list keeps its length
    // of two.
    const Endpoint endpoint(
        "https://h.example", Headers(), {{"authSchemes", Value(Value::Array{scheme, Value::emptyObject()})}});
    const auto schemes = endpoint.authSchemes();
    ASSERT_TRUE(schemes.has_value());
    ASSERT_EQ(schemes->size(), 2u);
    EXPECT_EQ(*(*schemes)[0].at("name").ifString(), "sigv4");
    EXPECT_EQ(*(*schemes)[0].at("disableDoubleEncoding").ifBool(), true);
    EXPECT_TRUE((*schemes)[1].empty());

    // A text, a list with one element that is no object, and a number. The mixed list is refused
    // as a whole; its valid first element is not returned alone.
    const Value others[] = {Value("sigv4"), Value(Value::Array{scheme, Value("x")}), Value(1)};
    for (const Value &other : others) {
        EXPECT_EQ(Endpoint("https://h.example", Headers(), {{"authSchemes", other}}).authSchemes(), std::nullopt);
    }
    EXPECT_EQ(Endpoint("https://h.example").authSchemes(), std::nullopt);
    // An empty list is present but has no schemes, which differs from the missing property above.
    EXPECT_EQ(
        Endpoint("https://h.example", Headers(), {{"authSchemes", Value::emptyArray()}}).authSchemes()->size(), 0u);
}

TEST(Endpoint, EqualityAndHashingIgnoreHeaderOrder) {
    Headers ab;
    ab.add("A", "1");
    ab.add("B", "2");
    Headers ba;
    ba.add("B", "2");
    ba.add("A", "1");
    Value list = Value(Value::Array{"x", 1});
    const Endpoint::Properties properties = {{"authSchemes", list}, {"backend", "S3"}, {"flag", true}};
    // The two endpoints differ only in the order their headers were added. As they compare equal,
    // their hashes must match too, or an unordered set could keep both.
    const Endpoint first("https://h.example/a", ab, properties);
    const Endpoint second("https://h.example/a", ba, properties);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::hash<Endpoint>{}(first), std::hash<Endpoint>{}(second));

    // Each one departs from first in one respect: the path, the headers, a smaller set of
    // properties, or one changed property value.
    const Endpoint others[] = {
        Endpoint("https://h.example/b", ab, properties),
        Endpoint("https://h.example/a", Headers(), properties),
        Endpoint("https://h.example/a", ab, {{"authSchemes", list}}),
        Endpoint("https://h.example/a", ab, {{"authSchemes", list}, {"backend", "S3"}, {"flag", false}}),
    };
    // The two equal endpoints take one place in the set. With the four others the size must be 5,
    // which also proves that those four differ from each other.
    std::unordered_set<Endpoint> set = {first, second};
    for (const Endpoint &other : others) {
        EXPECT_FALSE(other == first);
        set.insert(other);
    }
    EXPECT_EQ(set.size(), std::size(others) + 1);
}

} // namespace
