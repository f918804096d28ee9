#include "clientruntime/URI.h"
#include "clientruntime/PercentEncoding.h"
#include "clientruntime/URIBuilder.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>

namespace {

using namespace clientruntime;

using Items = std::vector<URIQueryItem>;

TEST(URIBuilder, ANewBuilderBuiltAtOnce) {
    const URI uri = URIBuilder().build();
    EXPECT_EQ(uri.scheme(), URIScheme::https);
    EXPECT_EQ(uri.path(), "/");
    EXPECT_EQ(uri.host(), "");
    EXPECT_EQ(uri.port(), std::nullopt);
    EXPECT_TRUE(uri.queryItems().empty());
    EXPECT_EQ(uri.username(), std::nullopt);
    EXPECT_EQ(uri.password(), std::nullopt);
    EXPECT_EQ(uri.fragment(), std::nullopt);
    EXPECT_EQ(uri.defaultPort(), 443);
    EXPECT_EQ(uri.queryString(), std::nullopt);
}

TEST(URIBuilder, PathsKeepTheirEscapesAndNeverALiteralSemicolon) {
    struct Case {
        const char *in;
        const char *want;
    };
    const Case cases[] = {
        {"a%20b", "a%20b"},
        {"a b", "a%20b"},
        {"a;b", "a%3Bb"},
        {"a%20b;c", "a%20b%3Bc"},
        {"a%20b;c;d", "a%20b%3Bc%3Bd"},
        {"100%", "100%25"},
        {"/a/b:c@d", "/a/b:c@d"},
        {"/caf\u00e9 au lait", "/caf%C3%A9%20au%20lait"},
        {"%FF", "%25FF"}, // escapes that are not UTF-8 make a plain text
        {"/%e2%82%ac", "/%e2%82%ac"},
        // A kept path is still made safe: what a path may not hold raw is encoded, the escapes are left alone.
        {"/a%20b c", "/a%20b%20c"},
        {"/a%20b?x=1#top", "/a%20b%3Fx=1%23top"},
        {"/a%2Fb/100%", "/a%252Fb/100%25"}, // one malformed escape makes the whole text plain
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(URIBuilder().withPath(c.in).build().path(), c.want);
    }
}

TEST(URIBuilder, HostsUsersPasswordsAndFragments) {
    EXPECT_EQ(URIBuilder().withHost("my%2Dhost.example").build().host(), "my%2Dhost.example");
    EXPECT_EQ(URIBuilder().withHost("api.example.com").build().host(), "api.example.com");
    EXPECT_EQ(URIBuilder().withHost("a b").build().host(), "a%20b");
    EXPECT_EQ(URIBuilder().withHost("a%20b/c").build().host(), "a%20b%2Fc");
    EXPECT_EQ(URIBuilder().withHost("::1").build().host(), "[::1]");
    EXPECT_EQ(URIBuilder().withHost("[::1]").build().host(), "[::1]");

    const URI uri = URIBuilder()
                        .withUsername("us er")
                        .withPassword("p%40ss:word")
                        .withFragment("sec tion")
                        .withUsername(std::nullopt) // absent changes nothing
                        .withPassword(std::nullopt)
                        .withFragment(std::nullopt)
                        .build();
    EXPECT_EQ(uri.username(), "us%20er");
    EXPECT_EQ(uri.password(), "p%40ss:word");
    EXPECT_EQ(uri.fragment(), "sec%20tion");
    EXPECT_EQ(URIBuilder().withUsername("a%40b@c").build().username(), "a%40b%40c");
}

TEST(URIBuilder, PortsAndSchemes) {
    struct Case {
        const char *name;
        std::optional<std::int64_t> in;
        std::optional<std::uint16_t> want;
    };
    const Case cases[] = {
        {"8443", 8443, 8443},
        {"absent", std::nullopt, std::nullopt},
        {"0", 0, 0},
        {"65535", 65535, 65535},
        {"65536", 65536, std::nullopt},
        {"-1", -1, std::nullopt},
        {"far beyond", std::int64_t(1) << 40, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const URI uri = URIBuilder().withPort(c.in).build();
        EXPECT_EQ(uri.port(), c.want);
        EXPECT_EQ(uri.defaultPort(), 443);
    }
    EXPECT_EQ(URIBuilder().withPort(std::optional<std::uint16_t>(8080)).build().port(), 8080);
    EXPECT_EQ(URIBuilder().withPort(8443).withPort(std::nullopt).build().port(), std::nullopt);
    const URI http = URIBuilder().withScheme(URIScheme::http).withPort(8443).build();
    EXPECT_EQ(http.scheme(), URIScheme::http);
    EXPECT_EQ(http.defaultPort(), 80);

    EXPECT_EQ(uriSchemeFromRawValue("https"), URIScheme::https);
    EXPECT_EQ(uriSchemeFromRawValue("http"), URIScheme::http);
    EXPECT_EQ(uriSchemeFromRawValue("HTTPS"), std::nullopt);
    EXPECT_EQ(uriSchemeFromRawValue("ftp"), std::nullopt);
    EXPECT_EQ(allURISchemes, (std::array<URIScheme, 2>{URIScheme::http, URIScheme::https}));
}

TEST(URIBuilder, QueryItems) {
    EXPECT_EQ(URIBuilder().withQueryItems({{"a", "b c"}}).build().queryItems(), (Items{{"a", "b%20c"}}));
    // One item already encoded keeps the whole list as it is: b%20c is not encoded a second time.
    EXPECT_EQ(
        URIBuilder().withQueryItems({{"a", "b%20c"}, {"d", "ef"}}).build().queryItems(),
        (Items{{"a", "b%20c"}, {"d", "ef"}}));
    EXPECT_EQ(URIBuilder().withQueryItems({{"a", "1"}}).withQueryItems({}).build().queryItems(), (Items{{"a", "1"}}));
    EXPECT_EQ(
        URIBuilder().withQueryItems({{"a", "1"}}).withQueryItems({{"b", "2"}}).build().queryItems(),
        (Items{{"b", "2"}}));
    EXPECT_EQ(
        URIBuilder()
            .appendQueryItem({"a", "1"})
            .appendQueryItems({})
            .appendQueryItems({{"b", std::nullopt}, {"c", ""}})
            .build()
            .queryItems(),
        (Items{{"a", "1"}, {"b", std::nullopt}, {"c", ""}}));
    EXPECT_EQ(URIBuilder().withQueryItems({{"k=1&x", "a+b"}}).build().queryItems(), (Items{{"k%3D1%26x", "a%2Bb"}}));

    EXPECT_EQ(queryString({{"a", "1"}, {"b", std::nullopt}, {"c", ""}}), "a=1&b&c=");
    EXPECT_EQ(queryString({}), std::nullopt);
    // Read back, left encoded: each "&" ends an item, the first "=" ends its name.
    EXPECT_EQ(encodedQueryItems("a=1&b&c="), (Items{{"a", "1"}, {"b", std::nullopt}, {"c", ""}}));
    EXPECT_EQ(encodedQueryItems("a=b=c&%26=%3D"), (Items{{"a", "b=c"}, {"%26", "%3D"}}));
    EXPECT_EQ(encodedQueryItems("&"), (Items{{"", std::nullopt}, {"", std::nullopt}}));
    EXPECT_EQ(encodedQueryItems(""), Items{});
    EXPECT_EQ(URIBuilder().withQueryItems({{"a", "b c"}}).build().queryString(), "a=b%20c");
    EXPECT_TRUE(containsPercentEncode({{"a", "1"}, {"b", "%41"}}));
    EXPECT_FALSE(containsPercentEncode({{"a", "1"}, {"b", std::nullopt}, {"100%", "%FF"}}));
    EXPECT_EQ(
        toURLQueryItems({{"a", "b%20c"}, {"d", std::nullopt}}),
        (std::vector<platform::foundation::UrlQueryItem>{{"a", "b%20c"}, {"d", std::nullopt}}));
}

// A plain value beside an already-encoded one used to go out raw, so that its "&", "=", "#" and spaces added
// parameters or cut the query short. In a kept list such characters are encoded; what was encoded stays.
TEST(URIBuilder, AKeptQueryListCannotAddParameters) {
    const std::string hostile = "x&admin=true#frag ment";
    const URI uri = URIBuilder().withHost("api.example").withQueryItems({{"a", "b%20c"}, {"d", hostile}}).build();
    EXPECT_EQ(uri.queryItems(), (Items{{"a", "b%20c"}, {"d", "x%26admin%3Dtrue%23frag%20ment"}}));
    EXPECT_EQ(uri.queryString(), "a=b%20c&d=x%26admin%3Dtrue%23frag%20ment");

    const std::optional<platform::foundation::Url> url = uri.url();
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->fragment(), std::nullopt);
    const auto parsed = url->components().queryItems();
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, (std::vector<platform::foundation::UrlQueryItem>{{"a", "b c"}, {"d", hostile}}));

    // The same through appending to items that were encoded when they were stored.
    const URI appended = URIBuilder().withQueryItems({{"q", "a b"}}).appendQueryItem({"r", "1&s=2"}).build();
    EXPECT_EQ(appended.queryItems(), (Items{{"q", "a%20b"}, {"r", "1%26s%3D2"}}));
}

TEST(URI, EqualityAndHashingGoOverEveryPart) {
    auto make = [] {
        URIBuilder builder;
        builder.withHost("example.com")
            .withPath("/a b")
            .withPort(8443)
            .withQueryItems({{"a", "1"}, {"b", std::nullopt}})
            .withUsername("u")
            .withPassword("p")
            .withFragment("f");
        return builder;
    };
    const URI first = make().build();
    const URI second = make().build();
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::hash<URI>{}(first), std::hash<URI>{}(second));

    const URI others[] = {
        make().withQueryItems({{"a", "1"}, {"b", ""}}).build(), // absent and empty values differ
        make().withScheme(URIScheme::http).build(),
        make().withPath("/a%20c").build(),
        make().withHost("example.org").build(),
        make().withPort(std::nullopt).build(),
        make().withFragment("g").build(),
        make().withUsername("v").build(),
        make().withPassword("q").build(),
        make().appendQueryItem({"c", "3"}).build(),
    };
    std::unordered_set<URI> set = {first};
    for (const URI &other : others) {
        EXPECT_NE(first, other);
        set.insert(other);
    }
    EXPECT_EQ(set.size(), std::size(others) + 1);
    EXPECT_NE(std::hash<URIQueryItem>{}({"a", std::nullopt}), std::hash<URIQueryItem>{}({"a", ""}));
}

TEST(URI, ToBuilderBuildsTheSameURI) {
    const URI uris[] = {
        URIBuilder().build(),
        URIBuilder().withScheme(URIScheme::http).withHost("h").withPort(80).withPath("/x;y z").build(),
        URIBuilder().withHost("[::1]").withPath("/a%20b").withQueryItems({{"a", "b c"}, {"d", std::nullopt}}).build(),
        URIBuilder().withHost("h%2Dx").withQueryItems({{"a", "b%20c"}, {"d", "e+f&g"}}).build(),
        URIBuilder().withHost("h").withUsername("u s").withPassword("p%40").withFragment("f#g").build(),
        URIBuilder().withHost("h").withPath("").withPort(70000).build(),
    };
    for (const URI &uri : uris) {
        SCOPED_TRACE(uri.url() ? uri.url()->absoluteString() : uri.path());
        EXPECT_EQ(uri.toBuilder().build(), uri);
        EXPECT_EQ(uri.toBuilder().build().toBuilder().build(), uri);
    }
}

TEST(URI, Url) {
    const URI uri = URIBuilder()
                        .withHost("api.example.com")
                        .withPort(8443)
                        .withPath("/v1/a b")
                        .withQueryItems({{"x", "1"}, {"flag", std::nullopt}})
                        .withUsername("me")
                        .withPassword("secret")
                        .withFragment("top")
                        .build();
    ASSERT_TRUE(uri.url().has_value());
    EXPECT_EQ(uri.url()->absoluteString(), "https://me:secret@api.example.com:8443/v1/a%20b?x=1&flag#top");
    EXPECT_EQ(URIBuilder().withPath("").build().url(), std::nullopt);                // empty host and path
    EXPECT_EQ(URIBuilder().withHost("h").withPath("a").build().url(), std::nullopt); // a path that is not absolute
    EXPECT_EQ(URIBuilder().withHost("h").withPath("").build().url()->absoluteString(), "https://h");
    EXPECT_EQ(
        URIBuilder().withScheme(URIScheme::http).withHost("[::1]").build().url()->absoluteString(), "http://[::1]/");
}

// Each plain text set as each component, against urllib.parse.quote with that component's characters of RFC 3986
// as its safe set.
TEST(URIBuilder, PlainComponentsAreEncodedAsPythonQuotesThem) {
    const std::string texts[] = {
        "plain",
        "a b",
        "caf\u00e9/\u65e5\u672c",
        "100%",
        "%zz",
        "%FF",
        "\xff\xfe",
        "-._~",
        "!$&'()*+,;=",
        ":@/?",
        "#[]",
        "\"<>\\^`{|}",
        "tab\there",
        "a+b=c&d",
        "\x7f\x01",
    };
    const char *script =
        "import sys, urllib.parse\n"
        "safe = {'path': \"!$&'()*+,=:@/\", 'host': \"!$&'()*+,;=\", 'user': \"!$&'()*+,;=\",\n"
        "        'password': \"!$&'()*+,;=:\", 'fragment': \"!$&'()*+,;=:@/?\", 'query': \"!$'()*,;:@/?\"}\n"
        "for line in open(sys.argv[1]).read().split():\n"
        "    text = bytes.fromhex(line)\n"
        "    print(' '.join(urllib.parse.quote(text, safe=safe[k]) for k in\n"
        "                   ('path', 'host', 'user', 'password', 'fragment', 'query')))\n";
    std::string input;
    for (const std::string &text : texts) {
        input += testsupport::hexEncoded(text) + "\n";
    }
    const auto python = testsupport::runPython(script, input);
    ASSERT_EQ(python.status, 0) << python.out;
    std::istringstream lines(python.out);
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        ASSERT_FALSE(isPercentEncoded(text));
        std::string path, host, user, password, fragment, query;
        ASSERT_TRUE(static_cast<bool>(lines >> path >> host >> user >> password >> fragment >> query));
        const URI uri = URIBuilder()
                            .withPath(text)
                            .withHost(text.find(':') == std::string::npos ? text : "h")
                            .withUsername(text)
                            .withPassword(text)
                            .withFragment(text)
                            .withQueryItems({{text, text}})
                            .build();
        EXPECT_EQ(uri.path(), path);
        if (text.find(':') == std::string::npos) {
            EXPECT_EQ(uri.host(), host);
        }
        EXPECT_EQ(uri.username(), user);
        EXPECT_EQ(uri.password(), password);
        EXPECT_EQ(uri.fragment(), fragment);
        EXPECT_EQ(uri.queryItems(), (Items{{query, query}}));
    }
}

TEST(PercentEncoding, TheAlreadyEncodedTestAndTheTwoEncoders) {
    struct Case {
        const char *text;
        bool encoded;
    };
    const Case cases[] = {
        {"a%20b", true},
        {"%41", true},
        {"%e2%82%ac", true},
        {"plain", false},
        {"", false},
        {"100%", false},
        {"%zz", false},
        {"%4", false},
        {"%FF", false},
        {"%C3", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isPercentEncoded(c.text), c.encoded);
    }
    EXPECT_EQ(percentEncodePathIncludingSemicolon("/a;b c;"), "/a%3Bb%20c%3B");
    EXPECT_EQ(percentEncodeQuery("a=b&c d?/#"), "a=b&c%20d?/%23");
}

} // namespace
